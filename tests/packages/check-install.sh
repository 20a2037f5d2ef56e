#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-install.sh BUILD WORK: `cmake --install BUILD --prefix P` honours P
# for every file. Installed under DESTDIR=WORK/guard, so that a file that
# ignored the prefix lands in WORK too and is found, never on this machine.
# Then: talven.pc says prefix=P; the CMake package finds its prefix from
# where it lies (a consumer builds and runs against it); the udev rule runs
# the probe from P; reader.conf names the driver under P; the tmpfiles rule,
# run by systemd-tmpfiles in a scratch root, makes /run/talven 3770
# root:plugdev. With the prefix /usr: the driver in pcsc-lite's own folder
# (pkg-config's usbdropdir), the rule runs the probe by name.
set -euo pipefail
build=$(cd "$1" && pwd); work=$2
rm -rf "$work"; mkdir -p "$work"; work=$(cd "$work" && pwd)
bad=0
fail() { echo "FAILED: $*"; bad=1; }
ok() { echo "ok: $*"; }

prefix=$work/P
guard=$work/guard
DESTDIR=$guard cmake --install "$build" --prefix "$prefix" >"$work/install.log"
stray=$(cd "$guard" && find . \( -type f -o -type l \) | sed 's|^\.||' | grep -v "^$prefix/" || true)
[ -z "$stray" ] && ok "every installed file is under the prefix" || fail "installed outside $prefix: $stray"
root=$guard$prefix

pc=$(find "$root" -name talven.pc | head -1)
[ -n "$pc" ] && grep -qx "prefix=$prefix" "$pc" && ok "talven.pc: prefix=$prefix" || fail "talven.pc: $(grep prefix= "$pc" 2>&1)"
PKG_CONFIG_PATH=$(dirname "$pc") PKG_CONFIG_SYSROOT_DIR=$guard pkg-config --cflags talven | grep -q -- "-I$root/include" &&
  ok "pkg-config --cflags talven" || fail "pkg-config --cflags: $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags talven 2>&1)"

consumer=$(cd "$(dirname "$0")/cmake_consumer" && pwd)
if cmake -S "$consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root" >"$work/consumer.log" 2>&1 &&
   cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 &&
   LD_LIBRARY_PATH=$(dirname "$(find "$root" -name 'libtalven.so.1' | head -1)") "$work/consumer/sha1_both" >>"$work/consumer.log" 2>&1; then
  ok "find_package(talven) from the installed tree builds and runs a consumer"
else
  fail "the CMake package: $(tail -5 "$work/consumer.log")"
fi
grep -q "talven" "$work/consumer/CMakeCache.txt" && grep -q "talven_DIR:PATH=$root/" "$work/consumer/CMakeCache.txt" &&
  ok "the consumer found the package under the prefix" || fail "talven_DIR: $(grep talven_DIR "$work/consumer/CMakeCache.txt")"

rule=$root/lib/udev/rules.d/70-talven.rules
grep -q "PROGRAM=\"$prefix/lib/udev/talven-probe " "$rule" && [ -x "$root/lib/udev/talven-probe" ] &&
  ok "the udev rule runs the probe from the prefix" || fail "udev rule: $(grep PROGRAM "$rule" 2>&1)"
conf=$root/share/doc/talven-pcsc/reader.conf
grep -q "^LIBPATH      $prefix/lib/pcsc/drivers/serial/libifd-talven.so$" "$conf" &&
  [ -f "$root/lib/pcsc/drivers/serial/libifd-talven.so" ] &&
  ok "reader.conf names the driver under the prefix" || fail "reader.conf: $(grep LIBPATH "$conf" 2>&1)"

tmpfiles=$root/lib/tmpfiles.d/talven.conf
if [ ! -f "$tmpfiles" ]; then
  fail "no tmpfiles rule under the prefix"
elif [ "$(id -u)" -ne 0 ] || ! command -v systemd-tmpfiles >/dev/null; then
  echo "skip: systemd-tmpfiles --create needs root and systemd-tmpfiles"
else
  mkdir -p "$work/tmproot/etc"
  cp /etc/passwd /etc/group "$work/tmproot/etc/"
  if systemd-tmpfiles --create --root="$work/tmproot" "$tmpfiles" &&
     [ "$(stat -c '%a %U:%G' "$work/tmproot/run/talven")" = "3770 root:plugdev" ]; then
    ok "systemd-tmpfiles --create makes /run/talven 3770 root:plugdev"
  else
    fail "tmpfiles: $(stat -c '%a %U:%G' "$work/tmproot/run/talven" 2>&1)"
  fi
fi

# The system's prefix, under DESTDIR.
system=$work/system
DESTDIR=$system cmake --install "$build" --prefix /usr >"$work/install-usr.log"
dropdir=$(pkg-config --variable=usbdropdir libpcsclite)
[ -f "$system$dropdir/serial/libifd-talven.so" ] && ok "prefix /usr: the driver in $dropdir/serial" ||
  fail "prefix /usr: no driver in $dropdir/serial"
grep -q "^LIBPATH      $dropdir/serial/libifd-talven.so$" "$system/usr/share/doc/talven-pcsc/reader.conf" &&
  ok "prefix /usr: reader.conf names it" || fail "prefix /usr: reader.conf $(grep LIBPATH "$system/usr/share/doc/talven-pcsc/reader.conf")"
grep -q 'PROGRAM="talven-probe ' "$system/usr/lib/udev/rules.d/70-talven.rules" &&
  ok "prefix /usr: the rule runs the probe from udev's folder" || fail "prefix /usr: $(grep PROGRAM "$system/usr/lib/udev/rules.d/70-talven.rules")"
grep -qx "prefix=/usr" "$(find "$system" -name talven.pc | head -1)" && ok "prefix /usr: talven.pc" || fail "prefix /usr: talven.pc"
[ -f "$system/usr/lib/tmpfiles.d/talven.conf" ] && ok "prefix /usr: the tmpfiles rule" || fail "prefix /usr: no tmpfiles rule"

rm -rf "$work"
exit $bad
