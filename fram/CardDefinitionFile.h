// Reader of the card definition file: per card model, the card information block, the function
// records and the data parameters that go into a card's FRAM. Reads the file afresh every time
// and never fails: anything missing reads as empty text, zero bytes or 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The card definition file's name; it is looked for in the current directory.
inline constexpr const char* kCardDefinitionFileName = "FRAMWRITER.INI";

class CCardDefinitionFile {
public:
    static constexpr std::size_t kCardInformationSize = 72;
    static constexpr std::size_t kCardFunctionSize = 32;
    // A 255-character value holds at most 128 bytes ("1," 127 times and "1").
    static constexpr std::size_t kMaxDataBytes = 128;

    using CardInformation = std::array<std::uint8_t, kCardInformationSize>;
    using CardFunction = std::array<std::uint8_t, kCardFunctionSize>;
    struct DataParameter {
        int offset = 0;
        std::vector<std::uint8_t> bytes;
    };

    // The file is looked up in the current directory as it is now.
    explicit CCardDefinitionFile(const std::string& fileName);
    virtual ~CCardDefinitionFile();

    const std::string& Path() const { return path; }

    // The AllCards list of the Config section, trimmed; false when it is empty or missing.
    bool GetAllCards(std::string& cards) const;
    CardInformation GetCardInformation(const std::string& card) const;
    int GetNumberOfFunctions(const std::string& card) const;
    CardFunction GetCardFunction(const std::string& card, int index) const;
    int GetTotalDataParameter(const std::string& card) const;
    // Parameter k counts from 1.
    DataParameter GetDataParameter(const std::string& card, int k) const;

private:
    enum class FieldKind { Byte = 0, ByteCode = 1, Int16 = 2, UInt16 = 3, Text = 4 };
    struct FieldDescriptor {
        FieldKind kind;
        int count;
    };
    static const FieldDescriptor kInformationFields[11];
    static const FieldDescriptor kFunctionFields[22];

    // Fills `out` from the comma-separated items of `value`, one descriptor entry after another.
    static void ParseFields(const FieldDescriptor* table, std::size_t entries, std::string_view value,
                            std::uint8_t* out);
    // The trimmed text up to the next comma; `position` moves past that comma.
    static std::string NextItem(std::string_view value, std::size_t& position);
    static std::uint16_t ParseNumber(std::string item, FieldKind kind);
    static void ParseText(const std::string& item, std::uint8_t* field, int width);
    static std::vector<std::uint8_t> ParseByteList(const std::string& value);

    std::string ReadString(const std::string& section, const std::string& key) const;

    std::string path;
};
