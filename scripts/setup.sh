#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs what the builds and tests need on Debian 12, when missing:
# compilers (g++, clang, mingw-w64 i686), CMake and Ninja, GoogleTest, Google
# Benchmark, OpenSSL (tests and benchmarks only), 32-bit Wine, the analysis
# tools, what the qemu guest is built and run with, pcsc-lite with the PC/SC
# clients the reader driver is tested against, and what the release
# packages need (LLVM's dlltool and lld for the Windows kit,
# debhelper and lintian for the Debian packages). Safe to run again.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
          g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 valgrind cppcheck clang-tidy
          qemu-system-x86 busybox-static cpio kmod xz-utils
          pcscd libpcsclite-dev opensc pcsc-tools python3-pyscard util-linux
          llvm lld build-essential dpkg-dev debhelper fakeroot lintian pkg-config man-db)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
