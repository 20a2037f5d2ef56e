# SPDX-License-Identifier: BSD-3-Clause
# The guest itself: the modules of the USB gadget, mass-storage and SCSI
# generic path are loaded, the dummy controller is there for a gadget,
# configfs is mounted, the host's files are read-only below a writable
# overlay, and there is no network.
set -u
bad=0
check() { if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; bad=1; fi; }
loaded() { grep -q "^$1 " /proc/modules; }
for m in configfs usbcore udc_core libcomposite usb_f_fs dummy_hcd scsi_mod usb_storage sd_mod sg 9p overlay; do
  check "module $m" loaded "$m"
done
check "usb-storage without settle delay" grep -qx 0 /sys/module/usb_storage/parameters/delay_use
check "dummy UDC" test -e /sys/class/udc/dummy_udc.0
check "configfs gadget directory" test -d /sys/kernel/config/usb_gadget
check "FunctionFS mount point" test -d /dev/usb-ffs
check "overlay root writable" sh -c 'echo x >/usr/.talven-vm-probe && rm /usr/.talven-vm-probe'
check "no network but loopback" sh -c '[ "$(ls /sys/class/net | grep -vx lo)" = "" ]'
check "project tree at the host path" test -f "$PWD/scripts/vm/run.sh"
if grep -q 'talven.disks=1' /proc/cmdline; then
  check "module scsi_debug" loaded scsi_debug
  check "module virtio_scsi" loaded virtio_scsi
  # Two disks that are not readers: scsi_debug's and the scratch image.
  check "two non-USB SCSI disks" sh -c '[ "$(ls -d /sys/class/scsi_generic/sg* | wc -l)" -ge 2 ]'
fi
exit $bad
