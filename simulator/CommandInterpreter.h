// Runs the instrument's command lines against its state.
#pragma once

#include "Instrument.h"
#include "StreamReader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CCommandInterpreter {
public:
    explicit CCommandInterpreter(CInstrument& instrument) : instrument(instrument) {}

    // The reply without its line feed, or nothing for a command that answers nothing.
    // Faults in the command queue an instrument error and do nothing else.
    std::optional<std::string> Execute(const CommandLine& line);

    // The line without the blanks around it, and its first word.
    static std::string_view Trimmed(std::string_view text);
    static std::string_view Header(std::string_view text);

private:
    struct Call {
        std::vector<std::string_view> arguments;  // comma-separated, blanks around each removed
        const CommandLine* line = nullptr;
    };
    using Handler = std::optional<std::string> (CCommandInterpreter::*)(const Call&);
    struct Command {
        const char* header;  // upper case
        int arguments;
        Handler handler;
    };
    static const Command commands[];

    std::optional<std::string> ModeQuery(const Call& call);
    std::optional<std::string> SetMode(const Call& call);
    std::optional<std::string> Diagnostic(const Call& call);
    std::optional<std::string> Poke(const Call& call);
    std::optional<std::string> Peek(const Call& call);
    std::optional<std::string> ErrorQuery(const Call& call);
    std::optional<std::string> SaveScpi(const Call& call);
    std::optional<std::string> RecallScpi(const Call& call);
    std::optional<std::string> SaveLegacy(const Call& call);
    std::optional<std::string> RecallLegacy(const Call& call);
    std::optional<std::string> WriteFram(const Call& call);
    std::optional<std::string> ReadFram(const Call& call);

    std::optional<std::string> SaveRegister(const Call& call, SystemMode needed);
    std::optional<std::string> RecallRegister(const Call& call, SystemMode needed);
    // Queues the error and answers nothing.
    std::optional<std::string> Fail(int code, const char* text);
    // Checks shared by the FRAM commands; on success `fram` points at the slot's bytes.
    bool FramRange(long long slot, long long offset, long long length, CInstrument::Fram*& fram);
    bool Integer(std::string_view text, long long& value);

    CInstrument& instrument;
};
