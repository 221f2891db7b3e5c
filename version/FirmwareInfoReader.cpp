/*
 * Reads the firmware information block from the instrument one byte per diagnostic peek query and
 * turns it into text. Each public read goes through PeekBytes, which opens the session, switches
 * to SCPI mode, turns diagnostics on, sends one query per byte and then turns diagnostics off.
 * ReadFileName stops at the first zero byte, while ReadTime joins four bytes into seconds and
 * formats them with CtimeText.
 */
#include "FirmwareInfoReader.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

constexpr int kNameLength = 16;
constexpr int kTimeLength = 4;
constexpr int kModifyTimeDigit = 0;
constexpr int kDownloadTimeDigit = 4;

// The reply as a decimal integer the way atoi reads it; only its low eight bits matter.
std::uint8_t PeekedByte(const std::string& reply)
{
    std::size_t i = 0;
    while (i < reply.size() && std::isspace(static_cast<unsigned char>(reply[i])))
        ++i;
    const bool negative = i < reply.size() && reply[i] == '-';
    if (i < reply.size() && (reply[i] == '-' || reply[i] == '+'))
        ++i;
    unsigned value = 0;
    for (; i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i])); ++i)
        value = (value * 10 + static_cast<unsigned>(reply[i] - '0')) & 0xFF;
    // A minus sign negates modulo 256, so "-1" gives 0x100 - 1 = 255.
    return static_cast<std::uint8_t>(negative ? 0x100 - value : value);
}

}  // namespace

std::string CtimeText(std::int32_t seconds)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (seconds < 0)
        return {};
    const std::time_t time = seconds;
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return {};
    // Spelled out rather than strftime'd, so a user's locale cannot change the names.
    char text[64];
    // The day uses width 3, which gives the space-padded day of ctime text.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday],
                  kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return text;
}

CFirmwareInfoReader::CFirmwareInfoReader(std::string resource)
    : CInstrumentSession(std::move(resource))
{
}

CFirmwareInfoReader::~CFirmwareInfoReader() = default;

bool CFirmwareInfoReader::PeekBytes(char row, int firstDigit, int count, std::uint8_t* bytes)
{
    if (!EnsureOpen() || !SetSystemMode("SCPI") || !Write("DIAG:INT ON"))
        return false;
    // A failed peek leaves the previous reply in place, so its byte repeats the one before.
    std::string reply;
    for (int i = 0; i < count; ++i) {
        char command[32];
        // The last hex digit wraps modulo 16, so row 'F', first digit 4 and i = 2 give #H0FFFFF6.
        std::snprintf(command, sizeof command, "DIAG:INT:PEEK? #H0FFFF%c%1X", row, (firstDigit + i) & 0xF);
        Query(command, reply);
        bytes[i] = PeekedByte(reply);
    }
    // The result of turning diagnostics off is not checked; success means only that the opening
    // steps worked.
    Write("DIAG:INT OFF");
    return true;
}

std::string CFirmwareInfoReader::ReadFileName()
{
    std::array<std::uint8_t, kNameLength> name{};
    if (!PeekBytes('E', 0, kNameLength, name.data()))
        return {};
    std::string text;
    for (const std::uint8_t byte : name) {
        // With no zero byte, all sixteen bytes become the name.
        if (byte == 0)
            break;
        text += static_cast<char>(byte);
    }
    return text;
}

std::string CFirmwareInfoReader::ReadTime(int firstDigit)
{
    std::array<std::uint8_t, kTimeLength> bytes{};
    if (!PeekBytes('F', firstDigit, kTimeLength, bytes.data()))
        return {};
    // The bytes are little-endian, so 01 00 00 00 gives 1. The top byte is cast first so that
    // shifting it by 24 does not go into int's sign bit.
    const std::uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    // Values above 0x7FFFFFFF turn negative here and give empty text.
    return CtimeText(static_cast<std::int32_t>(value));
}

std::string CFirmwareInfoReader::ReadModifyTime()
{
    return ReadTime(kModifyTimeDigit);
}

std::string CFirmwareInfoReader::ReadDownloadTime()
{
    return ReadTime(kDownloadTimeDigit);
}
