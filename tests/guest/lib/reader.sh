# SPDX-License-Identifier: BSD-3-Clause
# Sourced by the guest tests of the USB reader: brings the reader up as a
# USB device (gadget/gadget-up.sh), takes it down again on exit, and checks
# its answers through talven-sgio. Each check prints "ok: ..." or
# "FAILED: ..."; $bad is 1 once any failed.
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}
build=${TALVEN_BUILD_DIR:-$root/build}
sgio=$build/native/talven-sgio
bad=0
sg=

[ -x "$sgio" ] || { echo "no $sgio (build the native tree)"; exit 77; }

ok() { echo "ok: $*"; }
failed() { echo "FAILED: $*"; bad=1; }

reader_up() {   # talven-gadget options...
  sg=$("$root/gadget/gadget-up.sh" up "$@")
  local rc=$?
  [ $rc -eq 0 ] || { echo "reader did not come up (exit $rc)"; exit $rc; }
  echo "reader at $sg"
}
reader_down() { "$root/gadget/gadget-up.sh" down; }
trap reader_down EXIT

# The value of key in key=value lines.
field() { sed -n "s/^$2=//p" <<<"$1" | head -1; }

# expect NAME OUTPUT key value...: every key has its value.
expect() {
  local name=$1 out=$2; shift 2
  while [ $# -ge 2 ]; do
    if [ "$(field "$out" "$1")" != "$2" ]; then
      failed "$name: $1 is '$(field "$out" "$1")', want '$2'"; echo "$out" | sed 's/^/    /'; return 1
    fi
    shift 2
  done
  ok "$name"
}

hex_of() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }

# The reader's own answers: INQUIRY texts, the identity, and a card command
# through the tunnel (SELECT EF 0101, READ BINARY of 16 bytes).
check_reader_answers() {
  local out
  out=$("$sgio" "$sg" inquiry)
  expect "INQUIRY shows the reader's texts" "$out" vendor "[SIMREAD ]" product "[Card reader     ]" revision "[2.10]"
  out=$("$sgio" "$sg" identity)
  expect "identity command answers the reader id" "$out" id "[st7265Esam&EPRomFlaAV101]"
  out=$("$sgio" "$sg" tunnel 00A4000002 0101)
  expect "tunnel: SELECT EF 0101" "$out" status_block 0055AAAA559000 sw 9000 response ""
  out=$("$sgio" "$sg" tunnel 00B0000010)
  expect "tunnel: READ BINARY answer byte for byte" "$out" status_block 1055AA55AA9000 sw 9000 \
    response "$(hex_of 'Demo card, EF 01')" fetch_resid 496
}
