# SPDX-License-Identifier: BSD-3-Clause
"""PC/SC client checks with Debian's pyscard, against the simulated reader
(talven:sim) behind pcscd. Run by /usr/bin/python3 from clients.sh.

  pyscard_client.py READER_NAME exchange      list, connect, SELECT, READ BINARY
  pyscard_client.py READER_NAME sharing       exclusive vs shared, two processes
  pyscard_client.py READER_NAME malformed     bad APDUs get a PC/SC error
  pyscard_client.py READER_NAME hold MODE     connect in MODE, print "held", wait for stdin to close
  pyscard_client.py READER_NAME attributes VERSION
                                              getAttrib: vendor, type, version, serial, max input, channel
  pyscard_client.py READER_NAME place         print the channel id (hex) and the serial number
"""
import struct
import subprocess
import sys

from smartcard.scard import (SCARD_E_SHARING_VIOLATION, SCARD_LEAVE_CARD, SCARD_PROTOCOL_T0, SCARD_PROTOCOL_T1,
                             SCARD_S_SUCCESS, SCARD_SCOPE_USER, SCARD_SHARE_EXCLUSIVE, SCARD_SHARE_SHARED,
                             SCardConnect, SCardDisconnect, SCardEstablishContext, SCardGetErrorMessage,
                             SCardListReaders, SCardReleaseContext, SCardTransmit)

DEMO_TEXT = b"Demo card, EF 0101: hello from the simulated card."
SELECT_0101 = [0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01]
SELECT_0103 = [0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x03]
MODES = {"exclusive": SCARD_SHARE_EXCLUSIVE, "shared": SCARD_SHARE_SHARED}


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)
    print("ok: " + what)


def context():
    rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)
    check(rv == SCARD_S_SUCCESS, "establish context: " + SCardGetErrorMessage(rv))
    return ctx


def connect(ctx, reader, mode):
    return SCardConnect(ctx, reader, mode, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)


def transmit(card, protocol, apdu):
    return SCardTransmit(card, protocol, apdu)


def exchange(reader):
    ctx = context()
    rv, readers = SCardListReaders(ctx, [])
    check(rv == SCARD_S_SUCCESS and reader in readers, "reader listed: %r" % (readers,))
    rv, card, protocol = connect(ctx, reader, SCARD_SHARE_SHARED)
    check(rv == SCARD_S_SUCCESS, "connect: " + SCardGetErrorMessage(rv))
    rv, response = transmit(card, protocol, SELECT_0101)
    check(rv == SCARD_S_SUCCESS and response == [0x90, 0x00], "SELECT EF 0101: %r" % (response,))
    rv, response = transmit(card, protocol, [0x00, 0xB0, 0x00, 0x00, len(DEMO_TEXT)])
    check(rv == SCARD_S_SUCCESS and bytes(response) == DEMO_TEXT + b"\x90\x00", "READ BINARY: %r" % (response,))
    rv, response = transmit(card, protocol, [0x00, 0xA4, 0x00, 0x0C, 0x02, 0x77, 0x77])
    check(rv == SCARD_S_SUCCESS and response == [0x6A, 0x82], "SELECT of a missing file: %r" % (response,))
    # Le 00 (256 bytes): the tunnel's most, 255, then 90 00.
    transmit(card, protocol, SELECT_0103)
    rv, response = transmit(card, protocol, [0x00, 0xB0, 0x00, 0x00, 0x00])
    expected = [i % 251 for i in range(255)] + [0x90, 0x00]
    check(rv == SCARD_S_SUCCESS and response == expected, "READ BINARY Le 00: %d bytes" % len(response))
    SCardDisconnect(card, SCARD_LEAVE_CARD)
    SCardReleaseContext(ctx)


def hold(reader, mode):
    ctx = context()
    rv, card, _ = connect(ctx, reader, MODES[mode])
    print("held" if rv == SCARD_S_SUCCESS else "refused " + SCardGetErrorMessage(rv), flush=True)
    sys.stdin.read()
    if rv == SCARD_S_SUCCESS:
        SCardDisconnect(card, SCARD_LEAVE_CARD)
    SCardReleaseContext(ctx)


def sharing(reader):
    # A second process holds the card while this one tries to connect.
    cases = [
        ("exclusive", SCARD_SHARE_SHARED, SCARD_E_SHARING_VIOLATION),
        ("exclusive", SCARD_SHARE_EXCLUSIVE, SCARD_E_SHARING_VIOLATION),
        ("shared", SCARD_SHARE_EXCLUSIVE, SCARD_E_SHARING_VIOLATION),
        ("shared", SCARD_SHARE_SHARED, SCARD_S_SUCCESS),
    ]
    ctx = context()
    for held, mine, expected in cases:
        other = subprocess.Popen([sys.executable, __file__, reader, "hold", held], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        try:
            line = other.stdout.readline().strip()
            while line.startswith("ok: "):
                line = other.stdout.readline().strip()
            check(line == "held", "other process connects %s: %s" % (held, line))
            rv, card, _ = connect(ctx, reader, mine)
            check(rv == expected, "while held %s, connect %s: %s" % (
                held, "exclusive" if mine == SCARD_SHARE_EXCLUSIVE else "shared", SCardGetErrorMessage(rv)))
            if rv == SCARD_S_SUCCESS:
                SCardDisconnect(card, SCARD_LEAVE_CARD)
        finally:
            other.stdin.close()
            other.wait(timeout=10)
    # Once the other process is gone, exclusive works.
    rv, card, _ = connect(ctx, reader, SCARD_SHARE_EXCLUSIVE)
    check(rv == SCARD_S_SUCCESS, "exclusive after the others left: " + SCardGetErrorMessage(rv))
    SCardDisconnect(card, SCARD_LEAVE_CARD)
    SCardReleaseContext(ctx)


def malformed(reader):
    ctx = context()
    rv, card, protocol = connect(ctx, reader, SCARD_SHARE_SHARED)
    check(rv == SCARD_S_SUCCESS, "connect: " + SCardGetErrorMessage(rv))
    for what, apdu in [("zero length", []), ("three bytes", [0x00, 0xA4, 0x00]),
                       ("over the tunnel's size", [0x00, 0xD6, 0x00, 0x00, 0xFF] + [0x55] * 300),
                       ("extended length", [0x00, 0xB0, 0x00, 0x00, 0x00, 0x01, 0x00])]:
        rv, response = transmit(card, protocol, apdu)
        check(rv != SCARD_S_SUCCESS, "%s: %s" % (what, SCardGetErrorMessage(rv)))
    # The same connection still works afterwards.
    rv, response = transmit(card, protocol, SELECT_0101)
    check(rv == SCARD_S_SUCCESS and response == [0x90, 0x00], "SELECT after the refusals: %r" % (response,))
    SCardDisconnect(card, SCARD_LEAVE_CARD)
    SCardReleaseContext(ctx)


def attributes(reader, version):
    # The high-level API, as an application reads a reader's attributes.
    from smartcard.System import readers
    from smartcard.scard import (SCARD_ATTR_CHANNEL_ID, SCARD_ATTR_MAXINPUT, SCARD_ATTR_VENDOR_IFD_SERIAL_NO,
                                 SCARD_ATTR_VENDOR_IFD_TYPE, SCARD_ATTR_VENDOR_IFD_VERSION, SCARD_ATTR_VENDOR_NAME)
    found = [r for r in readers() if str(r) == reader]
    check(len(found) == 1, "reader listed")
    connection = found[0].createConnection()
    connection.connect()

    def text(attribute):
        return bytes(connection.getAttrib(attribute))

    def word(attribute):
        value = bytes(connection.getAttrib(attribute))
        return struct.unpack("=I", value)[0] if len(value) == 4 else value

    major, minor, patch = (int(p) for p in version.split("."))
    cases = [
        ("vendor name, unpadded", text(SCARD_ATTR_VENDOR_NAME), b"SIMREAD\0"),
        ("IFD type, unpadded", text(SCARD_ATTR_VENDOR_IFD_TYPE), b"Card reader\0"),
        ("IFD version 0xMMmmbbbb of " + version, word(SCARD_ATTR_VENDOR_IFD_VERSION), major << 24 | minor << 16 | patch),
        ("serial number: the reader's identity text", text(SCARD_ATTR_VENDOR_IFD_SERIAL_NO),
         b"SIMREAD Card reader 2.10\0"),
        ("maximum input", word(SCARD_ATTR_MAXINPUT), 261),
        ("channel id: the simulated reader's number", word(SCARD_ATTR_CHANNEL_ID), 1),
    ]
    for what, got, expected in cases:
        check(got == expected, "%s: %r" % (what, got))
    connection.disconnect()


def place(reader):
    from smartcard.System import readers
    from smartcard.scard import SCARD_ATTR_CHANNEL_ID, SCARD_ATTR_VENDOR_IFD_SERIAL_NO
    connection = [r for r in readers() if str(r) == reader][0].createConnection()
    connection.connect()
    print("%08X" % struct.unpack("=I", bytes(connection.getAttrib(SCARD_ATTR_CHANNEL_ID)))[0])
    print(bytes(connection.getAttrib(SCARD_ATTR_VENDOR_IFD_SERIAL_NO)).rstrip(b"\0").decode())
    connection.disconnect()


def main():
    reader, command = sys.argv[1], sys.argv[2]
    if command == "exchange":
        exchange(reader)
    elif command == "sharing":
        sharing(reader)
    elif command == "malformed":
        malformed(reader)
    elif command == "hold":
        hold(reader, sys.argv[3])
    elif command == "attributes":
        attributes(reader, sys.argv[3])
    elif command == "place":
        place(reader)
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
