// SPDX-License-Identifier: BSD-3-Clause
#include "tools/args.h"

#include <cstring>

#include "tools/exit_codes.h"

namespace tool {
namespace {

const OptionDef kOptions[] = {
    {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},
    {"json", 0, Takes::Nothing},
    {"reader", 'r', Takes::Value},
    {"mode", 0, Takes::Value},
    {"keep-going", 0, Takes::Nothing},
    {"no-auto", 0, Takes::Nothing},
    {"atr", 0, Takes::Nothing},
    {"stop-on-warning", 0, Takes::Nothing},
    {"offset", 0, Takes::Value},
    {"length", 0, Takes::Value},
    {"select", 0, Takes::Value},
    {"key", 'k', Takes::Value},
    {"iv", 0, Takes::Value},
    {"encipher", 'e', Takes::Nothing},
    {"decipher", 'd', Takes::Nothing},
    {"file", 'f', Takes::Value},
    {"decode", 0, Takes::Nothing},
    {"trace", 0, Takes::OptionalValue},
    {"show-secrets", 0, Takes::Nothing},
    {"count", 'n', Takes::Value},
#if !defined(_WIN32)
    // The built-in simulation exists only in the native build.
    {"simulate", 0, Takes::OptionalValue},
    {"sim-state", 0, Takes::Value},
    {"sim-log", 0, Takes::Value},
    {"mutex-dir", 0, Takes::Value},
#endif
};

}  // namespace

const OptionDef *OptionTable(size_t *count)
{
    *count = sizeof kOptions / sizeof kOptions[0];
    return kOptions;
}

namespace {

const OptionDef *FindLong(const std::string &name)
{
    for (const OptionDef &o : kOptions) {
        if (name == o.name)
            return &o;
    }
    return nullptr;
}

const OptionDef *FindShort(char letter)
{
    for (const OptionDef &o : kOptions) {
        if (o.letter != 0 && o.letter == letter)
            return &o;
    }
    return nullptr;
}

void Store(Args &args, const OptionDef &def, const std::string &value)
{
    if (!args.options.emplace(def.name, value).second)
        throw ToolError{kExitUsage, std::string("option --") + def.name + " given twice"};
}

}  // namespace

const char *const kCommonOptions[] = {"help",     "json",      "trace",   "show-secrets",
#if !defined(_WIN32)
                                      "simulate", "sim-state", "sim-log", "mutex-dir",
#endif
                                      nullptr};

std::string Args::Value(const std::string &name, const std::string &fallback) const
{
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

Args ParseArgs(const std::vector<std::string> &argv)
{
    Args args;
    bool optionsEnded = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string &a = argv[i];
        const bool isOption = !optionsEnded && a.size() > 1 && a[0] == '-';
        if (!isOption) {
            if (args.command.empty() && !optionsEnded)
                args.command = a;
            else
                args.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionDef *def = nullptr;
        std::string value;
        bool hasInlineValue = false;
        if (a[1] == '-') {
            const size_t eq = a.find('=');
            const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            def = FindLong(name);
            if (def == nullptr)
                throw ToolError{kExitUsage, "unknown option --" + name + " (see talven --help)"};
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                hasInlineValue = true;
            }
        } else {
            if (a.size() != 2 || (def = FindShort(a[1])) == nullptr)
                throw ToolError{kExitUsage, "unknown option " + a + " (see talven --help)"};
        }
        if (hasInlineValue && def->takes == Takes::Nothing)
            throw ToolError{kExitUsage, std::string("option --") + def->name + " takes no value"};
        if (def->takes == Takes::Value && !hasInlineValue) {
            if (i + 1 >= argv.size())
                throw ToolError{kExitUsage, std::string("option --") + def->name + " needs a value"};
            value = argv[++i];
        }
        Store(args, *def, value);
    }
    return args;
}

void CheckOptions(const Args &args, const char *const *allowed)
{
    for (const auto &option : args.options) {
        bool ok = false;
        for (const char *const *p = kCommonOptions; *p != nullptr && !ok; ++p)
            ok = option.first == *p;
        for (const char *const *p = allowed; *p != nullptr && !ok; ++p)
            ok = option.first == *p;
        if (!ok)
            throw ToolError{kExitUsage,
                            "talven " + args.command + " takes no option --" + option.first + " (see talven " +
                                args.command + " --help)"};
    }
}

}  // namespace tool
