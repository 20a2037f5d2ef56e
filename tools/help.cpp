// SPDX-License-Identifier: BSD-3-Clause
// The command table and every --help text.
#include <cstring>
#include <string>

#include "tools/commands.h"
#include "tools/exit_codes.h"

namespace tool {
namespace {

#if defined(_WIN32)
#  define SIM_OPTIONS ""
#else
#  define SIM_OPTIONS                                                                                                  \
    "  --simulate[=N]       use N (1 to 19) built-in simulated readers (default 1), each\n"                            \
    "                       holding the demo card, behind a plain disk; no hardware is\n"                              \
    "                       touched; their cards follow TALVEN_SIM_DIR (see sim)\n"                                    \
    "  --sim-state FILE     keep the simulated cards' files in FILE between runs\n"                                    \
    "  --sim-log FILE       append every APDU the simulated cards receive to FILE\n"                                   \
    "  --mutex-dir DIR      directory of the open-mode markers (default with\n"                                        \
    "                       --simulate: a private one of this process)\n"
#endif

#define COMMON_OPTIONS                                                                                                 \
  "Common options:\n"                                                                                                  \
  "  --json               machine-readable output: one JSON object (script: one a\n"                                   \
  "                       line, for each line run and then the totals); an error\n"                                    \
  "                       is {\"error\": TEXT, \"exit\": CODE} on standard error\n"                                    \
  "  --trace[=scsi]       every card command on standard error: APDU, response,\n"                                     \
  "                       status word and time; =scsi adds the reader's SCSI\n"                                        \
  "                       commands (talven.exe: the time of each library call)\n"                                      \
  "  --show-secrets       show PINs (the data of VERIFY, CHANGE REFERENCE DATA and\n"                                  \
  "                       RESET RETRY COUNTER) in --trace and --sim-log; otherwise\n"                                  \
  "                       each of their bytes shows as **\n"                                                           \
  "  -h, --help           this text\n" SIM_OPTIONS

#define READER_OPTIONS                                                                                                 \
  "  -r, --reader NAME    the reader, USB1 to USB19 or 1 to 19 (default USB1)\n"                                       \
  "  --mode share|private open mode (default share); private keeps other\n"                                            \
  "                       processes out while the command runs\n"

const char *const kNoOptions[] = {nullptr};
const char *const kAtrOptions[] = {"reader", "mode", "decode", nullptr};
const char *const kListOptions[] = {"atr", nullptr};
const char *const kScriptOptions[] = {"reader", "mode", "keep-going", "no-auto", nullptr};
const char *const kPingOptions[] = {"reader", "mode", "count", nullptr};
const char *const kApduOptions[] = {"reader", "mode", "keep-going", "stop-on-warning", nullptr};
const char *const kReadOptions[] = {"reader", "mode", "offset", "length", "select", nullptr};
const char *const kWriteOptions[] = {"reader", "mode", "offset", "select", nullptr};
const char *const kDesOptions[] = {"key", "encipher", "decipher", nullptr};
const char *const kMacOptions[] = {"key", "iv", nullptr};
const char *const kSha1Options[] = {"file", nullptr};

const Command kCommands[] = {
    {"list", RunList, "list the readers attached, with their open state",
     "Usage: talven list [--atr] [OPTIONS]\n"
     "Lists every reader found: USB1, USB2, ... with its state: available, shared\n"
     "(open in share mode in another process) or private (open in private mode in\n"
     "another process). The native build adds vendor, product and revision.\n"
     "Readers are found by opening USB1, USB2, ... in turn without a marker and\n"
     "closing them again. A refused number whose private marker exists is a reader\n"
     "held privately elsewhere, and the search goes on; any other refusal means\n"
     "fewer readers are attached, and the search ends.\n"
     "With --atr, each reader not held privately elsewhere is opened in share\n"
     "mode and its card reset: the ATR is shown, or \"no card\", or the error.\n\n"
     "  --atr                reset each card and show its ATR\n" COMMON_OPTIONS,
     kListOptions},
    {"atr", RunAtr, "reset the card and print (or decode) its answer to reset",
     "Usage: talven atr [-r USB1] [--decode] [OPTIONS]\n"
     "       talven atr --decode ATR\n"
     "Resets the card and prints its answer to reset (ATR) in hex. With --decode,\n"
     "also what each byte says (ISO/IEC 7816-3): TS, T0, the interface bytes TA, TB,\n"
     "TC, TD of each group (Fi and Di, guard time, protocols, IFSC, waiting\n"
     "times, clock stop and classes), the historical bytes (category indicator,\n"
     "compact-TLV objects, status indicator; the application identifier that\n"
     "contactless readers give storage cards, in the PC/SC layout: RID, standard,\n"
     "card name) and whether TCK is right. An ATR given in hex is decoded without\n"
     "a reader. A malformed ATR is decoded as far as it goes, the fault named, and\n"
     "the exit code is 12.\n\n"
     "  --decode             decode the ATR\n" READER_OPTIONS COMMON_OPTIONS,
     kAtrOptions},
    {"apdu", RunApdu, "send command APDUs and print the responses",
     "Usage: talven apdu [-r USB1] [--keep-going] [--stop-on-warning] APDU...\n"
     "Sends each APDU in turn: one argument each, hex, 4 to 512 bytes; blanks or\n"
     "colons may separate the bytes (quote an APDU that holds blanks) and 0x may\n"
     "lead: 00A4040C, \"00 A4 04 0C\", 00:A4:04:0C, 0x00A4040C. Prints the response\n"
     "data and the status word with its meaning. Stops at the first error status\n"
     "word (other than 90 00, 61 xx and the warnings 62 xx and 63 xx) unless\n"
     "--keep-going is given; a warning is shown and neither stops the sequence nor\n"
     "changes the exit code unless --stop-on-warning is given. All APDUs are\n"
     "checked before the first is sent.\n\n"
     "  --keep-going         send every APDU whatever the status words\n"
     "  --stop-on-warning    treat 62 xx and 63 xx as errors\n" READER_OPTIONS COMMON_OPTIONS,
     kApduOptions},
    {"script", RunScript, "run a file of APDUs, checking each answer",
     "Usage: talven script [-r USB1] [--keep-going] [--no-auto] [FILE | -]\n"
     "Sends the commands of FILE (standard input when it is - or not given), one\n"
     "a line:\n"
     "  # a comment; blank lines are skipped\n"
     "  reset                                  # expect 3B *\n"
     "  00 A4 04 00 07 F0 54 41 4C 56 45 4E    # expect 61xx\n"
     "  00 84 00 00 00                         # expect * 9000\n"
     "A line is reset or a command APDU in hex. A comment that begins with\n"
     "\"expect\" gives the answer the line must get: hex digits, x for any digit,\n"
     "* for any run of bytes. Two bytes (\"9000\", \"6Cxx\") are the status word;\n"
     "anything else is matched against the response data followed by the status\n"
     "word (for reset: against the ATR). A line without expectation must end in\n"
     "90 00 or a warning (62 xx, 63 xx).\n"
     "On 61 xx the rest of the response is fetched with GET RESPONSE, on 6C xx\n"
     "the command is sent again with that Le; each exchange is shown, and an\n"
     "expectation holds when it matches the first answer or the last.\n"
     "--no-auto, or the line \"# talven: no-auto\" in the script, sends each line\n"
     "as it stands, for scripts with their own GET RESPONSE lines (00 C0 ...).\n"
     "As scriptor writes them: a line \"exit\" ends the script there.\n"
     "Every line is checked before the first command is sent. The run stops at\n"
     "the first answer not expected (exit 11; without expectation the card's\n"
     "error: exit 1 or 8) unless --keep-going is given. With --json, one object\n"
     "per line run, then one with the totals.\n\n"
     "  --keep-going         run every line whatever the answers\n"
     "  --no-auto            no GET RESPONSE on 61 xx, no re-send on 6C xx\n" READER_OPTIONS COMMON_OPTIONS,
     kScriptOptions},
    {"ping", RunPing, "time N exchanges of a harmless APDU",
     "Usage: talven ping [-r USB1] [-n N] [APDU]\n"
     "Sends APDU (default 00 A4 00 0C 02 3F 00, SELECT of the master file) N times\n"
     "(default 100, at most 1000000) and prints the least, median, 99th percentile\n"
     "and greatest time of one exchange, the exchanges per second, and the status\n"
     "words the card gave. Only a reader failure (FF FF) ends the run early.\n\n"
     "  -n, --count N        how many exchanges\n" READER_OPTIONS COMMON_OPTIONS,
     kPingOptions},
    {"read", RunRead, "READ BINARY from the current (or a selected) file",
     "Usage: talven read [-r USB1] [--select FID] --offset N --length N\n"
     "Reads N bytes of the current transparent file from an offset (0 to 32767)\n"
     "with READ BINARY, 255 bytes a command; the range may run to offset 32767.\n"
     "N may be decimal or 0x hex. Shows the bytes the card returned; when they\n"
     "are fewer than N (the file ends sooner), says so and exits with 13.\n\n"
     "  --select FID         first select the elementary file FID (4 hex digits)\n"
     "  --offset N           where to start (default 0)\n"
     "  --length N           how many bytes\n" READER_OPTIONS COMMON_OPTIONS,
     kReadOptions},
    {"write", RunWrite, "UPDATE BINARY in the current (or a selected) file",
     "Usage: talven write [-r USB1] [--select FID] --offset N DATA\n"
     "Writes DATA (hex, 1 to 255 bytes; several arguments are joined) into the\n"
     "current transparent file at an offset with UPDATE BINARY.\n\n"
     "  --select FID         first select the elementary file FID (4 hex digits)\n"
     "  --offset N           where to write (default 0)\n" READER_OPTIONS COMMON_OPTIONS,
     kWriteOptions},
    {"des", RunDes, "DES in ECB mode (8-byte key)",
     "Usage: talven des --encipher|--decipher -k KEY DATA\n"
     "Enciphers or deciphers DATA (hex, 1 to 512 bytes) with single DES in ECB\n"
     "mode. A last partial block is completed with 80 00 ...; deciphering takes\n"
     "whole 8-byte blocks only.\n\n"
     "  -e, --encipher       encipher\n"
     "  -d, --decipher       decipher\n"
     "  -k, --key KEY        the key, 8 bytes in hex\n" COMMON_OPTIONS,
     kDesOptions},
    {"tdes", RunTdes, "two-key triple DES in ECB mode (16-byte key)",
     "Usage: talven tdes --encipher|--decipher -k KEY DATA\n"
     "As des, with two-key triple DES (EDE): KEY is 16 bytes, K1 then K2.\n\n"
     "  -e, --encipher       encipher\n"
     "  -d, --decipher       decipher\n"
     "  -k, --key KEY        the key, 16 bytes in hex\n" COMMON_OPTIONS,
     kDesOptions},
    {"mac", RunMac, "4-byte DES CBC-MAC (ISO/IEC 9797-1 algorithm 1)",
     "Usage: talven mac -k KEY [--iv IV] DATA\n"
     "Computes the 4-byte CBC-MAC of DATA (hex, 0 to 1024 bytes) under single DES,\n"
     "with padding 80 00 ... always added.\n\n"
     "  -k, --key KEY        the key, 8 bytes in hex\n"
     "  --iv IV              initial value, 8 bytes in hex (default zeros)\n" COMMON_OPTIONS,
     kMacOptions},
    {"retail-mac", RunRetailMac, "4-byte retail MAC (ISO/IEC 9797-1 algorithm 3)",
     "Usage: talven retail-mac -k KEY [--iv IV] DATA\n"
     "Computes the 4-byte retail MAC of DATA (hex, 0 to 1024 bytes): CBC under K1,\n"
     "then the last block deciphered under K2 and enciphered under K1.\n\n"
     "  -k, --key KEY        the key, 16 bytes in hex (K1, then K2)\n"
     "  --iv IV              initial value, 8 bytes in hex (default zeros)\n" COMMON_OPTIONS,
     kMacOptions},
    {"sha1", RunSha1, "SHA-1 digest of hex data or of a file",
     "Usage: talven sha1 DATA | -f FILE\n"
     "Prints the SHA-1 digest of DATA (hex; \"\" for the empty message; several\n"
     "arguments are joined) or of the bytes of FILE, read a block at a time (a\n"
     "file of any size).\n\n"
     "  -f, --file FILE      digest the contents of FILE (- for standard input)\n" COMMON_OPTIONS,
     kSha1Options},
#if !defined(_WIN32)
    {"monitor", RunMonitor, "print readers arriving and leaving until interrupted",
     "Usage: talven monitor [OPTIONS]\n"
     "Lists the readers attached, then prints a time-stamped line for every reader\n"
     "that arrives or leaves, until interrupted (Ctrl-C). On Linux it looks again\n"
     "when the kernel reports a SCSI generic device added or removed (and at least\n"
     "every 2 seconds); elsewhere, and with --simulate, it looks every 0.5 s. A\n"
     "reader is known by its drive and INQUIRY texts. With --json, one object a\n"
     "line: {\"time\", \"event\": \"present\"|\"arrived\"|\"left\", \"reader\", ...}.\n\n" COMMON_OPTIONS,
     kNoOptions},
    {"sim", RunSim, "take a simulated card out or put it back, unplug or plug a reader",
     "Usage: talven sim remove|insert|unplug|plug|status [READER...]\n"
     "Takes the card of each simulated reader named (default USB1) out or puts it\n"
     "back, unplugs the reader or plugs it in again, or says which. The\n"
     "simulations follow the folder named by TALVEN_SIM_DIR: the card of USBn is\n"
     "out while the file USBn.removed is there, and the reader (drive n of the\n"
     "simulated machine) unplugged while USBn.unplugged is. talven --simulate,\n"
     "libtalven-sim.so and pcscd's talven:sim readers see a change at their next\n"
     "command (pcscd: its next presence poll). A card put back is a new card: it\n"
     "must be reset; its files are kept. Readers count from 1 as CT_open counts\n"
     "those plugged in, so unplugging USB1 makes USB2 the first.\n\n" COMMON_OPTIONS,
     kNoOptions},
#endif
    {"completion", RunCompletion, "print the shell completion script",
     "Usage: talven completion bash\n"
     "Prints a bash completion script for talven, made from this program's own\n"
     "command and option tables. Load it with\n"
     "  source <(talven completion bash)\n"
     "or install it as /usr/share/bash-completion/completions/talven.\n\n" COMMON_OPTIONS,
     kNoOptions},
};

}  // namespace

const Command *Commands() { return kCommands; }
size_t CommandCount() { return sizeof kCommands / sizeof kCommands[0]; }

const Command *FindCommand(const std::string &name)
{
    for (const Command &c : kCommands) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

std::string OverviewHelp()
{
    std::string s = "Usage: talven [OPTIONS] COMMAND [OPTIONS] [ARGUMENTS]\n"
                    "Drives the card reader through the TALVEN library.\n\nCommands:\n";
    for (const Command &c : kCommands) {
        std::string name = c.name;
        name.resize(12, ' ');
        s += "  " + name + c.summary + "\n";
    }
    s += "\n" COMMON_OPTIONS "  --version            print the version and end\n"
         "\n"
         "talven COMMAND --help describes a command.\n\n"
         "Exit codes:\n";
    size_t count = 0;
    const ExitCodeText *codes = ExitCodeTable(&count);
    for (size_t i = 0; i < count; ++i) {
        std::string code = std::to_string(codes[i].code);
        code.insert(0, code.size() < 3 ? 3 - code.size() : 0, ' ');
        s += code + "  " + codes[i].text + "\n";
    }
    s += "With --json, an error is the object {\"error\": TEXT, \"exit\": CODE} on stderr.\n"
#if !defined(_WIN32)
         "\nEnvironment:\n"
         "  TALVEN_SYSFS_ROOT    the sysfs tree the reader search reads (default /sys)\n"
         "  TALVEN_DEV_DIR       the folder of the readers' sg nodes (default /dev)\n"
         "  TALVEN_SG_TRACE      a file that gets one line per sg node opened (node,\n"
         "                       drive, result; never a command or data)\n"
         "  TALVEN_UDEV_DATA     udev's database, where the rule marks readers' nodes\n"
         "                       (default /run/udev/data)\n"
         "  XDG_RUNTIME_DIR      the user's own folder of markers when /run/talven is\n"
         "                       not open to the user ($XDG_RUNTIME_DIR/talven)\n"
         "  TMPDIR               where --simulate keeps its private markers (default /tmp)\n"
         "  TALVEN_SIM_DIR       the folder of the simulated readers' removal and unplug\n"
         "                       files, which talven sim makes and deletes and --simulate,\n"
         "                       libtalven-sim.so and pcscd's talven:sim readers follow\n"
         "  TALVEN_SIM_READERS   libtalven-sim.so: its number of readers, 1 to 19 (default 1)\n"
         "  TALVEN_SIM_STATE     libtalven-sim.so: its cards' state file (as --sim-state)\n"
#endif
        ;
    return s;
}

}  // namespace tool
