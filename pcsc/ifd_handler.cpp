// SPDX-License-Identifier: BSD-3-Clause
// The IFD handler entry points pcscd calls (version 3 of the interface).
// One PC/SC reader per reader slot: each channel holds one reader, opened in
// share mode, for as long as pcscd keeps it.
#include <string.h>

#include <mutex>

#include "pcsc/apdu_shape.h"
#include "pcsc/channels.h"
#include "pcsc/device_name.h"
#include "pcsc/driver_log.h"
#include "pcsc/machine.h"
#include "pcsc/pcsc_lite.h"
#include "pcsc/reader_port.h"
#include "pcsc/system_drives.h"
#include "pcsc/usb_place.h"

#define IFD_ENTRY extern "C" __attribute__((visibility("default")))

using pcsc::LogLevel;

namespace {

constexpr UCHAR kSlotsPerReader = 1;
constexpr UCHAR kReadersPerDriver = kReaderMaxNumber;

// Channels are made and closed one at a time, so that two channels never
// hold the same reader slot.
std::mutex g_channelLifeLock;

// The largest command the driver takes: a short APDU of case 4 with 255
// data bytes and Le (5 + 255 + 1).
constexpr uint32_t kMaxInput = 261;

// The reader name pcscd's log and ours share.
const char *KindText(const pcsc::DeviceName &device)
{
    return device.Kind == pcsc::DeviceKind::Simulated ? "simulated reader" : "reader USB";
}

// An INQUIRY text without the blanks that pad it.
size_t TrimmedLength(const char *text)
{
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return n;
}

// Appends text (trimmed) to out of room bytes, with one blank between words.
void AppendWord(char *out, size_t room, const char *text)
{
    const size_t used = strlen(out);
    size_t n = TrimmedLength(text);
    if (n == 0 || used + 2 > room)
        return;
    size_t at = used;
    if (at > 0)
        out[at++] = ' ';
    if (at + n + 1 > room)
        n = room - at - 1;
    memcpy(out + at, text, n);
    out[at + n] = '\0';
}

// The serial number and channel of a reader: for a USB reader, the USB
// device's serial (or its port path) and 0x0020 with its bus and device
// number; otherwise (the simulated reader, or sysfs cannot tell) the INQUIRY
// texts and the reader's number.
pcsc::ReaderFacts FactsOf(const pcsc::DeviceName &device, const pcsc::PortIdentity &identity)
{
    pcsc::ReaderFacts facts{};
    pcsc::UsbPlace place;
    if (device.Kind == pcsc::DeviceKind::Reader && pcsc::SystemDrivePlace(identity.Drive, &place)) {
        AppendWord(facts.Serial, sizeof facts.Serial, place.StableId.c_str());
        facts.ChannelId = pcsc::UsbChannelId(place);
        return facts;
    }
    AppendWord(facts.Serial, sizeof facts.Serial, identity.Vendor);
    AppendWord(facts.Serial, sizeof facts.Serial, identity.Product);
    AppendWord(facts.Serial, sizeof facts.Serial, identity.Revision);
    facts.ChannelId = static_cast<uint32_t>(device.Number);
    return facts;
}

RESPONSECODE OpenChannel(DWORD lun, const char *deviceName, pcsc::DeviceName device)
{
    std::lock_guard<std::mutex> guard(g_channelLifeLock);
    if (device.Kind == pcsc::DeviceKind::Unknown) {
        pcsc::Log(LogLevel::Error,
                  "unknown device name \"%.64s\" (talven:USB1..talven:USB19, talven:sim, talven:sim2..talven:sim19)",
                  deviceName != nullptr ? deviceName : "");
        return IFD_NO_SUCH_DEVICE;
    }
    if (pcsc::FindChannel(lun) != nullptr || pcsc::DeviceInUse(device)) {
        pcsc::Log(LogLevel::Error, "%s%d already has a channel", KindText(device), device.Number);
        return IFD_COMMUNICATION_ERROR;
    }
    if (!pcsc::AcquireMachine(device.Kind))
        return IFD_COMMUNICATION_ERROR;
    int slot = 0;
    pcsc::PortIdentity identity{};
    const pcsc::OpenOutcome end = pcsc::OpenReader(device.Number, &slot, &identity);
    if (end != pcsc::OpenOutcome::Opened) {
        pcsc::ReleaseMachine(device.Kind);
        const char *why = end == pcsc::OpenOutcome::HeldElsewhere ? "open in private mode in another process"
            : end == pcsc::OpenOutcome::MarkerFailed              ? pcsc::MarkerProblem()
                                                                  : "not found";
        pcsc::Log(LogLevel::Error, "%s%d: %s", KindText(device), device.Number, why);
        return end == pcsc::OpenOutcome::NoSuchReader ? IFD_NO_SUCH_DEVICE : IFD_COMMUNICATION_ERROR;
    }
    pcsc::AddChannel(lun, std::make_shared<pcsc::Channel>(device, slot, identity, FactsOf(device, identity)));
    pcsc::Log(LogLevel::Info, "%s%d open (Lun 0x%lX, slot %d): \"%s\" \"%s\" \"%s\"", KindText(device), device.Number,
              static_cast<unsigned long>(lun), slot, identity.Vendor, identity.Product, identity.Revision);
    return IFD_SUCCESS;
}

// False while a simulated reader's card is out (sim/card_presence.h): the
// driver says so at once, where the reader would refuse the command.
bool CardIn(const pcsc::Channel &channel)
{
    return channel.Device.Kind != pcsc::DeviceKind::Simulated || pcsc::SimulatedCardPresent(channel.Device.Number);
}

// What an exchange's failure is to pcscd.
RESPONSECODE FailureCode(pcsc::PortEnd end)
{
    switch (end) {
    case pcsc::PortEnd::ReaderGone: return IFD_NO_SUCH_DEVICE;
    case pcsc::PortEnd::TimedOut: return IFD_RESPONSE_TIMEOUT;
    case pcsc::PortEnd::Refused: return IFD_NOT_SUPPORTED;
    default: return IFD_COMMUNICATION_ERROR;
    }
}

// A text capability of n characters, with a terminator after them.
RESPONSECODE TextValue(const char *text, size_t n, PDWORD length, PUCHAR out)
{
    if (*length < n + 1)
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    memcpy(out, text, n);
    out[n] = '\0';
    *length = static_cast<DWORD>(n + 1);
    return IFD_SUCCESS;
}

// A DWORD capability: 32 bits in the byte order of the machine.
RESPONSECODE WordValue(uint32_t value, PDWORD length, PUCHAR out)
{
    if (*length < sizeof value)
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    memcpy(out, &value, sizeof value);
    *length = sizeof value;
    return IFD_SUCCESS;
}

// A one-byte capability value.
RESPONSECODE ByteValue(UCHAR value, PDWORD length, PUCHAR out)
{
    if (*length < 1)
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    out[0] = value;
    *length = 1;
    return IFD_SUCCESS;
}

}  // namespace

// Opens the reader that DeviceName names ("talven:USB1" .. "talven:USB19",
// or "talven:sim", "talven:sim2" .. "talven:sim19") for this Lun, in share mode. IFD_NO_SUCH_DEVICE for an
// unknown name or a reader that is not attached; IFD_COMMUNICATION_ERROR
// when another process holds the reader in private mode, when the reader
// already has a channel, or when the process serves the other kind.
IFD_ENTRY RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName)
{
    return OpenChannel(Lun, DeviceName, pcsc::ParseDeviceName(DeviceName));
}

// The reader.conf form without DEVICENAME: channel n is reader USBn.
IFD_ENTRY RESPONSECODE IFDHCreateChannel(DWORD Lun, DWORD Channel)
{
    const bool valid = Channel >= 1 && Channel <= static_cast<DWORD>(kReaderMaxNumber);
    const pcsc::DeviceName device{valid ? pcsc::DeviceKind::Reader : pcsc::DeviceKind::Unknown,
                                  valid ? static_cast<int>(Channel) : 0};
    return OpenChannel(Lun, "(channel number)", device);
}

// Closes the reader and gives its slot and markers back. Nothing is sent to
// the card: the reader has no power-down command.
IFD_ENTRY RESPONSECODE IFDHCloseChannel(DWORD Lun)
{
    std::lock_guard<std::mutex> guard(g_channelLifeLock);
    const std::shared_ptr<pcsc::Channel> channel = pcsc::RemoveChannel(Lun);
    if (!channel)
        return IFD_NO_SUCH_DEVICE;
    {
        std::lock_guard<std::mutex> hold(channel->Lock);  // waits out a running exchange
        pcsc::CloseReader(channel->Slot);
    }
    pcsc::ReleaseMachine(channel->Device.Kind);
    pcsc::Log(LogLevel::Info, "%s%d closed", KindText(channel->Device), channel->Device.Number);
    return IFD_SUCCESS;
}

// TAG_IFD_ATR and SCARD_ATTR_ATR_STRING: the ATR of the last power-up
// (length 0 while powered down). TAG_IFD_SLOTS_NUMBER: 1, a reader has one
// card. TAG_IFD_SIMULTANEOUS_ACCESS: 19 readers per driver instance.
// TAG_IFD_THREAD_SAFE: 1, each reader slot has its own lock, so different
// readers run side by side. TAG_IFD_SLOT_THREAD_SAFE: 0, a reader's one slot
// takes one operation at a time. SCARD_ATTR_VENDOR_NAME and
// SCARD_ATTR_VENDOR_IFD_TYPE: the reader's INQUIRY vendor and product texts
// without their padding. SCARD_ATTR_VENDOR_IFD_VERSION: the driver's version,
// 0xMMmmbbbb. SCARD_ATTR_VENDOR_IFD_SERIAL_NO and SCARD_ATTR_CHANNEL_ID: see
// FactsOf. SCARD_ATTR_MAXINPUT: 261. Other tags: IFD_ERROR_TAG (pcscd then
// polls IFDHICCPresence itself).
IFD_ENTRY RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length, PUCHAR Value)
{
    if (Length == nullptr || Value == nullptr)
        return IFD_COMMUNICATION_ERROR;
    switch (Tag) {
    case TAG_IFD_SLOTS_NUMBER: return ByteValue(kSlotsPerReader, Length, Value);
    case TAG_IFD_SIMULTANEOUS_ACCESS: return ByteValue(kReadersPerDriver, Length, Value);
    case TAG_IFD_THREAD_SAFE: return ByteValue(1, Length, Value);
    case TAG_IFD_SLOT_THREAD_SAFE: return ByteValue(0, Length, Value);
    case SCARD_ATTR_VENDOR_IFD_VERSION: return WordValue(TALVEN_PCSC_IFD_VERSION, Length, Value);
    case SCARD_ATTR_MAXINPUT: return WordValue(kMaxInput, Length, Value);
    default: break;
    }
    const std::shared_ptr<pcsc::Channel> channel = pcsc::FindChannel(Lun);
    if (!channel)
        return IFD_NO_SUCH_DEVICE;
    switch (Tag) {
    case SCARD_ATTR_VENDOR_NAME:
        return TextValue(channel->Identity.Vendor, TrimmedLength(channel->Identity.Vendor), Length, Value);
    case SCARD_ATTR_VENDOR_IFD_TYPE:
        return TextValue(channel->Identity.Product, TrimmedLength(channel->Identity.Product), Length, Value);
    case SCARD_ATTR_VENDOR_IFD_SERIAL_NO:
        return TextValue(channel->Facts.Serial, strlen(channel->Facts.Serial), Length, Value);
    case SCARD_ATTR_CHANNEL_ID: return WordValue(channel->Facts.ChannelId, Length, Value);
    case TAG_IFD_ATR:
    case SCARD_ATTR_ATR_STRING: {
        std::lock_guard<std::mutex> hold(channel->Lock);
        if (*Length < channel->AtrLength)
            return IFD_ERROR_INSUFFICIENT_BUFFER;
        memcpy(Value, channel->Atr, channel->AtrLength);
        *Length = channel->AtrLength;
        return IFD_SUCCESS;
    }
    default: return IFD_ERROR_TAG;
    }
}

// Nothing can be set: IFD_ERROR_TAG for every tag.
IFD_ENTRY RESPONSECODE IFDHSetCapabilities(DWORD, DWORD, DWORD, PUCHAR) { return IFD_ERROR_TAG; }

// The reader speaks to the card itself and carries APDUs whatever the
// transmission protocol, so T=0 and T=1 are accepted as they are (with any
// PTS flags: the reader negotiates); other protocols are not supported.
IFD_ENTRY RESPONSECODE IFDHSetProtocolParameters(DWORD Lun, DWORD Protocol, UCHAR, UCHAR, UCHAR, UCHAR)
{
    if (!pcsc::FindChannel(Lun))
        return IFD_NO_SUCH_DEVICE;
    if (Protocol != SCARD_PROTOCOL_T0 && Protocol != SCARD_PROTOCOL_T1)
        return IFD_PROTOCOL_NOT_SUPPORTED;
    return IFD_SUCCESS;
}

// IFD_POWER_UP and IFD_RESET send the reader's reset command and keep the
// ATR it returns; IFD_POWER_DOWN forgets the ATR (the reader has no
// power-down command). IFD_ICC_NOT_PRESENT while a simulated reader's card
// is out. A reset that brings no ATR, or one longer than
// MAX_ATR_SIZE, is IFD_ERROR_POWER_ACTION with *AtrLength 0; a reader that
// cannot be reached is IFD_NO_SUCH_DEVICE.
IFD_ENTRY RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr, PDWORD AtrLength)
{
    if (AtrLength == nullptr)
        return IFD_COMMUNICATION_ERROR;
    const DWORD capacity = *AtrLength;
    *AtrLength = 0;
    const std::shared_ptr<pcsc::Channel> channel = pcsc::FindChannel(Lun);
    if (!channel)
        return IFD_NO_SUCH_DEVICE;
    std::lock_guard<std::mutex> hold(channel->Lock);
    if (Action == IFD_POWER_DOWN) {
        memset(channel->Atr, 0, sizeof channel->Atr);
        channel->AtrLength = 0;
        return IFD_SUCCESS;
    }
    if (Action != IFD_POWER_UP && Action != IFD_RESET)
        return IFD_NOT_SUPPORTED;
    if (channel->Lost)
        return IFD_NO_SUCH_DEVICE;
    memset(channel->Atr, 0, sizeof channel->Atr);
    channel->AtrLength = 0;
    if (!CardIn(*channel))
        return IFD_ICC_NOT_PRESENT;
    const pcsc::PortAnswer answer = pcsc::ResetCard(channel->Slot);
    if (answer.End != pcsc::PortEnd::Answered) {
        pcsc::Log(LogLevel::Error, "%s%d: reset failed", KindText(channel->Device), channel->Device.Number);
        return answer.End == pcsc::PortEnd::ReaderGone ? IFD_NO_SUCH_DEVICE : IFD_ERROR_POWER_ACTION;
    }
    if (answer.Length == 0 || answer.Length > MAX_ATR_SIZE) {
        pcsc::Log(LogLevel::Error, "%s%d: reset answered SW %04X with %zu ATR bytes", KindText(channel->Device),
                  channel->Device.Number, answer.StatusWord, answer.Length);
        return IFD_ERROR_POWER_ACTION;
    }
    if (Atr == nullptr || capacity < answer.Length)
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    memcpy(channel->Atr, answer.Data, answer.Length);
    channel->AtrLength = answer.Length;
    memcpy(Atr, answer.Data, answer.Length);
    *AtrLength = static_cast<DWORD>(answer.Length);
    pcsc::Log(LogLevel::Debug, "%s%d: reset, ATR of %zu bytes", KindText(channel->Device), channel->Device.Number,
              answer.Length);
    return IFD_SUCCESS;
}

// One APDU exchange; the response is the response data followed by SW1 SW2.
// Short APDUs only (see pcsc/apdu_shape.h: an Le of 00 travels as FF, data
// comes back with 90 00); an extended, malformed or empty command is
// IFD_NOT_SUPPORTED and never reaches the reader; IFD_ICC_NOT_PRESENT while
// a simulated reader's card is out. IFD_ERROR_INSUFFICIENT_BUFFER
// when the response does not fit *RxLength. *RxLength is 0 on every error.
IFD_ENTRY RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER SendPci, PUCHAR TxBuffer, DWORD TxLength,
                                         PUCHAR RxBuffer, PDWORD RxLength, PSCARD_IO_HEADER RecvPci)
{
    if (RxLength == nullptr)
        return IFD_COMMUNICATION_ERROR;
    const DWORD capacity = *RxLength;
    *RxLength = 0;
    const std::shared_ptr<pcsc::Channel> channel = pcsc::FindChannel(Lun);
    if (!channel)
        return IFD_NO_SUCH_DEVICE;
    pcsc::ShapedCommand command;
    if (TxLength > pcsc::kMaxShortApduLength || !pcsc::ShapeCommand(TxBuffer, TxLength, &command)) {
        pcsc::Log(LogLevel::Error, "%s%d: command of %lu bytes refused: %s", KindText(channel->Device),
                  channel->Device.Number, static_cast<unsigned long>(TxLength),
                  pcsc::RefusalReason(TxBuffer, TxLength));
        return IFD_NOT_SUPPORTED;
    }
    std::lock_guard<std::mutex> hold(channel->Lock);
    if (channel->Lost)
        return IFD_NO_SUCH_DEVICE;
    if (!CardIn(*channel))
        return IFD_ICC_NOT_PRESENT;
    const pcsc::PortAnswer answer = pcsc::Exchange(channel->Slot, command.Bytes, command.Length);
    if (answer.End != pcsc::PortEnd::Answered) {
        pcsc::Log(LogLevel::Error, "%s%d: exchange failed", KindText(channel->Device), channel->Device.Number);
        return FailureCode(answer.End);
    }
    size_t written = 0;
    if (!pcsc::BuildResponse(answer.Data, answer.Length, answer.StatusWord, RxBuffer, capacity, &written))
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    *RxLength = static_cast<DWORD>(written);
    if (RecvPci != nullptr)
        RecvPci->Protocol = SendPci.Protocol;
    return IFD_SUCCESS;
}

// IFD_ICC_PRESENT while the reader answers its identity command, which
// leaves the card alone (the card sits in the reader for good; a simulated
// reader's card can leave: IFD_ICC_NOT_PRESENT while it is out, its ATR
// forgotten);
// IFD_NO_SUCH_DEVICE, the reader gone, when the device is removed or is no
// longer the reader: the slot and its markers are given up, and later checks
// look for the reader again when the devices change or after a back-off
// (lost_reader_search.h); plugged in again, it is present anew, so pcscd
// powers the card up as a new one. IFD_COMMUNICATION_ERROR when
// the command failed otherwise (pcscd asks again).
IFD_ENTRY RESPONSECODE IFDHICCPresence(DWORD Lun)
{
    const std::shared_ptr<pcsc::Channel> channel = pcsc::FindChannel(Lun);
    if (!channel)
        return IFD_NO_SUCH_DEVICE;
    std::lock_guard<std::mutex> hold(channel->Lock);
    if (channel->Device.Kind == pcsc::DeviceKind::Simulated)
        pcsc::ForgetSimulatedTraffic();
    if (channel->Lost) {
        uint64_t fingerprint = 0;
        const bool known = pcsc::DevicesFingerprint(&fingerprint);
        if (!channel->Search.Due(pcsc::MonotonicMs(), known, fingerprint))
            return IFD_NO_SUCH_DEVICE;
        if (!pcsc::ReopenReader(channel->Device.Number, channel->Slot))
            return IFD_NO_SUCH_DEVICE;
        channel->Lost = false;
        pcsc::Log(LogLevel::Info, "%s%d is back", KindText(channel->Device), channel->Device.Number);
    }
    switch (pcsc::CheckReader(channel->Slot)) {
    case pcsc::Presence::Answers:
        // A simulated reader's card can be taken out (sim/card_presence.h);
        // a real reader's card sits in it for good.
        if (!CardIn(*channel)) {
            memset(channel->Atr, 0, sizeof channel->Atr);
            channel->AtrLength = 0;
            return IFD_ICC_NOT_PRESENT;
        }
        return IFD_ICC_PRESENT;
    case pcsc::Presence::Gone:
        pcsc::Log(LogLevel::Error, "%s%d is gone", KindText(channel->Device), channel->Device.Number);
        pcsc::CloseReader(channel->Slot);
        channel->Lost = true;
        channel->Search.Start(pcsc::MonotonicMs());
        memset(channel->Atr, 0, sizeof channel->Atr);
        channel->AtrLength = 0;
        return IFD_NO_SUCH_DEVICE;
    default:
        pcsc::Log(LogLevel::Error, "%s%d does not answer", KindText(channel->Device), channel->Device.Number);
        return IFD_COMMUNICATION_ERROR;
    }
}

// The reader has no features of its own: CM_IOCTL_GET_FEATURE_REQUEST
// answers an empty list, every other code is IFD_ERROR_NOT_SUPPORTED with
// nothing returned.
IFD_ENTRY RESPONSECODE IFDHControl(DWORD Lun, DWORD dwControlCode, PUCHAR, DWORD, PUCHAR, DWORD,
                                   LPDWORD pdwBytesReturned)
{
    if (pdwBytesReturned != nullptr)
        *pdwBytesReturned = 0;
    if (!pcsc::FindChannel(Lun))
        return IFD_NO_SUCH_DEVICE;
    if (dwControlCode == CM_IOCTL_GET_FEATURE_REQUEST)
        return IFD_SUCCESS;
    pcsc::Log(LogLevel::Info, "control code 0x%lX not supported", static_cast<unsigned long>(dwControlCode));
    return IFD_ERROR_NOT_SUPPORTED;
}
