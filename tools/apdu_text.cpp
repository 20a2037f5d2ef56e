// SPDX-License-Identifier: BSD-3-Clause
#include "tools/apdu_text.h"

#include "tools/exit_codes.h"

namespace tool {

Bytes ParseCommandApdu(const std::string &text, const std::string &what)
{
    Bytes apdu = ParseHex(text, what);
    if (apdu.size() < kMinApdu)
        throw ToolError{kExitBadLength,
                        what + " has " + std::to_string(apdu.size()) +
                            " bytes; it needs at least CLA INS P1 P2 (quote an APDU "
                            "that holds blanks)"};
    if (apdu.size() > kMaxApdu)
        throw ToolError{kExitBadLength,
                        what + " has " + std::to_string(apdu.size()) + " bytes; the reader carries at most 512"};
    return apdu;
}

}  // namespace tool
