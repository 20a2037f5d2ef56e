// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/faults.h"

#include <cstdlib>
#include <cstring>

namespace gadget {
namespace {

struct Named {
    const char *name;
    FaultKind kind;
};
const Named kKinds[] = {
    {"stall", FaultKind::Stall},           {"phase", FaultKind::Phase},     {"slow", FaultKind::Slow},
    {"disconnect", FaultKind::Disconnect}, {"corrupt", FaultKind::Corrupt},
};

bool ParseNumber(const std::string &text, uint32_t *value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

bool ParseHexBytes(const std::string &text, std::vector<uint8_t> *bytes)
{
    if (text.size() % 2 != 0 || text.size() > 32 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t i = 0; i < text.size(); i += 2)
        bytes->push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

}  // namespace

const char *FaultName(FaultKind kind)
{
    for (const Named &n : kKinds) {
        if (n.kind == kind)
            return n.name;
    }
    return "?";
}

bool Faults::Add(const std::string &text, std::string *error)
{
    Fault fault;
    const size_t colon = text.find(':');
    std::string kind = text.substr(0, colon);
    std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
    const size_t equals = kind.find('=');
    if (equals != std::string::npos) {
        if (!ParseNumber(kind.substr(equals + 1), &fault.delayMs)) {
            *error = "bad delay in fault " + text;
            return false;
        }
        kind.resize(equals);
    }
    bool known = false;
    for (const Named &n : kKinds) {
        if (kind == n.name) {
            fault.kind = n.kind;
            known = true;
        }
    }
    if (!known || colon == std::string::npos) {
        *error = "fault " + text + ": want KIND[=MS]:PREFIX[:N], KIND one of stall phase slow disconnect corrupt";
        return false;
    }
    const size_t second = rest.find(':');
    const std::string prefix = rest.substr(0, second);
    if (prefix != "any" && (prefix.empty() || !ParseHexBytes(prefix, &fault.prefix))) {
        *error = "bad command prefix in fault " + text;
        return false;
    }
    if (second != std::string::npos && (!ParseNumber(rest.substr(second + 1), &fault.nth) || fault.nth == 0)) {
        *error = "bad count in fault " + text;
        return false;
    }
    if (fault.kind == FaultKind::Slow && fault.delayMs == 0)
        fault.delayMs = 3000;
    if (fault.kind == FaultKind::Disconnect && fault.delayMs == 0)
        fault.delayMs = 500;
    faults_.push_back(fault);
    return true;
}

const Fault *Faults::Match(const uint8_t *cdb, size_t length)
{
    const Fault *firing = nullptr;
    for (Fault &f : faults_) {
        if (f.fired || f.prefix.size() > length ||
            (!f.prefix.empty() && std::memcmp(f.prefix.data(), cdb, f.prefix.size()) != 0))
            continue;
        if (++f.seen == f.nth && firing == nullptr) {
            f.fired = true;
            firing = &f;
        }
    }
    return firing;
}

}  // namespace gadget
