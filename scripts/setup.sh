#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs what the builds and tests need on Debian 12, when missing:
# compilers (g++, clang, mingw-w64 i686 and x86_64), CMake and Ninja, GoogleTest, Google
# Benchmark, OpenSSL (tests and benchmarks only), 32-bit and 64-bit Wine, the analysis
# tools, what the qemu guest is built and run with (udev: its systemd-udevd
# runs the rule in the guest), pcsc-lite with the PC/SC
# clients the reader driver is tested against, and what the release
# packages need (LLVM's dlltool and lld for the Windows kit,
# debhelper and lintian for the Debian packages). Safe to run again.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
          g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine32:i386 wine64 valgrind libsimde-dev cppcheck clang-tidy
          qemu-system-x86 busybox-static cpio kmod xz-utils udev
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
# Another apt or dpkg (unattended upgrades, a second set-up) may hold the
# package system's locks: apt-get is run again once they are free, for at
# most TALVEN_APT_LOCK_WAIT seconds (600). apt-get waits for dpkg's lock by
# itself (DPkg::Lock::Timeout), not for the package lists' lock.
lock_wait=${TALVEN_APT_LOCK_WAIT:-600}
lock_until=$((SECONDS + lock_wait))
apt_get() {
  local out left said=
  while :; do
    left=$((lock_until - SECONDS)); [ "$left" -gt 0 ] || left=1
    if out=$("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1 |
             tee >(cat >&2)); then
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' <<<"$out"; then
      return 1
    fi
    if [ $SECONDS -ge $lock_until ]; then
      echo "setup: another apt or dpkg still holds the lock after ${lock_wait}s; giving up" >&2
      return 1
    fi
    [ -n "$said" ] || echo "setup: another apt or dpkg holds the lock; waiting for it (at most ${lock_wait}s)" >&2
    said=1
    sleep 2
  done
}

echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
