// SPDX-License-Identifier: BSD-3-Clause
// talven completion bash: a bash completion script made from the command
// table and the option table, the ones --help reads, so the two cannot
// disagree.
#include <string>

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/json.h"
#include "tools/reader_session.h"

namespace tool {
namespace {

// What follows an option that takes a value, in compgen's terms; options
// not named here take a value the user types.
struct ValueKind {
    const char *option;
    const char *compgen;  // "-W words", "-f" or "-d"
};

std::string ReaderWords()
{
    std::string s = "-W '";
    for (int n = 1; n <= kReaderMaxNumber; ++n)
        s += (n == 1 ? "" : " ") + ReaderNameFor(n).display;
    return s + "'";
}

const OptionDef *FindOption(const std::string &name)
{
    size_t n = 0;
    const OptionDef *table = OptionTable(&n);
    for (size_t i = 0; i < n; ++i) {
        if (name == table[i].name)
            return &table[i];
    }
    return nullptr;
}

// The words an option offers: --name, -l, and for --trace its =scsi form.
std::string OptionWords(const char *name)
{
    const OptionDef *def = FindOption(name);
    if (def == nullptr)
        return "";
    std::string s = std::string(" --") + name;
    if (def->letter != 0)
        s += std::string(" -") + def->letter;
    if (std::string(name) == "trace")
        s += " --trace=scsi";
    return s;
}

std::string CommandOptions(const Command &c)
{
    std::string s;
    for (const char *const *p = kCommonOptions; *p != nullptr; ++p)
        s += OptionWords(*p);
    for (const char *const *p = c.options; *p != nullptr; ++p)
        s += OptionWords(*p);
    return s.empty() ? s : s.substr(1);
}

// The option words that take their value as the next word, as a case
// pattern: --reader|-r|...
std::string ValueOptionPattern()
{
    size_t n = 0;
    const OptionDef *table = OptionTable(&n);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (table[i].takes != Takes::Value)
            continue;
        s += (s.empty() ? "--" : "|--") + std::string(table[i].name);
        if (table[i].letter != 0)
            s += std::string("|-") + table[i].letter;
    }
    return s;
}

// Each option in `names` as a case pattern, short forms included.
std::string Pattern(const char *const *names)
{
    std::string s;
    for (const char *const *p = names; *p != nullptr; ++p) {
        const OptionDef *def = FindOption(*p);
        if (def == nullptr)
            continue;
        s += (s.empty() ? "--" : "|--") + std::string(*p);
        if (def->letter != 0)
            s += std::string("|-") + def->letter;
    }
    return s;
}

std::string BashScript()
{
    const char *const fileOptions[] = {"file", "sim-state", "sim-log", nullptr};
    const char *const dirOptions[] = {"mutex-dir", nullptr};
    const char *const readerOptions[] = {"reader", nullptr};
    const char *const modeOptions[] = {"mode", nullptr};

    std::string commands;
    for (size_t i = 0; i < CommandCount(); ++i)
        commands += (i == 0 ? "" : " ") + std::string(Commands()[i].name);

    std::string s = "# bash completion for talven; made by \"talven completion bash\" from the\n"
                    "# program's own command and option tables.\n"
                    "_talven() {\n"
                    "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                    "    local command= i w\n"
                    "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                    "        w=${COMP_WORDS[i]}\n"
                    "        case $w in\n"
                    "            --) break ;;\n"
                    "            =) ((i++)) ;;\n"
                    "            " +
        ValueOptionPattern() +
        ") [ \"${COMP_WORDS[i+1]}\" != = ] && ((i++)) ;;\n"
        "            -*) ;;\n"
        "            *) command=$w; break ;;\n"
        "        esac\n"
        "    done\n"
        "    # An option's value after = (readline breaks words at =).\n"
        "    local option=$prev after=\n"
        "    if [ \"$cur\" = = ]; then after=1; cur=\n"
        "    elif [ \"$prev\" = = ]; then after=1; option=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    fi\n"
        "    case $option in\n"
        "        " +
        Pattern(readerOptions) + ") COMPREPLY=($(compgen " + ReaderWords() +
        " -- \"$cur\")); return ;;\n"
        "        " +
        Pattern(modeOptions) +
        ") COMPREPLY=($(compgen -W 'share private' -- \"$cur\")); return ;;\n"
        "        " +
        Pattern(fileOptions) +
        ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        "        " +
        Pattern(dirOptions) +
        ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
        "        --trace) [ -n \"$after\" ] && { COMPREPLY=($(compgen -W 'apdu scsi' -- \"$cur\")); return; } ;;\n"
        "        " +
        ValueOptionPattern() +
        ") return ;;\n"
        "    esac\n"
        "    [ -n \"$after\" ] && return\n"
        "    local options\n"
        "    case $command in\n"
        "        '') options='--version" +
        OptionWords("help") + OptionWords("json") + "' ;;\n";
    for (size_t i = 0; i < CommandCount(); ++i) {
        const Command &c = Commands()[i];
        s += "        " + std::string(c.name) + ") options='" + CommandOptions(c) + "' ;;\n";
    }
    s += "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "    elif [ -z \"$command\" ]; then\n"
         "        COMPREPLY=($(compgen -W '" +
        commands +
        "' -- \"$cur\"))\n"
        "    else\n"
        "        case $command in\n"
        "            script) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        "            completion) COMPREPLY=($(compgen -W 'bash' -- \"$cur\")) ;;\n"
        "        esac\n"
        "    fi\n"
        "}\n"
        "complete -F _talven talven talven.exe\n";
    return s;
}

}  // namespace

int RunCompletion(Context &c)
{
    if (c.args.positional.size() != 1 || c.args.positional[0] != "bash")
        throw ToolError{kExitUsage, "talven completion takes the shell's name: bash"};
    if (c.json)
        c.out << JsonObject().Add("shell", "bash").Add("script", BashScript()).Text() << "\n";
    else
        c.out << BashScript();
    return kExitOk;
}

}  // namespace tool
