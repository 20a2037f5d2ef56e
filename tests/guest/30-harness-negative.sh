# SPDX-License-Identifier: BSD-3-Clause
# The checks of the reader tests fail when the device answers wrong: the
# reader is brought up with broken answers (the last byte of the identity,
# and of a fetched card response), and the same checks must report each.
set -u
. "$(dirname "$0")/lib/reader.sh"
reader_up --fault corrupt:ee --fault corrupt:fe04
checks=$(check_reader_answers)
result=0
for what in "identity command answers the reader id" "tunnel: READ BINARY answer byte for byte"; do
  if grep -q "^FAILED: $what" <<<"$checks"; then
    echo "ok: the checks caught the broken answer: $(grep -m1 "^FAILED: $what" <<<"$checks")"
  else
    echo "FAILED: the checks passed a broken answer ($what)"; result=1
  fi
done
grep -q "^ok: INQUIRY shows the reader's texts" <<<"$checks" && echo "ok: the unbroken answer still passes" ||
  { echo "FAILED: the unbroken INQUIRY failed"; result=1; }
[ $result = 0 ] || echo "$checks"
bad=0
exit $result
