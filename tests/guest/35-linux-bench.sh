# One APDU exchange through ICC_tsi_api on the USB reader against the same
# three SCSI commands sent with SG_IO directly, alternating, median of 1,000
# each (bench/sg_exchange_bench.cpp): the library may add at most 5 %.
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
check "ratio ICC_tsi_api / raw SG_IO ${ratio:-?} <= 1.05" awk -v r="${ratio:-9}" 'BEGIN { exit !(r <= 1.05) }'
finish
