// SPDX-License-Identifier: BSD-3-Clause
// A warning on standard error for every answer a reader delivered short:
// fewer response bytes than its status block announced. The library still
// takes the announced count (the missing bytes read as zeros), so without
// the warning such an answer would pass unnoticed.
#ifndef TALVEN_TOOLS_SHORT_ANSWER_WARNING_H
#define TALVEN_TOOLS_SHORT_ANSWER_WARNING_H

#include <ostream>

#include "tools/talven_api.h"

namespace tool {

// Watches for short answers while it lives, where the table can tell them
// (the native build); a line "talven: warning: ..." each, or with json an
// object {"warning": ...}.
class ShortAnswerWarning {
public:
    ShortAnswerWarning(const TalvenApi &api, std::ostream &err, bool json);
    ~ShortAnswerWarning();
    ShortAnswerWarning(const ShortAnswerWarning &) = delete;
    ShortAnswerWarning &operator=(const ShortAnswerWarning &) = delete;

private:
    static void Warn(int slot, unsigned announced, unsigned delivered, void *context);

    const TalvenApi &api_;
    std::ostream &err_;
    bool json_;
};

}  // namespace tool

#endif
