/*
 * Reads card entries from a profile file through profile::ReadString and profile::ReadInt, and
 * packs them into fixed byte layouts. Two descriptor tables drive ParseFields: each entry gives a
 * kind and a count. Text takes a fixed width, Int16 and UInt16 take two bytes with the low byte
 * first, and the other kinds take one byte. Each field element consumes one comma-separated item.
 * Items that are missing read as empty, so the bytes they would fill stay zero.
 */
#include "CardDefinitionFile.h"

#include "PrivateProfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Bytes laid out: 16 + 2 + 1 + 1 + 4 + 4 + 11 + 33 = 72, exactly kCardInformationSize.
const CCardDefinitionFile::FieldDescriptor CCardDefinitionFile::kInformationFields[11] = {
    {FieldKind::Text, 16},    {FieldKind::Int16, 1},    {FieldKind::Byte, 1},     {FieldKind::Byte, 1},
    {FieldKind::ByteCode, 1}, {FieldKind::ByteCode, 1}, {FieldKind::ByteCode, 1}, {FieldKind::ByteCode, 1},
    {FieldKind::ByteCode, 4}, {FieldKind::Text, 11},    {FieldKind::Text, 33},
};

// Bytes laid out: ten single bytes, 8, three more, 1, 2, 2, 1, 1 and three more, which makes 31.
// The last of the 32 bytes of a CardFunction stays zero from its value initialisation.
const CCardDefinitionFile::FieldDescriptor CCardDefinitionFile::kFunctionFields[22] = {
    {FieldKind::Byte, 1},     {FieldKind::ByteCode, 1}, {FieldKind::Byte, 1},     {FieldKind::Byte, 1},
    {FieldKind::Byte, 1},     {FieldKind::Byte, 1},     {FieldKind::Byte, 1},     {FieldKind::Byte, 1},
    {FieldKind::Byte, 1},     {FieldKind::Byte, 1},     {FieldKind::Byte, 8},     {FieldKind::Byte, 1},
    {FieldKind::Byte, 1},     {FieldKind::Byte, 1},     {FieldKind::ByteCode, 1}, {FieldKind::UInt16, 1},
    {FieldKind::UInt16, 1},   {FieldKind::ByteCode, 1}, {FieldKind::ByteCode, 1}, {FieldKind::Byte, 1},
    {FieldKind::Byte, 1},     {FieldKind::Byte, 1},
};

CCardDefinitionFile::CCardDefinitionFile(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    // The path is fixed here. If the current directory cannot be read, "." stands in for it.
    path = (error ? std::string(".") : directory.string()) + "/" + fileName;
}

CCardDefinitionFile::~CCardDefinitionFile() = default;

std::string CCardDefinitionFile::ReadString(const std::string& section, const std::string& key) const
{
    return profile::ReadString(path, section, key);
}

bool CCardDefinitionFile::GetAllCards(std::string& cards) const
{
    // Trim strips only spaces and tabs.
    cards = Trim(ReadString("Config", "AllCards"));
    return !cards.empty();
}

CCardDefinitionFile::CardInformation CCardDefinitionFile::GetCardInformation(const std::string& card) const
{
    CardInformation information{};
    ParseFields(kInformationFields, std::size(kInformationFields),
                Trim(ReadString(card, "CardInformation")), information.data());
    return information;
}

int CCardDefinitionFile::GetNumberOfFunctions(const std::string& card) const
{
    return profile::ReadInt(path, card, "NumberOfFunctions");
}

CCardDefinitionFile::CardFunction CCardDefinitionFile::GetCardFunction(const std::string& card, int index) const
{
    std::string value;
    // Function 0 tries the unnumbered key first and falls back to "CardFunction0". Other indexes
    // use only "CardFunction" followed by the number, for example "CardFunction2".
    if (index == 0)
        value = ReadString(card, "CardFunction");
    if (value.empty())
        value = ReadString(card, "CardFunction" + std::to_string(index));
    CardFunction function{};
    ParseFields(kFunctionFields, std::size(kFunctionFields), Trim(value), function.data());
    return function;
}

int CCardDefinitionFile::GetTotalDataParameter(const std::string& card) const
{
    return profile::ReadInt(path, card, "TotalDataParameter");
}

CCardDefinitionFile::DataParameter CCardDefinitionFile::GetDataParameter(const std::string& card, int k) const
{
    const std::string number = std::to_string(k);
    DataParameter parameter;
    parameter.offset = profile::ReadInt(path, card, "Offset" + number);
    parameter.bytes = ParseByteList(ReadString(card, "Data" + number));
    return parameter;
}

std::string CCardDefinitionFile::NextItem(std::string_view value, std::size_t& position)
{
    // Once the value is used up, every further item is empty, so the remaining numbers read as 0
    // and the remaining text reads as zero bytes.
    if (position >= value.size())
        return {};
    const std::size_t comma = value.find(',', position);
    const std::size_t end = comma == std::string_view::npos ? value.size() : comma;
    const std::string item(Trim(value.substr(position, end - position)));
    position = comma == std::string_view::npos ? value.size() : comma + 1;
    return item;
}

void CCardDefinitionFile::ParseFields(const FieldDescriptor* table, std::size_t entries, std::string_view value,
                                      std::uint8_t* out)
{
    // Only an opening brace is dropped. A closing brace stays on the last item, where ParseNumber
    // stops at it, so "5}" reads as 5.
    if (value.starts_with('{'))
        value.remove_prefix(1);
    std::size_t position = 0;
    std::string item = NextItem(value, position);
    for (std::size_t entry = 0; entry < entries; ++entry) {
        const FieldDescriptor& field = table[entry];
        if (field.kind == FieldKind::Text) {
            // A text field takes one item whatever its width, and ParseText zero-fills all `count`
            // bytes.
            ParseText(item, out, field.count);
            out += field.count;
            item = NextItem(value, position);
            continue;
        }
        // ByteCode with count 4 consumes four successive items, one byte each.
        for (int element = 0; element < field.count; ++element) {
            const std::uint16_t number = ParseNumber(item, field.kind);
            *out++ = static_cast<std::uint8_t>(number & 0xFF);
            // Low byte first: "0x1234" as Int16 is stored as 34h then 12h.
            if (field.kind == FieldKind::Int16 || field.kind == FieldKind::UInt16)
                *out++ = static_cast<std::uint8_t>(number >> 8);
            item = NextItem(value, position);
        }
    }
}

std::uint16_t CCardDefinitionFile::ParseNumber(std::string item, FieldKind kind)
{
    // Upper-casing lets "0x" and lower-case hex digits match, because HexDigit knows only 'A'-'F'.
    std::transform(item.begin(), item.end(), item.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool wide = kind == FieldKind::Int16 || kind == FieldKind::UInt16;
    const unsigned mask = wide ? 0xFFFF : 0xFF;
    unsigned value = 0;
    bool negative = false;
    std::size_t i = 0;
    if (item.starts_with("0X")) {
        for (i = 2; i < item.size() && HexDigit(item[i]) >= 0; ++i)
            value = (value * 16 + static_cast<unsigned>(HexDigit(item[i]))) & mask;
    } else {
        if (item.starts_with('-')) {
            negative = true;
            i = 1;
        }
        // Digits stop at the first non-digit, so an empty or non-numeric item reads as 0.
        for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i)
            value = (value * 10 + static_cast<unsigned>(item[i] - '0')) & mask;
    }
    // Two's complement within the field width: "-1" gives FFh as a Byte and FFFFh as an Int16.
    // UInt16 ignores the sign, so "-1" there gives 1. A minus sign after "0x" is never seen here.
    if (negative && kind != FieldKind::UInt16)
        value = (0u - value) & mask;
    return static_cast<std::uint16_t>(value);
}

void CCardDefinitionFile::ParseText(const std::string& item, std::uint8_t* field, int width)
{
    std::memset(field, 0, static_cast<std::size_t>(width));
    // An item of two characters or fewer, such as an empty item or `""`, leaves the field all
    // zeros.
    if (item.size() <= 2)
        return;
    // The first and last characters are taken as the enclosing quotation marks.
    const std::string_view text = std::string_view(item).substr(1, item.size() - 2);
    // Copying stops at an inner quotation mark, at the text's end, or at width - 1, so at least
    // one zero byte ends the field. A width of 16 takes at most 15 characters.
    const std::size_t length = std::min({text.find('"'), text.size(), static_cast<std::size_t>(width - 1)});
    std::memcpy(field, text.data(), length);
}

std::vector<std::uint8_t> CCardDefinitionFile::ParseByteList(const std::string& value)
{
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    // The list is cut after kMaxDataBytes values.
    while (position < value.size() && bytes.size() < kMaxDataBytes) {
        const std::size_t comma = std::min(value.find(',', position), value.size());
        std::string piece = value.substr(position, comma - position);
        // After the last piece, position passes the end and the loop stops.
        position = comma + 1;
        const std::size_t start = piece.find_first_not_of(" \t");
        // Blank pieces are skipped rather than read as 0, so "1,,2" gives two bytes.
        if (start == std::string::npos)
            continue;
        // Base 0 reads "0x10" as 16, "010" as 8 and other text as decimal. Only the low byte is
        // kept: "-1" gives FFh and "300" gives 2Ch.
        const long number = std::strtol(piece.c_str() + start, nullptr, 0);
        bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned long>(number) & 0xFF));
    }
    return bytes;
}
