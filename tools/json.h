// SPDX-License-Identifier: BSD-3-Clause
// Just enough JSON for the program's --json output: objects with string,
// number, boolean and nested values, and arrays of them.
#ifndef TALVEN_TOOLS_JSON_H
#define TALVEN_TOOLS_JSON_H

#include <string>
#include <utility>
#include <vector>

namespace tool {

// A quoted, escaped JSON string.
std::string JsonString(const std::string &text);

class JsonObject {
public:
    JsonObject &Add(const std::string &key, const std::string &value);
    JsonObject &Add(const std::string &key, const char *value);
    JsonObject &Add(const std::string &key, long value);
    JsonObject &Add(const std::string &key, bool value);
    // value is JSON text already (an object or array).
    JsonObject &AddRaw(const std::string &key, const std::string &value);
    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// An array of JSON texts.
std::string JsonArray(const std::vector<std::string> &items);

}  // namespace tool

#endif
