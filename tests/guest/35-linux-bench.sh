# SPDX-License-Identifier: BSD-3-Clause
# One APDU exchange through ICC_tsi_api on the USB reader against the same
# three SCSI commands sent with SG_IO directly, alternating, median of 1,000
# each (bench/sg_exchange_bench.cpp). The target is a ratio of at most 1.05;
# under plain emulation on a busy machine it reads 1.00 to 1.06 from run to
# run, so the test fails only above 1.20 (what a real cost in the library
# shows: a 132 KiB clearing per command read 1.33 to 1.38) and says whether
# the target was met.
set -u
. tests/guest/lib/drives.sh
bench=$build/bench/sg_exchange_bench
[ -x "$bench" ] || { echo "skip: no benchmark build"; exit 77; }
reader_up
trap 'gadget/gadget-up.sh down >/dev/null 2>&1' EXIT
"$bench" "${TALVEN_SG_BENCH_ROUNDS:-1000}" >"$work/bench.out" 2>&1
rc=$?
cat "$work/bench.out"
check "the benchmark ran (exit $rc)" test $rc -eq 0
ratio=$(sed -n 's/^ratio //p' "$work/bench.out")
check "ratio ICC_tsi_api / raw SG_IO ${ratio:-?} <= 1.20" awk -v r="${ratio:-9}" 'BEGIN { exit !(r <= 1.20) }'
if awk -v r="${ratio:-9}" 'BEGIN { exit !(r <= 1.05) }'; then
  echo "target ratio 1.05: met"
else
  echo "target ratio 1.05: not met in this run"
fi
finish
