// SPDX-License-Identifier: BSD-3-Clause
// talven-probe NODE: tells udev whether a SCSI generic node (/dev/sgN or
// sgN) is a reader. Exit 0 when it is, 1 when it is not (or is not a USB
// disk at all, which is then not opened), 2 for bad usage. The node is
// asked what the library asks at CT_open: INQUIRY and the identity command.
#include <cstdio>
#include <cstring>
#include <string>

#include "reader/reader_api.h"
#include "reader/reader_system.h"

int main(int argc, char **argv)
{
    if (argc != 2 || std::strncmp(argv[1], "-", 1) == 0) {
        std::fprintf(stderr, "usage: talven-probe /dev/sgN\n");
        return 2;
    }
    std::string node = argv[1];
    const size_t slash = node.rfind('/');
    if (slash != std::string::npos)
        node = node.substr(slash + 1);
    if (!ReaderUseSystemDrives(node.c_str()))
        return 1;
    ReaderIdentity reader[1] = {};
    const int found = ReaderList(reader, 1);
    ReaderUseNoDrives();
    return found >= 1 ? 0 : 1;
}
