/*
 * Runs one command line against the instrument. Execute trims the line, matches its first word
 * against the fixed command table ignoring case, splits the rest at commas and checks the argument
 * count before calling the handler through a member pointer. Handlers read and change the shared
 * CInstrument: mode, diagnostic state, state registers, flash and FRAM. Every fault queues an
 * instrument error through Fail or FramRange and answers nothing, so a caller only ever sees a
 * reply string or no reply. Integer is the one number parser used by every handler.
 */
#include "CommandInterpreter.h"

#include "SameText.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* ModeName(SystemMode mode)
{
    return mode == SystemMode::Scpi ? "SCPI" : "QL2200A";
}

}  // namespace

// Headers are matched whole, so "SYSMODE?" and "SYSMODE" are separate entries, and the argument
// count must be met exactly.
const CCommandInterpreter::Command CCommandInterpreter::commands[] = {
    {"SYSMODE?", 0, &CCommandInterpreter::ModeQuery},
    {"SYSMODE", 1, &CCommandInterpreter::SetMode},
    {"DIAG:INT", 1, &CCommandInterpreter::Diagnostic},
    {"DIAG:INT:POKE", 2, &CCommandInterpreter::Poke},
    {"DIAG:INT:PEEK?", 1, &CCommandInterpreter::Peek},
    {"DIAG:INT:WRFRAM", 3, &CCommandInterpreter::WriteFram},
    {"DIAG:INT:RDFRAM?", 3, &CCommandInterpreter::ReadFram},
    {"SYSTEM:ERROR?", 0, &CCommandInterpreter::ErrorQuery},
    {"*SAV", 1, &CCommandInterpreter::SaveScpi},
    {"*RCL", 1, &CCommandInterpreter::RecallScpi},
    {"STORE", 1, &CCommandInterpreter::SaveLegacy},
    {"RECALL", 1, &CCommandInterpreter::RecallLegacy},
};

// Only space, tab, CR and LF count as blanks here.
std::string_view CCommandInterpreter::Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view CCommandInterpreter::Header(std::string_view text)
{
    text = Trimmed(text);
    // The header ends at the first blank, so "DIAG:INT:POKE 0,1" gives "DIAG:INT:POKE"; a comma
    // without a blank stays part of the header.
    return text.substr(0, std::find_if(text.begin(), text.end(), IsBlank) - text.begin());
}

std::optional<std::string> CCommandInterpreter::Execute(const CommandLine& line)
{
    // The reader marks a line that outgrew its limit; such a line is refused before it is parsed
    // at all.
    if (line.tooLong)
        return Fail(-223, "Too much data");
    const std::string_view text = Trimmed(line.text);
    const std::string_view header = Header(text);
    const Command* command = std::find_if(std::begin(commands), std::end(commands),
                                          [&](const Command& c) { return SameText(header, c.header); });
    if (command == std::end(commands))
        return Fail(-113, "Undefined header");

    Call call;
    call.line = &line;
    // Splitting example: "2, #H10 ,x" gives "2", "#H10" and "x"; "1,,2" gives an empty middle
    // argument, which is refused below.
    std::string_view rest = Trimmed(text.substr(header.size()));
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        call.arguments.push_back(Trimmed(rest.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
        // Without this, a trailing comma such as "1," would end the loop with no empty last
        // argument, and the line would look complete.
        if (rest.empty())
            call.arguments.emplace_back();
    }
    // Missing or empty arguments are checked before surplus ones: for POKE, "0" and "0,,1,2" both
    // give -109, and only "0,1,2" gives -108.
    const int given = static_cast<int>(call.arguments.size());
    if (given < command->arguments || std::any_of(call.arguments.begin(), call.arguments.end(),
                                                  [](std::string_view a) { return a.empty(); }))
        return Fail(-109, "Missing parameter");
    if (given > command->arguments)
        return Fail(-108, "Parameter not allowed");
    return (this->*command->handler)(call);
}

std::optional<std::string> CCommandInterpreter::Fail(int code, const char* text)
{
    instrument.QueueError(code, text);
    return std::nullopt;
}

// Accepts an optional sign in decimal, or "#H", "#Q" or "#B" (any case) for hexadecimal, octal or
// binary, with no sign. Example: "#H1F" gives 31, "-12" gives -12, and "#B102" fails at the '2'.
bool CCommandInterpreter::Integer(std::string_view text, long long& value)
{
    int base = 10;
    // A bare "#H" is too short to be a prefix; it is then read as decimal and fails at the '#'.
    if (text.size() > 2 && text[0] == '#') {
        const char prefix = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
        base = prefix == 'H' ? 16 : prefix == 'Q' ? 8 : prefix == 'B' ? 2 : 0;
        if (base == 0)
            return false;
        text.remove_prefix(2);
    }
    bool negative = false;
    if (base == 10 && !text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // At most 15 digits keeps the value inside long long in every base: 15 hexadecimal digits are
    // 60 bits, 15 decimal digits stay below 10^15.
    if (text.empty() || text.size() > 15)
        return false;
    value = 0;
    for (char c : text) {
        // Characters that are not hexadecimal digits map to `base` itself, so the check below
        // refuses them together with letters too large for the base.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c))
                              ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                              : base;
        if (digit >= base)
            return false;
        value = value * base + digit;
    }
    if (negative)
        value = -value;
    return true;
}

std::optional<std::string> CCommandInterpreter::ModeQuery(const Call&)
{
    return ModeName(instrument.mode);
}

std::optional<std::string> CCommandInterpreter::SetMode(const Call& call)
{
    const std::string_view name = call.arguments[0];
    if (SameText(name, "SCPI"))
        instrument.mode = SystemMode::Scpi;
    else if (SameText(name, "QL2200A"))
        instrument.mode = SystemMode::Ql2200a;
    else
        return Fail(-224, "Illegal parameter value");
    // A mode change marks the instrument dirty; a diagnostic change in Diagnostic does not.
    instrument.dirty = true;
    return std::nullopt;
}

std::optional<std::string> CCommandInterpreter::Diagnostic(const Call& call)
{
    const std::string_view state = call.arguments[0];
    if (SameText(state, "ON") || state == "1")
        instrument.diagnostic = true;
    else if (SameText(state, "OFF") || state == "0")
        instrument.diagnostic = false;
    else
        return Fail(-224, "Illegal parameter value");
    return std::nullopt;
}

std::optional<std::string> CCommandInterpreter::Poke(const Call& call)
{
    long long address = 0;
    long long value = 0;
    if (!Integer(call.arguments[0], address) || !Integer(call.arguments[1], value))
        return Fail(-104, "Data type error");
    // Only the reset poke is served; the memory behind other addresses is not simulated.
    if (address != 0 || value != 1)
        return Fail(-224, "Illegal parameter value");
    instrument.Reset();
    return std::nullopt;
}

std::optional<std::string> CCommandInterpreter::Peek(const Call& call)
{
    long long address = 0;
    if (!Integer(call.arguments[0], address))
        return Fail(-104, "Data type error");
    // Peek only reads addresses 0 to 0xFFFFFF and answers the value read, in decimal.
    if (address < 0 || address > 0xFFFFFF)
        return Fail(-222, "Data out of range");
    return std::to_string(instrument.flash.Read(static_cast<std::uint32_t>(address)));
}

std::optional<std::string> CCommandInterpreter::ErrorQuery(const Call&)
{
    return instrument.TakeError();
}

std::optional<std::string> CCommandInterpreter::SaveRegister(const Call& call, SystemMode needed)
{
    // A register command from the other mode is answered as if its header were unknown: in QL2200A
    // mode "*SAV 1" gives -113.
    if (instrument.mode != needed)
        return Fail(-113, "Undefined header");
    long long number = 0;
    if (!Integer(call.arguments[0], number))
        return Fail(-104, "Data type error");
    // Register numbers are 1-based, so register n is stored at index n-1.
    if (number < 1 || number > CInstrument::registerCount)
        return Fail(-222, "Data out of range");
    // A register keeps only the diagnostic state, plus the flag that it was saved.
    instrument.registers[number - 1] = StateRegister{true, instrument.diagnostic};
    instrument.dirty = true;
    return std::nullopt;
}

std::optional<std::string> CCommandInterpreter::RecallRegister(const Call& call, SystemMode needed)
{
    if (instrument.mode != needed)
        return Fail(-113, "Undefined header");
    long long number = 0;
    if (!Integer(call.arguments[0], number))
        return Fail(-104, "Data type error");
    if (number < 1 || number > CInstrument::registerCount)
        return Fail(-222, "Data out of range");
    const StateRegister& saved = instrument.registers[number - 1];
    // Recalling a register that was never saved is a settings conflict, not a range error.
    if (!saved.saved)
        return Fail(-221, "Settings conflict;register empty");
    instrument.diagnostic = saved.diagnostic;
    return std::nullopt;
}

std::optional<std::string> CCommandInterpreter::SaveScpi(const Call& call)
{
    return SaveRegister(call, SystemMode::Scpi);
}

std::optional<std::string> CCommandInterpreter::RecallScpi(const Call& call)
{
    return RecallRegister(call, SystemMode::Scpi);
}

std::optional<std::string> CCommandInterpreter::SaveLegacy(const Call& call)
{
    return SaveRegister(call, SystemMode::Ql2200a);
}

std::optional<std::string> CCommandInterpreter::RecallLegacy(const Call& call)
{
    return RecallRegister(call, SystemMode::Ql2200a);
}

// Checks run in a fixed order: diagnostic state, then slot, then the byte range. Errors are queued
// here because the result is a bool, so callers simply answer nothing.
bool CCommandInterpreter::FramRange(long long slot, long long offset, long long length,
                                    CInstrument::Fram*& fram)
{
    if (!instrument.diagnostic) {
        instrument.QueueError(-221, "Settings conflict;diagnostic state off");
        return false;
    }
    if (slot < 1 || slot > CInstrument::slotCount) {
        instrument.QueueError(-222, "Data out of range;slot");
        return false;
    }
    const auto size = static_cast<long long>(CInstrument::framSize);
    // Testing offset against size first keeps size - offset from going negative; an offset equal
    // to the FRAM size with length 0 is accepted.
    if (offset < 0 || length < 0 || offset > size || length > size - offset) {
        instrument.QueueError(-222, "Data out of range;FRAM address");
        return false;
    }
    fram = &instrument.fram[static_cast<std::size_t>(slot - 1)];
    return true;
}

std::optional<std::string> CCommandInterpreter::WriteFram(const Call& call)
{
    long long slot = 0;
    long long offset = 0;
    if (!Integer(call.arguments[0], slot) || !Integer(call.arguments[1], offset))
        return Fail(-104, "Data type error");
    // The third argument is one block and the line ends with it.
    const CommandLine& line = *call.line;
    const std::string_view header = call.arguments[2];
    // The argument text is the block header: '#', one digit n, then n digits, so "#15" passes with
    // n = 1; the bytes written are the ones the reader collected in the block.
    if (line.blocks.size() != 1 || header.size() < 2 || header[0] != '#' ||
        header.size() != 2u + static_cast<std::size_t>(header[1] - '0') ||
        !Trimmed(std::string_view(line.text).substr(line.blocks[0].at)).empty())
        return Fail(-161, "Invalid block data");
    const std::string& data = line.blocks[0].data;
    CInstrument::Fram* fram = nullptr;
    // FramRange has already queued the error, so no reply follows.
    if (!FramRange(slot, offset, static_cast<long long>(data.size()), fram))
        return std::nullopt;
    std::copy(data.begin(), data.end(), fram->begin() + offset);
    instrument.dirty = true;
    return std::nullopt;
}

std::optional<std::string> CCommandInterpreter::ReadFram(const Call& call)
{
    long long slot = 0;
    long long offset = 0;
    long long length = 0;
    if (!Integer(call.arguments[0], slot) || !Integer(call.arguments[1], offset) ||
        !Integer(call.arguments[2], length))
        return Fail(-104, "Data type error");
    CInstrument::Fram* fram = nullptr;
    if (!FramRange(slot, offset, length, fram))
        return std::nullopt;
    // The reply is a definite-length block: for 12 bytes, "#212" then the 12 bytes; for 0 bytes,
    // "#10".
    const std::string count = std::to_string(length);
    std::string reply = "#" + std::to_string(count.size()) + count;
    reply.append(fram->begin() + offset, fram->begin() + offset + length);
    return reply;
}
