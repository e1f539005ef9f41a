#!/usr/bin/env bash
# A hang in the test suite fails the run, named, and never stalls it: the
# deadline wrapper ends a GoogleTest binary that hangs and names its test,
# and scripts/test ends a stage that hangs and names the stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # expect WHAT CONDITION...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# A test binary stand-in: one test passes, the next never ends.
cat > "$work/hanging_tests" <<'SH'
#!/bin/sh
echo "[ RUN      ] Loader.Quick"
echo "[       OK ] Loader.Quick (0 ms)"
echo "[ RUN      ] Loader.WaitsForever"
exec sleep 600
SH
chmod +x "$work/hanging_tests"
start=$(date +%s)
status=0
"$root/scripts/lib/deadline" 2 "$work/hanging_tests" >"$work/out" 2>&1 || status=$?
expect "a hanging binary ends with status 124" [ "$status" -eq 124 ]
expect "it ends soon after its deadline" [ $(( $(date +%s) - start )) -lt 20 ]
expect "the test that hung is named" grep -q 'did not end within 2 s, in test Loader.WaitsForever' "$work/out"
expect "per-test RUN/OK lines are left out" bash -c "! grep -q 'RUN' '$work/out'"

status=0
"$root/scripts/lib/deadline" 10 sh -c 'echo "[  FAILED  ] A.b"; exit 3' >"$work/out" 2>&1 || status=$?
expect "a failing binary keeps its status and output" bash -c "[ $status -eq 3 ] && grep -q FAILED '$work/out'"

# scripts/test with one stage that hangs: a copy of the tree's scripts with
# stand-in stages and an install step that has nothing to do.
mkdir -p "$work/tree/scripts/test.d"
cp "$root/scripts/test" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/install-deps"
printf '#!/bin/sh\necho quick\n' >"$work/tree/scripts/test.d/10-quick"
printf '#!/bin/sh\nexec sleep 600\n' >"$work/tree/scripts/test.d/20-stuck"
printf '#!/bin/sh\necho never\n' >"$work/tree/scripts/test.d/30-after"
chmod +x "$work/tree/scripts/test" "$work/tree/scripts/install-deps" "$work/tree/scripts/test.d/"*
start=$(date +%s)
status=0
CORVASSA_STAGE_TIMEOUT=2 "$work/tree/scripts/test" >"$work/out" 2>&1 || status=$?
expect "a hanging stage fails the run" [ "$status" -ne 0 ]
expect "the run ends soon after the stage's deadline" [ $(( $(date +%s) - start )) -lt 40 ]
expect "the stage is named" grep -q '=== stage 20-stuck did not end within 2 s ===' "$work/out"
expect "no later stage runs" bash -c "! grep -q never '$work/out'"

[ "$failures" -eq 0 ] || { cat "$work/out"; exit 1; }
