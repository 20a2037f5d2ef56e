#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-debian.sh SOURCE_DIR WORK_DIR: builds the Debian packages from a copy
# of the source tree, checks them with lintian and dpkg -c, installs them
# with dpkg --root into a throwaway root under WORK_DIR and uses them there:
# talven --simulate list, the man page, the bash completion, the udev rule's
# probe, a pkg-config build, a CMake find_package build that also links
# OpenSSL, and pcscd with the installed driver answering opensc-tool on
# talven:sim. Nothing here opens a device of the host.
set -euo pipefail
source_dir=$(cd "$1" && pwd); work=$2
here=$source_dir/tests/packages
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"; mkdir -p "$work/src"; work=$(cd "$work" && pwd)
start=$SECONDS

# A copy without build trees or Git data: dpkg-buildpackage writes its
# results beside the source folder, which is then $work.
tar -C "$source_dir" --exclude=./build --exclude='./build*' --exclude=./.git --exclude=./wine -cf - . |
  tar -C "$work/src" -xf -
cmake_version=$(sed -n 's/^project(talven VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
deb_version=$(cd "$work/src" && dpkg-parsechangelog -S Version)
[ "$cmake_version" = "$deb_version" ] || fail "debian/changelog is at $deb_version, CMakeLists.txt at $cmake_version"
(cd "$work/src" && dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) || { tail -40 "$work/build.log"; fail "dpkg-buildpackage"; }
echo "packages built in $((SECONDS - start)) s"

packages=$(sed -n 's/^Package: //p' "$source_dir/debian/control")
debs=()
for p in $packages; do
  debs+=("$work/${p}_${deb_version}_$(dpkg --print-architecture).deb")
  [ -f "${debs[-1]}" ] || fail "no ${debs[-1]}"
done

lintian_out=$(lintian --fail-on error,warning "${debs[@]}" 2>&1) || { echo "$lintian_out"; fail "lintian"; }
grep -v 'running with root privileges' <<<"$lintian_out" || true

# Each package holds its own files and nothing else (dpkg -c, directories left out).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for deb in "${debs[@]}"; do
  p=$(dpkg-deb -f "$deb" Package)
  listed=$(dpkg -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
  want=$(sed "s/@MULTIARCH@/$multiarch/g; s/@PACKAGE@/$p/g" "$here/expected/$p.files" | LC_ALL=C sort)
  [ "$listed" = "$want" ] || { diff <(echo "$want") <(echo "$listed") || true; fail "files of $p"; }
done

# Nothing refers to the build tree.
mkdir -p "$work/extracted"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/extracted"; done
if grep -rl "$work/src" "$work/extracted"; then fail "the files above name the build tree"; fi

# Install into a throwaway root with a dpkg database of its own. The root
# holds only our packages, so their dependencies (libc and so on) are the
# host's: the programs run with the root's library folder first.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The maintainer scripts run in the root: give it the shell every system has.
mkdir -p "$root/bin"
cp /bin/busybox "$root/bin/sh"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(fakeroot dpkg --force-not-root)
[ ${#as_root[@]} -gt 0 ] || as_root=(dpkg)
"${as_root[@]}" --root="$root" --force-depends --log=/dev/null -i "${debs[@]}" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "dpkg --root -i"; }
for p in $packages; do
  dpkg --root="$root" -s "$p" 2>/dev/null | grep -qx 'Status: install ok installed' || fail "$p not installed"
done
libdir=$root/usr/lib/$multiarch
export LD_LIBRARY_PATH=$libdir

list=$("$root/usr/bin/talven" --simulate list)
grep -q 'USB1.*available' <<<"$list" || fail "talven --simulate list: $list"
zcat "$root/usr/share/man/man1/talven.1.gz" | grep '^\.SS read$' >/dev/null || fail "the man page has no read command"
[ "$(man -l "$root/usr/share/man/man1/talven.1.gz" 2>&1 | grep -c 'talven read')" -gt 0 ] || fail "man -l talven.1.gz"
# The installed pages as man shows them: exit statuses, files, environment.
"$source_dir/tests/docs/manpage_test.sh" "$source_dir" "$root/usr/share/man/man1/talven.1.gz" \
  "$root/usr/share/man/man8/talven-probe.8.gz" || fail "the installed man pages"

# Every package carries the licence; the documents are where they are said to be.
for p in $packages; do
  grep -q '^License: BSD-3-Clause$' "$root/usr/share/doc/$p/copyright" || fail "$p: no BSD-3-Clause in its copyright file"
done
grep -q 'reader.conf.sim' "$root/usr/share/doc/talven-pcsc/README" || fail "talven-pcsc's README is not the driver's guide"
grep -q '^## Exports' "$root/usr/share/doc/libtalven-dev/api.md" || fail "libtalven-dev's api.md"
completion=$root/usr/share/bash-completion/completions/talven
compspec=$(bash -c 'source "$1" && complete -p talven' _ "$completion") || fail "sourcing $completion"
grep -q -- '-F _talven talven' <<<"$compspec" || fail "the completion does not complete talven: $compspec"

# udev finds the probe its rule names in its own folder; the probe runs
# (its usage error: no node is given, so no device is opened).
# The tmpfiles rule, applied by systemd-tmpfiles itself in a scratch root that
# knows this system's users and groups: the shared marker directory.
tmproot=$work/tmpfiles-root
mkdir -p "$tmproot/etc" "$tmproot/usr/lib/tmpfiles.d"
cp /etc/passwd /etc/group "$tmproot/etc/"
cp "$root/usr/lib/tmpfiles.d/talven.conf" "$tmproot/usr/lib/tmpfiles.d/"
systemd-tmpfiles --create --root="$tmproot" "$tmproot/usr/lib/tmpfiles.d/talven.conf" ||
  fail "systemd-tmpfiles --create on talven-pcsc's rule"
[ "$(stat -c '%a %U:%G' "$tmproot/run/talven" 2>&1)" = "3770 root:plugdev" ] ||
  fail "the shared marker directory is $(stat -c '%a %U:%G' "$tmproot/run/talven" 2>&1), not 3770 root:plugdev"
probe=$(sed -n 's/.*PROGRAM="\([^ "]*\).*/\1/p' "$root/usr/lib/udev/rules.d/70-talven.rules")
[ -n "$probe" ] && [ -x "$root/usr/lib/udev/$probe" ] || fail "the udev rule runs '$probe', not in /usr/lib/udev"
set +e; "$root/usr/lib/udev/$probe" 2>/dev/null; probe_rc=$?; set -e
[ "$probe_rc" -eq 2 ] || fail "$probe without a node exits $probe_rc, not 2"

# pkg-config, as a user's build would use it, with the root as sysroot.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
[ "$(pkg-config --modversion talven)" = "$cmake_version" ] || fail "pkg-config --modversion talven"
read -r -a flags <<<"$(pkg-config --cflags --libs talven)"
cc -Wall -Wextra -Werror "$here/pkgconfig_demo.c" "${flags[@]}" -o "$work/pkgconfig_demo"
digest=$("$work/pkgconfig_demo")
[ "$digest" = "$(printf abc | sha1sum | cut -c1-40 | tr a-f A-F)" ] || fail "pkgconfig_demo: $digest"
ldd "$work/pkgconfig_demo" | grep -q "libtalven.so.1 => $libdir/libtalven.so.1" || fail "pkgconfig_demo is not linked to the root's libtalven.so.1"
# The simulated library: pkg-config talven-sim links it; a program built
# against libtalven runs on it from the talven-sim folder.
[ "$(pkg-config --modversion talven-sim)" = "$cmake_version" ] || fail "pkg-config --modversion talven-sim"
read -r -a sim_flags <<<"$(pkg-config --cflags --libs talven-sim)"
sed -n '/^### From C/,/^### /p' "$(grep -l '^### From C' "$source_dir"/README.md "$source_dir"/docs/*.md 2>/dev/null | head -1)" |
  sed -n '/^```c$/,/^```$/p' | sed '1d;$d' >"$work/example.c"
cc -Wall -Werror "$work/example.c" "${sim_flags[@]}" -o "$work/example_sim"
ldd "$work/example_sim" | grep -q "libtalven-sim.so.1 => $libdir/libtalven-sim.so.1" || fail "example_sim is not linked to the root's libtalven-sim.so.1"
sim_out=$(TMPDIR=$work "$work/example_sim") || fail "the C example on libtalven-sim: $sim_out"
grep -qx 'ATR 3B021450' <<<"$sim_out" || fail "the C example on libtalven-sim: $sim_out"
cc -Wall -Werror "$work/example.c" "${flags[@]}" -o "$work/example_real"
sim_out=$(TMPDIR=$work LD_LIBRARY_PATH=$libdir/talven-sim:$libdir "$work/example_real") ||
  fail "the C example built against libtalven, run from talven-sim/: $sim_out"
grep -qx 'SELECT: 9000' <<<"$sim_out" || fail "the C example from talven-sim/: $sim_out"
cc -Wall -Wextra -Werror -I "$here" "$here/sha1_both_main.c" "$here/sha1_talven_side.c" "$here/sha1_openssl_side.c" \
  -lcrypto "${flags[@]}" -o "$work/sha1_both_pc"
"$work/sha1_both_pc" >/dev/null || fail "sha1_both (pkg-config, libcrypto first)"
unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_ALLOW_SYSTEM_CFLAGS PKG_CONFIG_ALLOW_SYSTEM_LIBS

# find_package(talven) from the root.
cmake -S "$here/cmake_consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "cmake consumer"; }
ninja -C "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "consumer build"; }
"$work/consumer/sha1_both" || fail "sha1_both (CMake, talven::talven)"

# The example of libtalven-dev, built as its files say, from the installed
# copy: with pkg-config (its Makefile) and with CMake. It runs where no reader
# can be found (an empty sysfs tree): SHA-1, then "no reader", exit 2.
examples=$work/examples
cp -r "$root/usr/share/doc/libtalven-dev/examples" "$examples"
PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 \
  PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 make -C "$examples" CFLAGS="-O2 -Wall -Wextra -Werror" \
  >"$work/examples.log" 2>&1 || { cat "$work/examples.log"; fail "the example's Makefile (pkg-config)"; }
cmake -S "$examples" -B "$examples/build" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >>"$work/examples.log" 2>&1 &&
  ninja -C "$examples/build" >>"$work/examples.log" 2>&1 || { cat "$work/examples.log"; fail "the example's CMake build"; }
# Its open markers go to a runtime folder of its own (else the library's
# fallback, /tmp/talven-mutex-UID, would stay behind).
mkdir -p "$work/no-devices/sys" "$work/no-devices/dev" "$work/no-devices/run"
chmod 700 "$work/no-devices/run"
for exe in "$examples/talven_example" "$examples/build/talven_example"; do
  set +e
  out=$(TALVEN_SYSFS_ROOT=$work/no-devices/sys TALVEN_DEV_DIR=$work/no-devices/dev TMPDIR=$work/no-devices \
        XDG_RUNTIME_DIR=$work/no-devices/run "$exe")
  rc=$?
  set -e
  want=$'SHA-1 of "abc": A9993E364706816ABA3E25717850C26C9CD0D89D\nno reader USB1'
  [ "$rc" -eq 2 ] && [ "$out" = "$want" ] || fail "$exe: exit $rc, printed: $out"
done
echo "the example builds from the installed package with pkg-config and with CMake"

if grep -qx talven-pcsc <<<"$packages"; then
  "$here/check-pcsc-package.sh" "$root" "$work"
fi
echo "packages checked in $((SECONDS - start)) s: $(tr '\n' ' ' <<<"$packages")"
