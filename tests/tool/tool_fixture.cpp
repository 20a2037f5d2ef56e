// SPDX-License-Identifier: BSD-3-Clause
#include "tests/tool/tool_fixture.h"

#include <fstream>

namespace test {

std::string ToolFixture::WriteFile(const std::string &name, const std::string &text)
{
    const std::string path = PrivateMutexDirectory() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

}  // namespace test
