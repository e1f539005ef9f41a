#!/usr/bin/env bash
# What each script installs, on a machine where every package is missing:
# the scripts run from a copy of scripts/ with stand-ins for dpkg-query (it
# knows no package), apt-get, npm and sudo (they only write down their
# arguments) and cmake (it fails, so a script stops once it has installed).
# Nothing is installed for real.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failures=0

mkdir -p "$work/root/tuner" "$work/bin"
cp -R "$source_root/scripts" "$work/root/"
cp "$source_root/tuner/package.json" "$source_root/tuner/package-lock.json" "$work/root/tuner/"
cat > "$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
for tool in apt-get npm; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\necho "(%s ran)" >&2\n' "$tool" "$work" "$tool" > "$work/bin/$tool"
done
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
printf '#!/bin/sh\necho "cmake: stand-in stops here" >&2\nexit 1\n' > "$work/bin/cmake"
chmod +x "$work/bin/"*

# The package names of lists in scripts/packages (all of them without
# arguments), sorted, on one line.
names() {
    (cd "$source_root/scripts/packages" && if [ $# -eq 0 ]; then set -- *.txt; fi && sed -e 's/#.*//' "$@") |
        tr -s ' \t' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '
}

# Runs a command of the copied tree; its standard error goes to $work/err.
run() {
    rm -f "$work/calls"
    (cd "$work/root" && PATH="$work/bin:$PATH" "$@" > /dev/null 2> "$work/err") || true
}

# The sorted packages of the nth apt-get install call.
installed() {
    grep '^apt-get .* install ' "$work/calls" | sed -n "${1}p" | sed 's/.*--no-install-recommends //' | tr ' ' '\n' | sort | tr '\n' ' '
}

check() {
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        echo "  expected: $2"
        echo "  got:      $3"
        failures=$((failures + 1))
    else
        echo "ok: $1"
        passed=$((passed + 1))
    fi
}

run scripts/demo
check "scripts/demo installs the build's and the tools' packages only" "$(names base.txt tools.txt)" "$(installed 1)"
check "scripts/demo says what and why before apt-get runs" \
    "libpicocli-java            The tools' command-line parser. (tools.txt)" \
    "$(sed '/(apt-get ran)/q' "$work/err" | grep -o 'libpicocli-java .*' || true)"

run scripts/tune
check "scripts/tune installs the build's and the tools' packages first" "$(names base.txt tools.txt)" "$(installed 1)"
check "then the page's Node.js" "$(names tuner.txt)" "$(installed 2)"
check "and only the page's npm packages" "npm ci --omit=dev --no-audit --no-fund --loglevel=error" \
    "$(grep '^npm ' "$work/calls" || true)"

run scripts/install-deps
check "scripts/test's install-deps takes every list" "$(names)" "$(installed 1)"

run scripts/install-tuner-deps
check "the browser tests get chromium" "$(names tuner.txt tuner-tests.txt)" "$(installed 1)"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
