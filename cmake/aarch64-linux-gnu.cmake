# Cross build for 64-bit ARM single-board computers, on Debian:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# with g++-aarch64-linux-gnu and the arm64 libraries installed through multiarch
# (dpkg --add-architecture arm64; apt-get install libgpiod-dev:arm64 ..., which
# scripts/deps.sh arm64 does). The tests run under qemu-aarch64 (qemu-user-static),
# with the arm64 libraries found where multiarch put them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers from the arm64 packages only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Test programs (and GoogleTest's discovery of their tests) run in the emulator. Their
# loader and libraries are multiarch's arm64 ones (libc6:arm64 comes with the -dev
# packages), at the paths a board has them, so the emulator needs no prefix: with
# -L /usr/aarch64-linux-gnu, the cross compiler's copy, a program that starts a
# thread hangs.
find_program(SLOPSTER_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(SLOPSTER_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SLOPSTER_QEMU_AARCH64})
endif()

# The Debian package is for arm64.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
