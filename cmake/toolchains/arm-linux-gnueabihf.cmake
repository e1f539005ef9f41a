# armeabi-v7a: Debian's armhf cross compiler (hard-float calling convention;
# Android's softfp passes floats in core registers but computes the same),
# tests run under qemu-arm. See aarch64-linux-gnu.cmake for the layout.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# NEON is not IEEE (it flushes subnormals), so GCC keeps float arithmetic on
# VFP unless fast math is allowed. -ffp-contract=off stops the fused vfma;
# the vmla/vnmls GCC still emits are VFP's chained forms, rounded twice.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -ffp-contract=off")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf
    -E LD_LIBRARY_PATH=/lib)
