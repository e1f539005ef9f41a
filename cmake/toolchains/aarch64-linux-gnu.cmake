# arm64-v8a: Debian's aarch64 cross compiler, tests run under qemu-aarch64.
# The host file system is the target's root (Debian multiarch): libraries of
# the target live under /usr/lib/aarch64-linux-gnu, the cross C library under
# /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# GCC fuses a*b+c into fmadd on arm64 unless told not to.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")
# -L makes the cross C library the target's /lib. Android's liblog from
# multiarch pulls in Debian's libc6:arm64 too, a newer build than the cross
# one; LD_LIBRARY_PATH=/lib keeps the guest's loader and C library from the
# same package instead of taking libc from /lib/aarch64-linux-gnu through the
# host's ld.so.cache.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/lib)
