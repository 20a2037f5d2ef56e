// SPDX-License-Identifier: BSD-3-Clause
// Telling readers apart from every other mass-storage device: each device
// the transport reaches is sent the vendor identity command, and only those
// that answer with the reader id are kept.
#include <cstring>

#include "reader/reader_select.h"
#include "transport/core.h"

const uint8_t READER_ID_STRING[24] = {'s', 't', '7', '2', '6', '5', 'E', 's', 'a', 'm', '&', 'E',
                                      'P', 'R', 'o', 'm', 'F', 'l', 'a', 'A', 'V', '1', '0', '1'};

namespace {
constexpr uint8_t CMD_READER_ID = 0xEE;
}

CommandResult SendReaderIdCommand(DeviceRecord *record, uint8_t *buffer, int length)
{
    const uint8_t allocation = static_cast<uint8_t>(length);
    uint8_t cdb[12] = {};
    cdb[0] = CMD_READER_ID;
    cdb[6] = allocation;  // allocation length
    return OD_Execute(record, cdb, sizeof cdb, allocation, buffer, kDirectionIn);
}

int OD_GetReaderId(DeviceRecord *record, uint8_t *buffer, int length)
{
    return SendReaderIdCommand(record, buffer, length).Outcome == CommandOutcome::Done ? 1 : 0;
}

bool IsReaderId(const uint8_t *reply, size_t length)
{
    return length >= sizeof READER_ID_STRING && std::memcmp(reply, READER_ID_STRING, sizeof READER_ID_STRING) == 0;
}

void FreeDeviceList(DeviceRecord **list, int n)
{
    for (int i = 0; i < n; ++i) {
        OD_CloseDevice(list[i]);
        list[i] = nullptr;
    }
}

void SelectReaders(DeviceRecord **selection, int capacity, int *found)
{
    *found = 0;
    for (int i = 0; i < capacity; ++i)
        selection[i] = nullptr;

    DeviceRecord *devices[kEnumerationCapacity] = {};
    int count = 0;
    DiskInit(devices, kEnumerationCapacity, &count);

    for (int i = 0; i < count; ++i) {
        uint8_t reply[sizeof READER_ID_STRING] = {};
        static const uint8_t kZeros[sizeof READER_ID_STRING] = {};
        if (OD_GetReaderId(devices[i], reply, sizeof reply) == 0 || std::memcmp(reply, kZeros, sizeof reply) == 0 ||
            std::memcmp(reply, READER_ID_STRING, sizeof reply) != 0) {
            OD_CloseDevice(devices[i]);
            continue;
        }
        selection[(*found)++] = devices[i];
        if (*found == capacity) {
            // The rest are released without being sent anything.
            FreeDeviceList(devices + i + 1, count - i - 1);
            break;
        }
    }
}
