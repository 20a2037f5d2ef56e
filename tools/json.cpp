// SPDX-License-Identifier: BSD-3-Clause
#include "tools/json.h"

#include <cstdio>

namespace tool {

std::string JsonString(const std::string &text)
{
    std::string s = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        default:
            if (u < 0x20 || u >= 0x7F) {
                // Texts here are ASCII; anything else is shown by its code.
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                s += esc;
            } else {
                s += c;
            }
        }
    }
    return s + "\"";
}

JsonObject &JsonObject::Add(const std::string &key, const std::string &value)
{
    fields_.emplace_back(key, JsonString(value));
    return *this;
}

JsonObject &JsonObject::Add(const std::string &key, const char *value) { return Add(key, std::string(value)); }

JsonObject &JsonObject::Add(const std::string &key, long value)
{
    fields_.emplace_back(key, std::to_string(value));
    return *this;
}

JsonObject &JsonObject::Add(const std::string &key, bool value)
{
    fields_.emplace_back(key, value ? "true" : "false");
    return *this;
}

JsonObject &JsonObject::AddRaw(const std::string &key, const std::string &value)
{
    fields_.emplace_back(key, value);
    return *this;
}

std::string JsonObject::Text() const
{
    std::string s = "{";
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i != 0)
            s += ",";
        s += JsonString(fields_[i].first) + ":" + fields_[i].second;
    }
    return s + "}";
}

std::string JsonArray(const std::vector<std::string> &items)
{
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            s += ",";
        s += items[i];
    }
    return s + "]";
}

}  // namespace tool
