#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# make-manpage.sh TALVEN OUT [DATE]: writes the man page of the talven
# program from its own texts: the overview of "talven --help" (its
# "Exit codes:" and "Environment:" parts become EXIT STATUS and ENVIRONMENT),
# each command's "talven COMMAND --help" (the commands as the overview lists
# them) and "talven --version"; FILES and SEE ALSO are written here. The
# texts keep their layout (no-fill blocks). DATE (YYYY-MM-DD) goes into .TH.
set -euo pipefail
talven=$1; out=$2; date=${3:-}
overview=$("$talven" --help)
version=$("$talven" --version)

# roff: backslashes, a leading dot or quote, and minus signs.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }
block() { echo ".nf"; roff; echo ".fi"; }
# The part of the overview from the line "$1" to the next blank line (or
# the end), without that heading.
part() { sed -n "/^$1\$/,/^\$/p" <<<"$overview" | sed -e '1d' -e '/^$/d'; }

summary=$(sed -n 2p <<<"$overview" | sed -e 's/\.$//' -e 's/^\(.\)/\L\1/')
commands=$(part 'Commands:' | sed -n 's/^  \([a-z0-9-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "make-manpage.sh: no commands in $talven --help" >&2; exit 1; }
exits=$(part 'Exit codes:')
[ -n "$exits" ] || { echo "make-manpage.sh: no exit codes in $talven --help" >&2; exit 1; }
environment=$(part 'Environment:')
{
  echo ".TH TALVEN 1 \"$date\" \"$(cut -d' ' -f1-2 <<<"$version" | roff)\" \"User Commands\""
  echo ".SH NAME"
  echo "talven \\- $(roff <<<"$summary")"
  echo ".SH SYNOPSIS"
  sed -n '1s/^Usage: //p' <<<"$overview" | block
  echo ".SH DESCRIPTION"
  sed -e '1d' -e '/^Exit codes:$/,$d' <<<"$overview" | block
  echo ".SH COMMANDS"
  for c in $commands; do
    echo ".SS $(roff <<<"$c")"
    "$talven" "$c" --help | block
  done
  echo ".SH EXIT STATUS"
  # "Exit codes:" runs on to its --json note; the codes are the lines that
  # start with a number.
  sed -n '/^ *[0-9]/p' <<<"$exits" | while read -r code text; do
    printf '.TP\n.B %s\n%s\n' "$code" "$(roff <<<"$text")"
  done
  echo ".PP"
  sed -n '/^ *[0-9]/!p' <<<"$exits" | sed 's/^ *//' | roff
  if [ -n "$environment" ]; then
    # "  NAME   text" starts an entry; deeper-indented lines continue it.
    echo ".SH ENVIRONMENT"
    while IFS= read -r line; do
      if [[ $line =~ ^\ \ ([A-Z_]+)\ +(.*)$ ]]; then
        printf '.TP\n.B %s\n%s\n' "$(roff <<<"${BASH_REMATCH[1]}")" "$(roff <<<"${BASH_REMATCH[2]}")"
      else
        sed 's/^ *//' <<<"$line" | roff
      fi
    done <<<"$environment"
    cat <<'ROFF'
.PP
.B TALVEN_MUTEX_DIR
is read by the PC/SC driver (libifd\-talven.so) in pcscd's environment: the
directory of the simulated reader's markers, as
.B \-\-mutex\-dir
is for talven.
ROFF
  fi
  cat <<'ROFF'
.SH FILES
.TP
.I /dev/sg*
The SCSI generic nodes of USB readers, through which the native program
reaches them (root:disk 0660 unless the udev rule gives a reader to its
user; exit status 14 names a node this user may not open).
.TP
.I /usr/lib/udev/rules.d/70\-talven.rules
The udev rule that gives readers to the logged\-in user and the group
plugdev (package talven\-pcsc; see
.BR talven\-probe (8)).
.TP
.I /run/talven/
The open\-mode markers (share and private) of every user's processes, when
the directory exists (package talven\-pcsc makes it); otherwise
.IR /tmp/talven\-mutex\-UID/ ,
the markers of one user's processes.
.B \-\-mutex\-dir
names another directory; with
.B \-\-simulate
the markers are in a private directory under
.B $TMPDIR
unless it is given.
.TP
.I FILE of \-\-sim\-state
The state file: the simulated cards' files, kept between runs. There is
no default: it is the file the option names, read at the start and
written back at the end: the new contents go to
.IR FILE.new ,
which is renamed over it, so it holds either the old or the new contents.
A run holds it locked (flock) meanwhile, so runs that share it take turns.
One line "USBn EF xxxx HEX" per file of each card. Without the option the
simulated cards' changes last for one run.
.TP
.I FILE of \-\-sim\-log
Every APDU the simulated cards receive, appended, one line each.
.TP
.I /etc/reader.conf.d/talven
pcscd's configuration of the PC/SC driver, copied from
.I /usr/share/doc/talven\-pcsc/reader.conf
(USB readers) or
.I reader.conf.sim
(the simulated reader); see
.IR /usr/share/doc/talven\-pcsc/README .
.SH SEE ALSO
.BR talven\-probe (8),
.BR pcscd (8),
.BR opensc\-tool (1),
.BR scriptor (1)
ROFF
  echo ".SH VERSION"
  roff <<<"$version"
} >"$out.tmp"
mv "$out.tmp" "$out"
