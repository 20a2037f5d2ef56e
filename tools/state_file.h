// SPDX-License-Identifier: BSD-3-Clause
// The simulated cards' state file (--sim-state), shared by every run that
// names it: a run locks it from loading to saving (runs that share a file
// run their read-modify-write one after another, so none loses another's
// update), and replaces it whole, never in part.
#ifndef TALVEN_TOOLS_STATE_FILE_H
#define TALVEN_TOOLS_STATE_FILE_H

#include <string>
#include <vector>

namespace tool {

class StateFile {
public:
    // Takes the lock (waiting for another run to finish) and reads the
    // lines; a missing file has none. Throws ToolError (kExitFile) when the
    // lock or the file cannot be had.
    explicit StateFile(const std::string &path);
    ~StateFile();   // gives the lock up
    StateFile(const StateFile &) = delete;
    StateFile &operator=(const StateFile &) = delete;

    const std::vector<std::string> &Lines() const { return lines_; }
    // Replaces the file with these lines: written beside it, then renamed
    // over it. Throws ToolError (kExitFile) when that fails.
    void Save(const std::vector<std::string> &lines) const;

private:
    std::string path_;
    int lockFd_ = -1;
    std::vector<std::string> lines_;
};

} // namespace tool

#endif
