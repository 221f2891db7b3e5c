// What an operation of the command-line engines (FRAM writer, information reader) comes to under
// one injected fault, worked out from what the simulator does with each command line and from
// the engines' prescribed steps, written here again on purpose: the soak must not take the
// engines' word for what they should do.
//
// A dropped connection makes the fate of a plain write uncertain (it may still go out before
// the drop is noticed), so the model runs once for every way those writes can go and the soak
// accepts any of the results.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class ErrorKind { None, Timeout, Lost, CheckError };

struct LineFault {
    enum class Kind { None, SilentAfter, CloseAfter, Answer, Delay };
    Kind kind = Kind::None;
    long lines = 0;       // SilentAfter, CloseAfter: N
    std::string query;    // Answer: the header it answers
    std::string reply;    // Answer: the text
    int delayMs = 0;      // Delay

    std::vector<std::string> SimulatorArguments() const;
    std::string Describe() const;
};

// What the simulated instrument holds, as far as the operations can see it.
struct ModelInstrument {
    bool scpi = true;
    std::array<std::uint8_t, 24> informationBlock{};  // flash FFFFE0h-FFFFF7h
    std::array<std::string, 5> cardInSlot;             // whose record each slot's FRAM holds
};

// The observable result of one engine call.
struct CallResult {
    std::string value;  // "1"/"0" for a boolean call, the text for a readout
    bool errorFlag = false;
    ErrorKind lastError = ErrorKind::None;

    bool operator<(const CallResult& other) const;
    bool operator==(const CallResult& other) const;
};

struct ModelOutcome {
    std::vector<CallResult> calls;
    std::vector<int> pausesMs;
    int waitedMs = 0;    // timeouts and delays the model's exchanges add up to
    int exchanges = 0;
};

class CModelLink;

// The calls of one operation, written against the model's link.
class CModelSession {
public:
    explicit CModelSession(CModelLink& link) : link(link) {}

    bool EnsureOpen();
    bool Query(const std::string& line, std::string& reply);
    bool Write(const std::string& line, const std::function<void(ModelInstrument&)>& effect = {});
    bool SetSystemModeScpi();
    bool ResetInstrument();

    bool WriteFram(const std::string& card, int slot, bool clearCounter, int parameters);
    bool VerifyFram(const std::string& card, int slot);
    bool ReadFram(const std::string& card, int slot, bool part);
    std::string ReadFileName();
    std::string ReadTime(int firstDigit);

    CallResult Result(const std::string& value) const { return {value, errorFlag, lastError}; }
    const std::vector<int>& Pauses() const { return pauses; }

private:
    bool Fail(ErrorKind kind);
    bool Prelude();
    bool ReadRecordBlock(const std::string& line, const std::string& card, int slot, bool compare);
    bool PeekBytes(char row, int firstDigit, int count, std::uint8_t* bytes);

    CModelLink& link;
    bool open = false;
    bool errorFlag = false;
    ErrorKind lastError = ErrorKind::None;
    std::vector<int> pauses;
};

// An operation: the calls it makes on a fresh session, each giving one CallResult.
using ModelScript = std::function<std::vector<CallResult>(CModelSession&)>;

// Every outcome the operation can have under the fault (one entry per way the uncertain writes
// can go; duplicates removed).
std::vector<ModelOutcome> PredictOutcomes(const LineFault& fault, const ModelInstrument& instrument,
                                          int timeoutMs, const ModelScript& script);

// The reply a peek gets read as a byte, the way the C library's atoi reads a number.
std::uint8_t PeekReplyByte(const std::string& reply);
// The C library's ctime text of a time (without its line feed); empty before 1970.
std::string CtimeOf(std::int32_t seconds);
