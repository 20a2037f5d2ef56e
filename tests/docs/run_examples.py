#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""run_examples.py SOURCE_DIR TALVEN SCRATCH_DIR [DOCUMENT...]

Runs every command example of README.md and docs/*.md (or of the documents
named) against the simulated reader, and checks the output each example shows.

What the documents hold, fence by fence:
- ```sh: a script, run with bash -e -o pipefail; it must exit 0.
- ```console: a transcript. A line starting with "$ " is a command (a line
  ending in a backslash continues it); the lines up to the next command are
  the output it must print (standard output and error together). An output
  line "..." stands for any number of lines, and "..." inside a line for any
  text. Each command runs in a shell of its own, in the same folder.
- A fence of any other kind is not run, but one whose first line starts with
  "$ " is a transcript that would go unchecked, and fails the run.
- The line just before a fence may hold a marker:
  <!-- docs-test: skip: REASON -->   the block is not run (Windows, the
                                      qemu guest, installing, building);
  <!-- docs-test: file: NAME -->      the block is written to NAME for the
                                      examples after it.

Every document runs in a scratch folder of its own under SCRATCH_DIR that
looks like the source tree: its top-level folders and files are links to the
source's (for reading: api/, docs/examples/ ...), build/native is the build
tree that holds TALVEN, and "talven" on the PATH is the built program. Files
an example writes land in the scratch folder. Nothing there finds a reader of
the machine: the device search looks at an empty sysfs tree, so only
--simulate reaches a reader.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

MARKER = re.compile(r'^\s*<!--\s*docs-test:\s*(skip|file):\s*(.*?)\s*-->\s*$')
FENCE = re.compile(r'^(\s*)```\s*([\w+-]*)\s*$')
TIMEOUT_SECONDS = 120


class Block:
    def __init__(self, document, line, kind, text, marker):
        self.document, self.line, self.kind, self.text, self.marker = document, line, kind, text, marker

    def where(self):
        return f'{self.document}:{self.line}'


def blocks_of(path, shown_name):
    lines = path.read_text(encoding='utf-8').split('\n')
    blocks, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, kind, start = m.group(1), m.group(2), i
        body = []
        i += 1
        while i < len(lines) and not re.match(r'^\s*```\s*$', lines[i]):
            # Fences inside list items are indented: the block's text is not.
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i].lstrip())
            i += 1
        if i == len(lines):
            raise SystemExit(f'{shown_name}:{start + 1}: fence never closed')
        i += 1
        marker = None
        if start > 0:
            mm = MARKER.match(lines[start - 1])
            if mm:
                marker = (mm.group(1), mm.group(2))
        blocks.append(Block(shown_name, start + 1, kind, '\n'.join(body) + '\n', marker))
    return blocks


def transcript(text):
    """[(command, [expected lines])] of a console block."""
    steps, command = [], None
    lines = text.rstrip('\n').split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith('$ '):
            command = line[2:]
            while command.endswith('\\') and i + 1 < len(lines):
                i += 1
                command = command + '\n' + lines[i]   # bash joins the lines itself
            steps.append((command, []))
        elif steps:
            steps[-1][1].append(line)
        elif line.strip():
            raise ValueError(f'output before any command: {line!r}')
        i += 1
    return steps


def line_matches(pattern, line):
    if '...' not in pattern:
        return pattern == line
    parts = [re.escape(p) for p in pattern.split('...')]
    return re.fullmatch('.*'.join(parts), line) is not None


def output_matches(expected, actual):
    # "..." alone on a line takes any run of lines (backtracking is fine: the
    # shown outputs are a few lines long).
    def match(e, a):
        if e == len(expected):
            return a == len(actual)
        if expected[e] == '...':
            return any(match(e + 1, k) for k in range(a, len(actual) + 1))
        return a < len(actual) and line_matches(expected[e], actual[a]) and match(e + 1, a + 1)
    return match(0, 0)


def trimmed(lines):
    lines = [l.rstrip() for l in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


class Runner:
    def __init__(self, source, talven, scratch):
        self.source, self.talven, self.scratch = source, talven, scratch
        self.failures, self.ran, self.skipped = [], 0, []

    def prepare(self, name):
        base = self.scratch / re.sub(r'[^A-Za-z0-9_.-]', '_', name)
        shutil.rmtree(base, ignore_errors=True)
        for sub in ('bin', 'work/build', 'tmp', 'sysfs', 'dev', 'home'):
            (base / sub).mkdir(parents=True)
        # A user's runtime directory, where a program on the library keeps
        # its open markers when the machine has no shared marker directory
        # (otherwise they would go to /tmp).
        (base / 'run').mkdir(mode=0o700)
        (base / 'bin/talven').symlink_to(self.talven)
        (base / 'work/build/native').symlink_to(self.talven.parent)
        for entry in self.source.iterdir():
            if entry.name not in ('build', '.git') and not entry.name.startswith('build'):
                (base / 'work' / entry.name).symlink_to(entry)
        env = dict(os.environ)
        env.update({
            'PATH': f'{base / "bin"}:{env.get("PATH", "/usr/bin:/bin")}',
            'TMPDIR': str(base / 'tmp'),
            'HOME': str(base / 'home'),
            'XDG_RUNTIME_DIR': str(base / 'run'),
            'TALVEN_SYSFS_ROOT': str(base / 'sysfs'),
            'TALVEN_DEV_DIR': str(base / 'dev'),
            'TALVEN_SOURCE_DIR': str(self.source),
            'LC_ALL': 'C.UTF-8',
            'COLUMNS': '80',
        })
        for variable in ('TALVEN_SG_TRACE', 'TALVEN_MUTEX_DIR'):
            env.pop(variable, None)
        return base / 'work', env

    def run(self, command, cwd, env, strict):
        argv = ['bash', '-e', '-o', 'pipefail', '-c', command] if strict else ['bash', '-c', command]
        try:
            done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return None, f'no end within {TIMEOUT_SECONDS} s'
        return done.returncode, done.stdout.decode('utf-8', 'replace')

    def fail(self, block, message):
        self.failures.append(f'{block.where()}: {message}')

    def document(self, path, name):
        work, env = self.prepare(name)
        for block in blocks_of(path, name):
            if block.marker and block.marker[0] == 'skip':
                if block.kind in ('sh', 'console'):
                    self.skipped.append(f'{block.where()} ({block.marker[1]})')
                continue
            if block.marker and block.marker[0] == 'file':
                (work / block.marker[1]).write_text(block.text)
                continue
            if block.kind == 'sh':
                self.ran += 1
                code, out = self.run(block.text, work, env, strict=True)
                if code != 0:
                    self.fail(block, f'exit {code}:\n{block.text}{out}')
            elif block.kind == 'console':
                try:
                    steps = transcript(block.text)
                except ValueError as e:
                    self.fail(block, str(e))
                    continue
                for command, expected in steps:
                    self.ran += 1
                    code, out = self.run(command, work, env, strict=False)
                    actual = trimmed(out.split('\n'))
                    if code is None or not output_matches(trimmed(expected), actual):
                        self.fail(block, f'$ {command}\nshown:\n' + '\n'.join(trimmed(expected)) +
                                  f'\nprinted (exit {code}):\n' + '\n'.join(actual))
            elif block.text.startswith('$ '):
                self.fail(block, 'a transcript that is not run: mark its fence "console" (or skip it)')


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    source = Path(sys.argv[1]).resolve()
    runner = Runner(source, Path(sys.argv[2]).resolve(), Path(sys.argv[3]).resolve())
    names = sys.argv[4:] or ['README.md'] + sorted(str(p.relative_to(source)) for p in source.glob('docs/*.md'))
    for name in names:
        runner.document(source / name, name)
    for s in runner.skipped:
        print(f'skipped {s}')
    for f in runner.failures:
        print(f'FAIL {f}\n')
    print(f'{runner.ran} examples run, {len(runner.skipped)} blocks skipped, {len(runner.failures)} failed, '
          f'{len(names)} documents')
    if runner.ran == 0:
        print('FAIL: no example ran')
        return 1
    return 1 if runner.failures else 0


if __name__ == '__main__':
    sys.exit(main())
