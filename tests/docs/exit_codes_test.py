#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""exit_codes_test.py SOURCE_DIR TALVEN: the exit-code tables of docs/cli.md
and docs/windows.md (talven.exe) list the codes "talven --help" lists: cli.md
all of them, windows.md all but those of the native build alone."""
import re
import subprocess
import sys
from pathlib import Path

NATIVE_ONLY = {14, 17}   # a device node this user may not open; markers of the POSIX layer


def table_codes(path, heading):
    """The codes of the first table after the line that starts with heading."""
    lines = path.read_text(encoding='utf-8').split('\n')
    start = next((i for i, l in enumerate(lines) if l.startswith(heading)), None)
    if start is None:
        return None
    codes, seen_table = set(), False
    for line in lines[start + 1:]:
        m = re.match(r'^\| (\d+) \|', line)
        if m:
            codes.add(int(m.group(1)))
            seen_table = True
        elif seen_table and not line.startswith('|'):
            break
    return codes


def main():
    source, talven = Path(sys.argv[1]), sys.argv[2]
    help_text = subprocess.run([talven, '--help'], capture_output=True, text=True, check=True).stdout
    part = help_text.split('Exit codes:\n', 1)[1]
    listed = {int(m.group(1)) for m in re.finditer(r'^\s*(\d+)\s', part, re.M)}
    failed = False
    for doc, heading, want in (('docs/cli.md', 'Exit codes', listed),
                               ('docs/windows.md', '## talven.exe', listed - NATIVE_ONLY)):
        got = table_codes(source / doc, heading)
        if got is None:
            print(f'FAIL {doc}: no line starting "{heading}" before the table of exit codes')
            failed = True
        elif got != want:
            print(f'FAIL {doc}: codes {sorted(got)}; talven --help lists {sorted(want)}')
            failed = True
        else:
            print(f'ok: {doc} lists the exit codes {sorted(got)}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
