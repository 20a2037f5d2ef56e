# The checks of the reader tests fail when the device answers wrong: the
# reader is brought up with one broken answer (the last byte of the
# identity, then of a fetched card response), and the same checks must
# report it.
set -u
. "$(dirname "$0")/lib/reader.sh"
result=0
for fault in corrupt:ee corrupt:fe04; do
  reader_up --fault "$fault"
  checks=$(check_reader_answers)
  reader_down
  if grep -q '^FAILED' <<<"$checks"; then
    echo "ok: the checks caught the broken answer ($fault): $(grep -m1 '^FAILED' <<<"$checks")"
  else
    echo "FAILED: the checks passed a broken answer ($fault)"; echo "$checks"; result=1
  fi
done
bad=0
exit $result
