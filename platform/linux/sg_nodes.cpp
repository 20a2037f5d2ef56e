// SPDX-License-Identifier: BSD-3-Clause
#include "platform/linux/sg_nodes.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::linux_sg {
namespace {

bool ParseSgNumber(const char *name, unsigned *number)
{
    if (std::strncmp(name, "sg", 2) != 0 || name[2] == '\0')
        return false;
    unsigned long value = 0;
    for (const char *p = name + 2; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > 1000000)
            return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
    }
    *number = static_cast<unsigned>(value);
    return true;
}

// The first line of a small sysfs attribute, blanks at the end removed.
std::string ReadAttribute(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "re");
    if (f == nullptr)
        return std::string();
    char text[256] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!read)
        return std::string();
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string RealPath(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// A USB interface directory: it has the interface attributes and its
// subsystem is the usb bus.
bool IsUsbInterface(const std::string &dir)
{
    if (!Exists(dir + "/bInterfaceClass"))
        return false;
    const std::string subsystem = RealPath(dir + "/subsystem");
    const size_t slash = subsystem.rfind('/');
    return slash != std::string::npos && subsystem.compare(slash + 1, std::string::npos, "usb") == 0;
}

// Walks from the SCSI device up to the root of sysfs's device tree.
bool BelowUsbInterface(const std::string &deviceDir, const std::string &devicesRoot)
{
    std::string dir = deviceDir;
    while (dir.size() > devicesRoot.size() && dir.compare(0, devicesRoot.size(), devicesRoot) == 0) {
        if (IsUsbInterface(dir))
            return true;
        const size_t slash = dir.rfind('/');
        if (slash == std::string::npos)
            break;
        dir.resize(slash);
    }
    return false;
}

bool ParseDeviceNumber(const std::string &text, unsigned *major, unsigned *minor)
{
    unsigned a = 0, b = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &a, &b, &extra) != 2)
        return false;
    *major = a;
    *minor = b;
    return true;
}

}  // namespace

std::vector<SgNode> ScanSgNodes(const std::string &sysfsRoot, const std::string &deviceDirectory)
{
    std::vector<SgNode> nodes;
    const std::string classDir = sysfsRoot + "/class/scsi_generic";
    const std::string devicesRoot = RealPath(sysfsRoot + "/devices");
    DIR *dir = opendir(classDir.c_str());
    if (dir == nullptr)
        return nodes;
    while (const dirent *entry = readdir(dir)) {
        SgNode node;
        if (!ParseSgNumber(entry->d_name, &node.number))
            continue;
        node.name = entry->d_name;
        node.devicePath = deviceDirectory + "/" + node.name;
        const std::string base = classDir + "/" + node.name;
        if (!ParseDeviceNumber(ReadAttribute(base + "/dev"), &node.major, &node.minor))
            continue;
        const std::string scsiDevice = RealPath(base + "/device");
        if (scsiDevice.empty())
            continue;
        node.scsiDevice = scsiDevice;
        const std::string type = ReadAttribute(scsiDevice + "/type");
        if (!type.empty() && type.size() <= 2 && std::strspn(type.c_str(), "0123456789") == type.size())
            node.peripheralType = std::atoi(type.c_str());
        node.usb = !devicesRoot.empty() && BelowUsbInterface(scsiDevice, devicesRoot);
        node.vendor = ReadAttribute(scsiDevice + "/vendor");
        node.model = ReadAttribute(scsiDevice + "/model");
        nodes.push_back(node);
    }
    closedir(dir);
    std::sort(nodes.begin(), nodes.end(), [](const SgNode &a, const SgNode &b) { return a.number < b.number; });
    return nodes;
}

bool IsReaderCandidate(const SgNode &node) { return node.usb && node.peripheralType == 0; }

bool UdevMarksReader(unsigned major, unsigned minor)
{
    const char *data = std::getenv("TALVEN_UDEV_DATA");
    const std::string path = std::string(data != nullptr && *data != '\0' ? data : "/run/udev/data") + "/c" +
        std::to_string(major) + ":" + std::to_string(minor);
    FILE *f = std::fopen(path.c_str(), "re");
    if (f == nullptr)
        return false;
    char line[512];
    bool marked = false;
    while (!marked && std::fgets(line, sizeof line, f) != nullptr)
        marked = std::strcmp(line, "E:TALVEN_READER=1\n") == 0;
    std::fclose(f);
    return marked;
}

std::vector<SgNode> ReaderCandidates(const std::string &sysfsRoot, const std::string &deviceDirectory)
{
    std::vector<SgNode> nodes = ScanSgNodes(sysfsRoot, deviceDirectory);
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [](const SgNode &n) { return !IsReaderCandidate(n); }),
                nodes.end());
    return nodes;
}

}  // namespace platform::linux_sg
