# SPDX-License-Identifier: BSD-3-Clause
# Markers between real users of the guest: root, "member" (in plugdev) and
# "outsider" (not), with the shared marker directory made by
# systemd-tmpfiles from the project's rule (/run/talven, 3770 root:plugdev)
# and the reader's node as the udev rule leaves it (root:plugdev 0660).
# Root's pcscd holds the reader shared and the member's talven sees it
# (shared; a private open refused), and the other way round; a guard held by
# the member ends root's open within a bounded wait with the marker error;
# the outsider can neither create nor lock anything in the shared directory;
# a per-user fallback directory made first by another user (0700, 0777, a
# link) gives the marker error naming it and nothing is created there.
set -u
. tests/guest/lib/drives.sh
[ -x "$talven" ] || { echo "skip: no native build"; exit 77; }
driver=$build/pcsc/libifd-talven.so
command -v pcscd >/dev/null && command -v opensc-tool >/dev/null && [ -f "$driver" ] ||
  { echo "skip: no pcscd, opensc-tool or $driver"; exit 77; }
command -v systemd-tmpfiles >/dev/null || { echo "skip: no systemd-tmpfiles"; exit 77; }

pcscd_pid=
stop_pcscd() {
  [ -n "$pcscd_pid" ] || return 0
  kill -TERM "$pcscd_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pcscd_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pcscd_pid" 2>/dev/null; wait "$pcscd_pid" 2>/dev/null; pcscd_pid=
}
trap 'stop_pcscd; gadget/gadget-up.sh down >/dev/null 2>&1' EXIT

getent group plugdev >/dev/null || groupadd plugdev
id member >/dev/null 2>&1 || useradd -M -N -g users -G plugdev -s /bin/sh member
id outsider >/dev/null 2>&1 || useradd -M -N -g users -s /bin/sh outsider
as() { local who=$1; shift; setpriv --reuid="$who" --regid=users --init-groups "$@"; }

check "systemd-tmpfiles --create applies the rule" systemd-tmpfiles --create "$PWD/udev/talven.tmpfiles"
check "/run/talven is 3770 root:plugdev ($(stat -c '%a %U:%G' /run/talven))" \
  test "$(stat -c '%a %U:%G' /run/talven)" = "3770 root:plugdev"

reader_up
chgrp plugdev "$reader" && chmod 0660 "$reader"
chmod 755 "$work"
mkdir -p "$work/conf" /run/pcscd
printf 'FRIENDLYNAME "TALVEN USB1"\nDEVICENAME   talven:USB1\nLIBPATH      %s\n' "$driver" >"$work/conf/talven"
start_pcscd() {   # user ("" for root)
  rm -f /run/pcscd/pcscd.comm
  # setpriv itself, not the function: $! must be pcscd's own pid.
  if [ -n "$1" ]; then
    chown "$1" /run/pcscd
    setpriv --reuid="$1" --regid=users --init-groups pcscd -f -d -c "$work/conf" >"$work/pcscd.log" 2>&1 &
  else chown root /run/pcscd; pcscd -f -d -c "$work/conf" >"$work/pcscd.log" 2>&1 &
  fi
  pcscd_pid=$!
  local until=$((SECONDS + 30))
  until { [ -S /run/pcscd/pcscd.comm ] && grep -q "daemon ready" "$work/pcscd.log"; } || [ $SECONDS -ge $until ]; do sleep 0.1; done
  # The driver opens the reader when pcscd starts; a client's connect makes sure.
  timeout 30 opensc-tool -a >"$work/opensc.out" 2>&1
  check "pcscd${1:+ of $1} reads the card" grep -q "3b:02:14:50" "$work/opensc.out"
}

# Root's pcscd holds the reader shared; the member's talven sees it.
start_pcscd ""
expect 0 "^USB1   $reader +shared" -- as member "$talven" list
expect 0 "^3B 02 14 50$" -- as member "$talven" atr
expect 7 "open in share mode in another process" -- as member "$talven" --mode private atr
stop_pcscd
# The member's pcscd holds it; root's talven sees it.
start_pcscd member
expect 0 "^USB1   $reader +shared" -- "$talven" list
expect 7 "open in share mode in another process" -- "$talven" --mode private atr
stop_pcscd
expect 0 "^USB1   $reader +available" -- as member "$talven" list

# A guard held by the member: root's open ends with the marker error, bounded.
mkfifo "$work/guard.hold"
as member flock /run/talven/guard -c "echo held; cat '$work/guard.hold' >/dev/null" >"$work/guard.out" 2>&1 &
guard_pid=$!
exec 7>"$work/guard.hold"
until=$((SECONDS + 30))
until grep -q held "$work/guard.out" || [ $SECONDS -ge $until ]; do sleep 0.05; done
check "the member holds the guard" grep -q held "$work/guard.out"
t0=$(date +%s%N)
expect 17 "marker directory /run/talven stays locked" -- "$talven" atr
waited=$(( ($(date +%s%N) - t0) / 1000000 ))
echo "a held guard ended the open after $waited ms"
check "the wait is bounded (${waited} ms)" test "$waited" -lt 10000
exec 7>&-
wait "$guard_pid"

# The outsider: nothing in the shared directory, neither made nor locked.
before=$(ls -A /run/talven | sort)
check "the outsider cannot create a file there" sh -c "! setpriv --reuid=outsider --regid=users --init-groups touch /run/talven/intruder 2>/dev/null"
check "the outsider cannot lock the guard" sh -c "! setpriv --reuid=outsider --regid=users --init-groups flock -n /run/talven/guard true 2>/dev/null"
check "the outsider cannot list it" sh -c "! setpriv --reuid=outsider --regid=users --init-groups ls /run/talven >/dev/null 2>&1"
check "the shared directory is unchanged" test "$(ls -A /run/talven | sort)" = "$before"
expect 0 "^3B 02 14 50$" -- as member "$talven" --mode private atr

# The outsider's fallback (no access to /run/talven) made first by the member.
fallback=/tmp/talven-mutex-$(id -u outsider)
theirs=$(as member mktemp -d /tmp/member-XXXXXX)
as member chmod 0777 "$theirs"
for state in 0700 0777 link; do
  rm -rf "$fallback"
  if [ $state = link ]; then as member ln -s "$theirs" "$fallback"
  else as member mkdir -m $state "$fallback"; as member chmod $state "$fallback"; fi
  expect 17 "marker directory $fallback" -- as outsider "$talven" list
  target=$fallback; [ $state = link ] && target=$theirs
  check "fallback made by another user ($state): nothing created in it" test -z "$(ls -A "$target" 2>/dev/null)"
done
rm -rf "$fallback" "$theirs"
finish
