# SPDX-License-Identifier: BSD-3-Clause
"""Two simulated readers behind pcscd (talven:sim and talven:sim2), whose
cards are taken out and put back with `talven sim`. Run by /usr/bin/python3
from clients.sh, with TALVEN_SIM_DIR set as pcscd's is.

  pyscard_presence.py TALVEN both       each reader its own card, both at once
  pyscard_presence.py TALVEN removal    card monitor events, SCARD_W_REMOVED_CARD, reconnect

Every wait is on the event itself (a threading.Event the monitor's observer
sets), bounded."""
import subprocess
import sys
import threading

from smartcard.CardMonitoring import CardMonitor, CardObserver
from smartcard.scard import (SCARD_LEAVE_CARD, SCARD_PROTOCOL_T0, SCARD_PROTOCOL_T1, SCARD_RESET_CARD,
                             SCARD_S_SUCCESS, SCARD_SCOPE_USER, SCARD_SHARE_SHARED, SCARD_W_REMOVED_CARD,
                             SCardConnect, SCardDisconnect, SCardEstablishContext, SCardGetErrorMessage,
                             SCardListReaders, SCardReconnect, SCardReleaseContext, SCardTransmit)

SELECT_0101 = [0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01]
PROTOCOLS = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1
WAIT = 15   # seconds: pcscd polls presence about every 0.4 s


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)
    print("ok: " + what)


def readers(ctx):
    rv, names = SCardListReaders(ctx, [])
    check(rv == SCARD_S_SUCCESS, "list readers: " + SCardGetErrorMessage(rv))
    first = [r for r in names if r.startswith("TALVEN sim ")]
    second = [r for r in names if r.startswith("TALVEN sim2 ")]
    check(len(first) == 1 and len(second) == 1, "both simulated readers listed: %s" % names)
    return first[0], second[0]


def connect(ctx, reader):
    rv, card, protocol = SCardConnect(ctx, reader, SCARD_SHARE_SHARED, PROTOCOLS)
    check(rv == SCARD_S_SUCCESS, "connect to %s: %s" % (reader, SCardGetErrorMessage(rv)))
    return card, protocol


def transmit(card, protocol, apdu):
    rv, response = SCardTransmit(card, protocol, apdu)
    return rv, response


def both(talven):
    rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)
    check(rv == SCARD_S_SUCCESS, "establish context")
    first, second = readers(ctx)
    c1, p1 = connect(ctx, first)
    c2, p2 = connect(ctx, second)
    for card, protocol in ((c1, p1), (c2, p2)):
        check(transmit(card, protocol, SELECT_0101) == (SCARD_S_SUCCESS, [0x90, 0x00]), "SELECT on each reader")
    rv, response = transmit(c2, p2, [0x00, 0xD6, 0x00, 0x00, 0x04] + list(b"Two!"))
    check(response == [0x90, 0x00], "UPDATE BINARY on the second reader")
    _, r1 = transmit(c1, p1, [0x00, 0xB0, 0x00, 0x00, 0x04])
    _, r2 = transmit(c2, p2, [0x00, 0xB0, 0x00, 0x00, 0x04])
    check(r1 == list(b"Demo") + [0x90, 0x00], "the first reader's card is its own: %s" % r1)
    check(r2 == list(b"Two!") + [0x90, 0x00], "the second reader's card holds the update: %s" % r2)
    # Another client on the first reader while both handles are held.
    out = subprocess.run(["opensc-tool", "-r", first, "-s", "00 A4 00 0C 02 01 01", "-s", "00 B0 00 00 04"],
                         capture_output=True, text=True, timeout=20).stdout
    check("44 65 6D 6F" in out, "opensc-tool reads the first reader beside pyscard's handles: %s" % out.strip())
    SCardDisconnect(c1, SCARD_LEAVE_CARD)
    SCardDisconnect(c2, SCARD_LEAVE_CARD)
    SCardReleaseContext(ctx)


class Events(CardObserver):
    """The card monitor's additions and removals, by reader."""

    def __init__(self):
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.seen = []   # ("+" or "-", reader)

    def update(self, observable, actions):
        added, removed = actions
        with self.changed:
            self.seen += [("+", c.reader) for c in added] + [("-", c.reader) for c in removed]
            self.changed.notify_all()

    def wait_for(self, event, count=1):
        """Until the event was seen `count` times (bounded)."""
        with self.changed:
            return self.changed.wait_for(lambda: self.seen.count(event) >= count, timeout=WAIT)


def sim(talven, action):
    subprocess.run([talven, "sim", action, "USB2"], check=True, capture_output=True, timeout=10)


def removal(talven):
    rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)
    check(rv == SCARD_S_SUCCESS, "establish context")
    first, second = readers(ctx)
    events = Events()
    monitor = CardMonitor()
    monitor.addObserver(events)
    check(events.wait_for(("+", second)), "the card monitor sees the second reader's card")
    card, protocol = connect(ctx, second)
    check(transmit(card, protocol, SELECT_0101) == (SCARD_S_SUCCESS, [0x90, 0x00]), "SELECT before the removal")

    sim(talven, "remove")
    check(events.wait_for(("-", second)), "talven sim remove USB2 reaches the card monitor")
    check(("-", first) not in events.seen, "the first reader's card stays")
    rv, _ = transmit(card, protocol, SELECT_0101)
    check(rv == SCARD_W_REMOVED_CARD, "the held handle gets SCARD_W_REMOVED_CARD: %s" % SCardGetErrorMessage(rv))

    sim(talven, "insert")
    check(events.wait_for(("+", second), 2), "talven sim insert USB2 reaches the card monitor")
    rv, protocol = SCardReconnect(card, SCARD_SHARE_SHARED, PROTOCOLS, SCARD_RESET_CARD)
    check(rv == SCARD_S_SUCCESS, "the handle reconnects: %s" % SCardGetErrorMessage(rv))
    check(transmit(card, protocol, SELECT_0101) == (SCARD_S_SUCCESS, [0x90, 0x00]), "SELECT after the reconnect")
    monitor.deleteObserver(events)
    SCardDisconnect(card, SCARD_LEAVE_CARD)
    SCardReleaseContext(ctx)


if __name__ == "__main__":
    {"both": both, "removal": removal}[sys.argv[2]](sys.argv[1])
