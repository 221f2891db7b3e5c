// Download records as the program puts them on the wire, for the simulator's tests.
#pragma once

#include <cstdint>
#include <string>

// Length, 16-bit address, type, data, checksum.
inline std::string Record(std::uint8_t type, std::uint16_t address, const std::string& data = "")
{
    std::string record{static_cast<char>(data.size()), static_cast<char>(address >> 8),
                       static_cast<char>(address & 0xFF), static_cast<char>(type)};
    record += data;
    std::uint8_t sum = 0;
    for (char c : record)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    record.push_back(static_cast<char>(-sum));
    return record;
}

inline std::string PageRecord(unsigned page)
{
    return Record(0x04, 0, {static_cast<char>(page >> 8), static_cast<char>(page & 0xFF)});
}

inline std::string DataRecord(std::uint16_t address, const std::string& data)
{
    return Record(0x00, address, data);
}

inline std::string EndOfPage()
{
    return Record(0x01, 0);
}

inline std::string EndOfDownload()
{
    return Record(0x0F, 0);
}

// The page-file line a record comes from, in upper case.
inline std::string RecordLine(const std::string& record)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string line = ":";
    for (unsigned char c : record) {
        line.push_back(digits[c >> 4]);
        line.push_back(digits[c & 0x0F]);
    }
    return line;
}

inline std::string Reply(std::uint8_t code)
{
    return std::string{'E', static_cast<char>(code)};
}

const std::string loaderStart("\x63\x05\x0B\x90\x00\x0A\xFF\xE0\x00\x0A\x6D", 11);
