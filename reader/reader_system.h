// SPDX-License-Identifier: BSD-3-Clause
// Settings of a native process that its front ends make before they open
// readers: which drives are there to hold readers, and where the open
// markers live. Front ends set them here rather than in the platform layer.
#ifndef TALVEN_READER_READER_SYSTEM_H
#define TALVEN_READER_READER_SYSTEM_H

#include <string>

// The system's drives become the ones readers are looked for on: on Linux
// the SCSI generic nodes that may be readers, or with onlyNode ("sgN") that
// node alone. False where the system has no such drives. Replaces the
// drives in use before.
bool ReaderUseSystemDrives(const char *onlyNode = nullptr);
// No drives at all, so nothing under /dev is touched; gives up the system's
// drives if they were in use.
void ReaderUseNoDrives();

// The device node of drive n of the system's drives in use
// (ReaderIdentity::Drive), or empty.
std::string ReaderDriveNode(int drive);
// The sysfs tree the system's drives are found in ("/sys" unless the
// environment names another), or empty where the system has none.
std::string ReaderSysfsRoot();
// The nodes that may be readers but did not open for lack of permission
// since the system's drives came into use ("/dev/sg2, /dev/sg3"), or empty.
std::string ReaderDeniedNodes();
// Of those, the nodes udev's rule marked as readers (TALVEN_READER=1), or empty.
std::string ReaderDeniedReaderNodes();

// The directory of the open markers' lock files; every process that shares
// markers must use the same one. Created when missing.
void ReaderSetMarkerDirectory(const char *directory);
const char *ReaderMarkerDirectory();
// Whether the named open marker exists now, held by any process (also one
// of another user's); asking takes no marker. When the marker cannot be
// tested (its directory refused, its guard held, ...), *failed is set and
// ReaderMarkerProblem() says why.
bool ReaderMarkerExists(const char *name, bool *failed = nullptr);

#endif
