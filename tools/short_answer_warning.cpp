// SPDX-License-Identifier: BSD-3-Clause
#include "tools/short_answer_warning.h"

#include <string>

#include "tools/json.h"

namespace tool {

ShortAnswerWarning::ShortAnswerWarning(const TalvenApi &api, std::ostream &err, bool json)
    : api_(api), err_(err), json_(json)
{
    if (api_.WatchShortAnswers != nullptr)
        api_.WatchShortAnswers(&Warn, this);
}

ShortAnswerWarning::~ShortAnswerWarning()
{
    if (api_.WatchShortAnswers != nullptr)
        api_.WatchShortAnswers(nullptr, nullptr);
}

void ShortAnswerWarning::Warn(int slot, unsigned announced, unsigned delivered, void *context)
{
    const ShortAnswerWarning &self = *static_cast<const ShortAnswerWarning *>(context);
    const std::string message = "USB" + std::to_string(slot) + " delivered " + std::to_string(delivered) + " of the " +
        std::to_string(announced) + " response bytes it announced; the missing bytes read as zeros";
    if (self.json_) {
        self.err_ << JsonObject()
                         .Add("warning", message)
                         .Add("announced", static_cast<long>(announced))
                         .Add("delivered", static_cast<long>(delivered))
                         .Text()
                  << "\n";
    } else {
        self.err_ << "talven: warning: " << message << "\n";
    }
}

}  // namespace tool
