// SPDX-License-Identifier: BSD-3-Clause
// The transparent files of simulated cards, kept in a text file between
// runs: one line "USBn EF xxxx HEX" per file, n counting the cards from 1.
// Used by talven (--sim-state) and talven-gadget (--card-state).
//
// A run holds the file locked from loading to saving, so runs that share it
// do their read-modify-write one after another and none loses another's
// update. The lock is on the state file itself (flock), so no lock file is
// ever left behind; as the file is replaced by a rename, a run that gets
// the lock checks that the path still names the file it locked, and starts
// again on the new one when it does not. The new contents are written to
// NAME.new (created O_EXCL|O_NOFOLLOW, with the old file's mode), synced,
// closed, and renamed over NAME: a crash leaves the old file or the new one,
// never a part. Lines of cards a run does not simulate are kept as they
// were.
#ifndef TALVEN_SIM_CARD_STATE_H
#define TALVEN_SIM_CARD_STATE_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/card.h"

namespace sim {

// One line of the file.
struct CardStateLine {
    unsigned reader;  // n of USBn, from 1
    uint16_t fileId;
    Bytes contents;
    std::string text;  // as read, for the lines kept
};

// The lines of a state file's text (blank lines skipped). False, with
// *error naming `path` and the line by number (bytes that do not print
// escaped), for a line not in the format.
bool ParseCardState(const std::string &text, const std::string &path, std::vector<CardStateLine> *lines,
                    std::string *error);

class CardStateFile {
public:
    CardStateFile() = default;
    ~CardStateFile();  // Close()
    CardStateFile(const CardStateFile &) = delete;
    CardStateFile &operator=(const CardStateFile &) = delete;

    // Opens path, waiting for the lock while another run holds it, and reads
    // and checks every line. A missing file is a first run: an empty one is
    // made to hold the lock (and removed again by Close when nothing was
    // saved). Any other failure to open or read, a link in place of the
    // file, or a line not in the format, gives false with *error (the line
    // by number, bytes that do not print escaped), and nothing changes.
    bool Open(const std::string &path, std::string *error);

    // Puts the saved contents into the cards (line USBn into cards[n-1]); a
    // line for a file a card lacks, or of another size, is ignored.
    void Apply(const std::vector<std::shared_ptr<Card>> &cards) const;

    // Replaces the file with every transparent file of the cards, then the
    // lines of the readers beyond them as they were read. False with
    // *error when it cannot; the old file is then left as it was.
    bool Save(const std::vector<std::shared_ptr<Card>> &cards, std::string *error);

    // Gives up the lock. Safe to call more than once.
    void Close();

private:
    std::string path_;
    int fd_ = -1;           // the locked file
    bool created_ = false;  // made empty by Open
    bool saved_ = false;
    mode_t mode_ = 0644;
    std::vector<CardStateLine> entries_;
};

}  // namespace sim

#endif
