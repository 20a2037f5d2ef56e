#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the guest's boot files from Debian packages into build/vm (or
# $TALVEN_VM_DIR): the kernel the linux-image-amd64 metapackage depends on,
# downloaded and unpacked (never installed), decompressed to an ELF the
# emulator boots directly, and an initramfs of busybox, our init and the
# modules the USB gadget / mass-storage / SCSI generic path and the host-root
# share need, with their dependencies. Rebuilds only what changed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${TALVEN_VM_DIR:-$root/build/vm}
mkdir -p "$out"
exec 9>"$out/.build.lock"
flock 9

# Loaded at every boot, in dependency order.
base_modules=(configfs usb_common usbcore udc_core libcomposite usb_f_fs dummy_hcd
              scsi_common scsi_mod usb_storage sd_mod sg
              virtio_pci 9pnet_virtio 9p overlay)
# Loaded only with run.sh --disks: disks that are not readers, and the
# kernel's own mass-storage function for a USB disk that is not one either.
disk_modules=(virtio_scsi scsi_debug usb_f_mass_storage)

kernel_version() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: linux-image-\([0-9][^ ]*-amd64\)$/\1/p' | head -1 || true
}
version=$(kernel_version)
if [ -z "$version" ] && [ ! -f "$out/kernel.version" ] && [ "$(id -u)" -eq 0 ]; then
  apt-get update -q >/dev/null && version=$(kernel_version)
fi
if [ -z "$version" ]; then
  # No package lists (offline, or apt-get update never ran): keep what we have.
  [ -f "$out/kernel.version" ] || { echo "build-image: cannot find the linux-image-amd64 kernel version (run apt-get update)" >&2; exit 1; }
  version=$(cat "$out/kernel.version")
fi

kroot=$out/kernel-$version
if [ ! -f "$kroot/.done" ]; then
  echo "build-image: fetching linux-image-$version"
  rm -rf "$kroot" "$out"/dl; mkdir -p "$out/dl" "$kroot"
  (cd "$out/dl" && apt-get download -q -o APT::Sandbox::User="$(id -un)" "linux-image-$version" >/dev/null)
  dpkg-deb -x "$out"/dl/linux-image-"$version"_*.deb "$kroot/root"
  rm -rf "$out/dl"
  # The package leaves modules.dep to depmod at install time.
  depmod -b "$kroot/root" "$version"
  # The bzImage carries an xz-compressed ELF; the emulator boots that ELF
  # directly (PVH entry), which skips the in-guest decompression.
  python3 - "$kroot/root/boot/vmlinuz-$version" "$kroot/vmlinux.xz" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
at = data.find(b'\xfd7zXZ\x00')
if at < 0:
    sys.exit('build-image: no xz payload in the kernel image')
open(sys.argv[2], 'wb').write(data[at:])
PY
  xz -dc --single-stream "$kroot/vmlinux.xz" >"$kroot/vmlinux"
  rm -f "$kroot/vmlinux.xz"
  touch "$kroot/.done"
fi
echo "$version" >"$out/kernel.version"
ln -sfn "kernel-$version/vmlinux" "$out/vmlinux"
# Old kernels are of no further use once the metapackage moved on.
for old in "$out"/kernel-*; do
  [ "$old" = "$kroot" ] || rm -rf "$old"
done

depends() {   # module... -> their .ko files and dependencies, in load order
  local m
  for m in "$@"; do
    modprobe -d "$kroot/root" -S "$version" --show-depends "$m" | awk '$1 == "insmod" {print $2}'
  done | awk '!seen[$0]++'
}

busybox=$(command -v busybox || true)
[ -n "$busybox" ] || busybox=/bin/busybox
stamp=$( (echo "$version"; printf '%s\n' "${base_modules[@]}" -- "${disk_modules[@]}"; cat "$here/init"; sha256sum "$busybox") | sha256sum | cut -c1-16)
if [ ! -f "$out/initramfs.cpio" ] || [ "$(cat "$out/initramfs.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "build-image: initramfs for $version"
  stage=$out/initramfs
  rm -rf "$stage"; mkdir -p "$stage"/{bin,dev,proc,sys,modules,host,rw,newroot}
  cp "$busybox" "$stage/bin/busybox"
  cp "$here/init" "$stage/init"; chmod 755 "$stage/init"
  mapfile -t base < <(depends "${base_modules[@]}")
  mapfile -t all < <(depends "${base_modules[@]}" "${disk_modules[@]}")
  : >"$stage/modules/base.list"; : >"$stage/modules/disks.list"
  for ko in "${all[@]}"; do
    name=$(basename "$ko")
    cp "$ko" "$stage/modules/$name"
    list=disks.list
    for b in "${base[@]}"; do [ "$b" = "$ko" ] && list=base.list; done
    echo "$name" >>"$stage/modules/$list"
  done
  (cd "$stage" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) >"$out/initramfs.cpio.new"
  mv "$out/initramfs.cpio.new" "$out/initramfs.cpio"
  echo "$stamp" >"$out/initramfs.stamp"
fi
[ -f "$out/scratch.img" ] || truncate -s 16M "$out/scratch.img"
