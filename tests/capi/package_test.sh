#!/usr/bin/env bash
# The installed package as a host sees it: `cmake --install` into a fresh
# prefix, then the callback example built from it alone (pkg-config with the
# shared library, pkg-config --static with only the static one, and
# find_package(corvassa CONFIG)), and the installed Python package; each
# renders corvassa-render's bits. Also where the files go under /usr.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wav="/usr/bin/python3 $source/tests/lv2/wav_tool.py"
render=$build/bin/corvassa-render
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name corvassa-chain.pc)
libdir=$(dirname "$(dirname "$pc")")
[ -f "$prefix/include/corvassa/chain.h" ] || { echo "no header" >&2; exit 1; }
[ -f "$libdir/libcorvassa_chain.a" ] || { echo "no static library" >&2; exit 1; }
soname=$(readelf -d "$libdir/libcorvassa_chain.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libcorvassa_chain.so.1 ] || { echo "SONAME $soname" >&2; exit 1; }

# The same options for every renderer: the config, the device, the block.
cd "$work"
$wav make in.wav 2 44100 40000 5
options=(--config "$source/examples/warm-pad.conf" --device "Xiaomi Pad 6" --block 333)
"$render" -q "${options[@]}" in.wav render.wav 2>/dev/null

cc=${CC:-cc}
flags=(-std=c99 -Wall -Wextra -pedantic -Werror)
export PKG_CONFIG_PATH=$libdir/pkgconfig
"$cc" "${flags[@]}" $(pkg-config --cflags corvassa-chain) "$source/examples/native/callback_render.c" \
    -o shared $(pkg-config --libs corvassa-chain) -Wl,-rpath,"$libdir"
./shared "${options[@]}" in.wav shared.wav
$wav same shared.wav render.wav

# Only the static library installed: pkg-config --static links it whole.
cp -a "$prefix" static-prefix
rm static-prefix/"${libdir#"$prefix"/}"/libcorvassa_chain.so*
export PKG_CONFIG_PATH=$work/static-prefix/${libdir#"$prefix"/}/pkgconfig
"$cc" "${flags[@]}" $(pkg-config --cflags corvassa-chain) "$source/examples/native/callback_render.c" \
    -o static $(pkg-config --static --libs corvassa-chain)
if readelf -d static | grep -q 'libcorvassa_chain'; then echo "static: needs the shared library" >&2; exit 1; fi
./static "${options[@]}" in.wav static.wav
$wav same static.wav render.wav

# CMake: find_package(corvassa CONFIG) -> corvassa::chain.
cmake -S "$source/examples/native" -B cmake-build -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build cmake-build >/dev/null
cmake-build/callback_render "${options[@]}" in.wav cmake.wav
$wav same cmake.wav render.wav

# The installed Python package, from where Debian's python3 looks under a
# /usr/local-style prefix.
version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
site=$prefix/lib/python$version/dist-packages
if /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    PYTHONPATH=$site /usr/bin/python3 - "$source" <<'PY'
import sys
sys.path.insert(0, sys.argv[1] + "/tests/lv2")
import numpy as np
import corvassa
import wav_tool
assert corvassa.__file__.startswith(sys.path[1]) or "dist-packages" in corvassa.__file__, corvassa.__file__
channels, rate, words = wav_tool.read_wav("in.wav")
x = np.array(words, dtype=np.uint32).view(np.float32).reshape(-1, channels)
out = corvassa.render(x, rate, config=sys.argv[1] + "/examples/warm-pad.conf", device="Xiaomi Pad 6", block=333)
_, _, expected = wav_tool.read_wav("render.wav")
assert np.array_equal(out.view(np.uint32).ravel(), np.array(expected, dtype=np.uint32)), "python differs"
print("installed python package: corvassa-render's bits")
PY
fi

# Under /usr the package goes to lib/python3/dist-packages.
DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
[ -f "$work/root/usr/lib/python3/dist-packages/corvassa/__init__.py" ] ||
    { echo "no package under /usr/lib/python3/dist-packages" >&2; find "$work/root" -name '*.py' >&2; exit 1; }
echo "installed package: header, libraries, pkg-config and CMake files give corvassa-render's bits"
