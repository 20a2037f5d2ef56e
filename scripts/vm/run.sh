#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs a command as root in a qemu guest: Debian's kernel, the host's root
# shared read-only under a tmpfs overlay, the dummy_hcd USB controller and
# configfs ready for a gadget, no network. The command runs in the current
# directory's path (the checkout and the host's build trees are at the same
# paths, also under /tmp, where the guest has a /tmp of its own), its output
# goes to stdout, its exit code becomes ours.
#   scripts/vm/run.sh [options] -- COMMAND [ARG...]
# Options:
#   --disks            also a virtio-scsi disk (scratch image) and a scsi_debug
#                      disk, neither of them a reader
#   --timeout SEC      limit for the command (default 900)
#   --boot-timeout SEC limit from start to the command (default 120)
#   --memory MB        guest memory (default 2048)
#   --smp N            guest processors (default 2)
#   --log FILE         the whole console log (default build/vm/last.log)
# Exit: the command's code; 124 when the command timed out, 125 when the
# guest did not boot or did not report, 126 for bad usage.
# Environment variables named TALVEN_* and CI are passed to the command.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${TALVEN_VM_DIR:-$root/build/vm}
disks=0 limit=900 boot_limit=120 memory=2048 smp=2 log=
usage() { sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0" >&2; exit 126; }
while [ $# -gt 0 ]; do
  case "$1" in
    --disks) disks=1 ;;
    --timeout) limit=$2; shift ;;
    --boot-timeout) boot_limit=$2; shift ;;
    --memory) memory=$2; shift ;;
    --smp) smp=$2; shift ;;
    --log) log=$2; shift ;;
    --) shift; break ;;
    -h|--help) usage ;;
    *) echo "run.sh: unknown option $1" >&2; usage ;;
  esac
  shift
done
[ $# -gt 0 ] || usage
for n in "$limit" "$boot_limit" "$memory" "$smp"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "run.sh: not a number: $n" >&2; exit 126; }
done

"$here/build-image.sh" || exit 125
mkdir -p "$out/runs"
run=$(mktemp -d "$out/runs/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
log=${log:-$out/last.log}
: >"$log"

{
  echo "cd $(printf %q "$PWD") || exit 125"
  while IFS= read -r name; do
    echo "export $name=$(printf %q "${!name}")"
  done < <(compgen -e | grep -E '^(TALVEN_[A-Za-z0-9_]*|CI)$')
  printf 'exec'; printf ' %q' "$@"; echo
} >"$run/cmd.sh"
# The paths the command needs at their host paths, parents first (the guest
# mounts its own /tmp and /run over the host's; see init).
for path in "$root" "${TALVEN_BUILD_DIR:-$root/build}" "$PWD" "$out"; do
  [ -d "$path" ] && (cd "$path" && pwd -P)
done | sort -u >"$run/keep"

accel=tcg
# /dev/kvm can be present without virtualisation extensions behind it.
if [ -w /dev/kvm ] && grep -qE '\b(vmx|svm)\b' /proc/cpuinfo; then accel=kvm; fi

# smap=off: under plain emulation with SMAP, the iret of a 32-bit process
# (Wine) faults in the guest kernel.
qemu=(qemu-system-x86_64 -nodefaults -no-user-config -no-reboot -display none -monitor none
      -machine pc -accel $accel -cpu max,smap=off -m "$memory" -smp "$smp" -nic none
      -kernel "$out/vmlinux" -initrd "$out/initramfs.cpio"
      -append "console=ttyS0 quiet loglevel=3 panic=-1 talven.cmd=$run/cmd.sh talven.disks=$disks talven.timeout=$limit"
      -chardev "file,id=console,path=$log" -serial chardev:console
      -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap)
if [ "$disks" = 1 ]; then
  qemu+=(-device virtio-scsi-pci,id=vscsi
         -drive "file=$out/scratch.img,if=none,format=raw,id=scratch"
         -device scsi-hd,drive=scratch,bus=vscsi.0)
fi

start=$SECONDS
"${qemu[@]}" </dev/null >>"$run/qemu.err" 2>&1 &
pid=$!

# Waits until the log holds the marker or the time is up; 1 when the guest
# ended (or the time ran out) without it.
wait_for() {   # marker seconds
  local until=$((SECONDS + $2))
  while [ $SECONDS -lt $until ]; do
    grep -qa "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || { grep -qa "$1" "$log"; return; }
    sleep 0.1
  done
  return 1
}

rc=0
if ! wait_for '^TALVEN-VM-BEGIN' "$boot_limit"; then
  echo "run.sh: the guest did not start the command within ${boot_limit}s (log: $log)" >&2
  tail -20 "$log" | tr -d '\r' >&2; cat "$run/qemu.err" >&2
  rc=125
elif ! wait_for '^TALVEN-VM-END' $((limit + 10)); then
  rc=124
  kill -0 "$pid" 2>/dev/null || rc=125
fi
booted=$((SECONDS - start))
# The guest powers itself off; allow it a moment, then end it.
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill "$pid"; sleep 0.5; kill -9 "$pid" 2>/dev/null; fi
wait "$pid" 2>/dev/null

tr -d '\r' <"$log" | sed -n '/^TALVEN-VM-BEGIN/,/^TALVEN-VM-END/{/^TALVEN-VM-/!p}'
if [ $rc -eq 0 ]; then
  rc=$(tr -d '\r' <"$log" | sed -n 's/^TALVEN-VM-END rc=\([0-9]*\)$/\1/p' | tail -1)
  rc=${rc:-125}
  [ "$rc" = 137 ] && { echo "run.sh: the command was stopped after ${limit}s" >&2; rc=124; }
elif [ $rc -eq 124 ]; then
  echo "run.sh: no end from the guest within ${limit}s (log: $log)" >&2
else
  echo "run.sh: the guest stopped before the command ended (log: $log)" >&2
  tail -20 "$log" | tr -d '\r' >&2
fi
echo "run.sh: guest ($accel) ${booted}s, exit $rc" >>"$log"
exit "$rc"
