#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""A Python program on libtalven.so.1 through ctypes: opens a reader, resets
the card, selects EF 0101 and reads it, optionally updates its first bytes.

ctypes_demo.py [READER [NEW_TEXT]]: prints "ATR ...", "SW ..." and the file's
first 16 bytes as text; exit 0 when every status word is 9000, 1 otherwise,
2 when the reader cannot be opened."""
import ctypes
import sys

lib = ctypes.CDLL("libtalven.so.1")
reader = sys.argv[1].encode() if len(sys.argv) > 1 else b"USB1"
slot = lib.CT_open(reader, 1, 0)
if slot < 0:
    print("no reader")
    sys.exit(2)
status = []
atr_length = ctypes.c_ubyte(0)
atr = (ctypes.c_ubyte * 256)()
sw = lib.ICC_reset(slot, ctypes.byref(atr_length), atr)
status.append(sw)
print("ATR", bytes(atr[: atr_length.value]).hex().upper(), "SW %04X" % sw)
select = (ctypes.c_ubyte * 7)(0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01)
response = (ctypes.c_ubyte * 256)()
length = ctypes.c_int(0)
sw = lib.ICC_tsi_api(slot, 7, select, ctypes.byref(length), response)
status.append(sw)
print("SELECT SW %04X" % sw)
if len(sys.argv) > 2:
    text = sys.argv[2].encode()
    data = (ctypes.c_ubyte * len(text))(*text)
    sw = lib.ICC_write_file(slot, 0, len(text), data)
    status.append(sw)
    print("WRITE SW %04X" % sw)
data = (ctypes.c_ubyte * 257)()
sw = lib.ICC_read_file(slot, 0, 16, data)
status.append(sw)
print("READ SW %04X" % sw, bytes(data[:16]).rstrip(b"\0").decode("ascii", "replace"))
lib.CT_close(slot)
sys.exit(0 if all(s == 0x9000 for s in status) else 1)
