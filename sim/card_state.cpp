// SPDX-License-Identifier: BSD-3-Clause
#include "sim/card_state.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

bool ParseHexField(const std::string &text, Bytes *out)
{
    if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t i = 0; i < text.size(); i += 2)
        out->push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

std::string HexField(const Bytes &bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

} // namespace

bool LoadCardFiles(const std::string &path, const std::vector<std::shared_ptr<Card>> &cards, std::string *error)
{
    std::ifstream in(path);
    if (!in)
        return true;   // first run: the cards start as made
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string reader, ef, fid, hex;
        fields >> reader >> ef >> fid >> hex;
        Bytes id, contents;
        if (reader.size() < 4 || reader.compare(0, 3, "USB") != 0 || ef != "EF" || fid.size() != 4 ||
            !ParseHexField(fid, &id) || !ParseHexField(hex, &contents)) {
            *error = "bad line in " + path + ": " + line;
            return false;
        }
        const long number = std::atol(reader.c_str() + 3);
        if (number < 1 || number > static_cast<long>(cards.size()))
            continue;
        Card &card = *cards[static_cast<size_t>(number - 1)];
        const uint16_t fileId = static_cast<uint16_t>(id[0] << 8 | id[1]);
        const auto current = card.File(fileId);
        if (current && current->size() == contents.size())
            card.AddFile(fileId, contents);
    }
    return true;
}

bool SaveCardFiles(const std::string &path, const std::vector<std::shared_ptr<Card>> &cards,
                   const std::vector<uint16_t> &ids, std::string *error)
{
    std::ofstream out(path, std::ios::trunc);
    for (size_t i = 0; i < cards.size(); ++i) {
        for (const uint16_t fid : ids) {
            const auto contents = cards[i]->File(fid);
            if (contents)
                out << "USB" << i + 1 << " EF " << HexField(Bytes{static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)})
                    << " " << HexField(*contents) << "\n";
        }
    }
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace sim
