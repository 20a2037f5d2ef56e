# SPDX-License-Identifier: BSD-3-Clause
# cmake -DIN=docs/X.md -DOUT=FILE [-DCRLF=ON] [-DTITLE=TEXT] -P text-from-markdown.cmake
# A document as a plain-text README: the Markdown as it reads, without the
# HTML comments (the licence line, the docs test's markers); TITLE, when
# given, replaces the first heading. CRLF line ends for Windows editors.
file(READ "${IN}" text)
string(REGEX REPLACE "<!--[^\n]*-->\n" "" text "${text}")
if(DEFINED TITLE)
  string(REGEX REPLACE "^# [^\n]*" "# ${TITLE}" text "${text}")
endif()
if(CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUT}" "${text}")
