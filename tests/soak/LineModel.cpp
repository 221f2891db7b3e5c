/*
 * Works out what an engine operation must come to under one injected line fault, without running
 * the engines. CModelLink numbers every command line sent and uses the fault to decide whether
 * that line is answered, times out, is lost, or gets the fault's own reply. It keeps its own copy
 * of the instrument, which writes change. CModelSession replays the engines' steps on one link,
 * keeping a sticky error flag, the last error and the requested pauses. PredictOutcomes reruns a
 * script once for each way the uncertain writes after a drop can go and keeps the distinct
 * results.
 */
#include "LineModel.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <tuple>

namespace {

// Caps the branches at 2^10 = 1024 runs. A dropped write beyond the tenth uncertain one is always
// counted as sent.
constexpr int kMostBranchBits = 10;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Takes the text before the first space, upper-cased, or the whole line when it has no space;
// "diag:int:peek? #H0FFFFE0" gives "DIAG:INT:PEEK?".
std::string HeaderOf(const std::string& line)
{
    return Upper(line.substr(0, line.find(' ')));
}

}  // namespace

std::vector<std::string> LineFault::SimulatorArguments() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::SilentAfter:
        return {"--silent-after", std::to_string(lines)};
    case Kind::CloseAfter:
        return {"--close-after", std::to_string(lines)};
    case Kind::Answer:
        return {"--answer", query + "=" + reply};
    case Kind::Delay:
        return {"--delay", std::to_string(delayMs)};
    }
    return {};
}

// Joins the flags with single spaces, so the None fault, which has no flags, reads "no fault".
std::string LineFault::Describe() const
{
    std::string text;
    for (const std::string& argument : SimulatorArguments())
        text += (text.empty() ? "" : " ") + argument;
    return text.empty() ? "no fault" : text;
}

bool CallResult::operator<(const CallResult& other) const
{
    // Orders by value first, then by error flag, then by last error, through std::tie's
    // lexicographic comparison.
    return std::tie(value, errorFlag, lastError) < std::tie(other.value, other.errorFlag, other.lastError);
}

bool CallResult::operator==(const CallResult& other) const
{
    return value == other.value && errorFlag == other.errorFlag && lastError == other.lastError;
}

// The connection to the simulator as the model sees it: which command lines run, which get an
// answer, and what the answer is.
class CModelLink {
public:
    enum class Outcome { Ok, Timeout, Lost };

    // The fault is held by reference and must outlive the link; the instrument is a member copy,
    // so writes change only this link's view.
    CModelLink(const LineFault& fault, const ModelInstrument& instrument, int timeoutMs, unsigned branchBits)
        : fault(fault), instrument(instrument), timeoutMs(timeoutMs), branchBits(branchBits)
    {
    }

    // The reply is set only when the exchange is answered, otherwise it is left as it was. The
    // fault's reply replaces the model's answer only for the overridden header.
    Outcome Query(const std::string& line, std::string& reply)
    {
        const Outcome outcome = Exchange(line);
        if (outcome == Outcome::Ok)
            reply = Overridden(line) ? fault.reply : Answer(line);
        return outcome;
    }

    // A query whose answer, a block, is read raw by its length: an answer that is not the block
    // (the fault's text) leaves the read waiting for the rest.
    Outcome BlockQuery(const std::string& line)
    {
        const Outcome outcome = Exchange(line);
        // An overridden block query counts a full timeout, on top of any delay that Exchange
        // already added.
        if (outcome == Outcome::Ok && Overridden(line)) {
            waitedMs += timeoutMs;
            return Outcome::Timeout;
        }
        return outcome;
    }

    Outcome Write(const std::string& line, const std::function<void(ModelInstrument&)>& effect)
    {
        ++exchanges;
        // Writes and queries share one line count, so a close-after N covers both kinds of line.
        const long number = ++lines;
        if (Dropped(number)) {
            // Past the branches the model tries, a write is taken to go out.
            const bool lost = uncertainWrites < kMostBranchBits && ((branchBits >> uncertainWrites) & 1u) != 0;
            ++uncertainWrites;
            return lost ? Outcome::Lost : Outcome::Ok;
        }
        // A write whose header equals the Answer fault's query leaves the instrument copy
        // unchanged.
        if (effect && !Overridden(line))
            effect(instrument);
        return Outcome::Ok;
    }

    const ModelInstrument& Instrument() const { return instrument; }
    int UncertainWrites() const { return uncertainWrites; }
    int WaitedMs() const { return waitedMs; }
    int Exchanges() const { return exchanges; }

private:
    bool Dropped(long number) const { return fault.kind == LineFault::Kind::CloseAfter && number > fault.lines; }
    bool Muted(long number) const { return fault.kind == LineFault::Kind::SilentAfter && number > fault.lines; }
    bool Overridden(const std::string& line) const
    {
        return fault.kind == LineFault::Kind::Answer && HeaderOf(line) == Upper(fault.query);
    }

    // A drop is checked before silence. Silence costs one full timeout, while a delay adds delayMs
    // to every answered line and still returns Ok.
    Outcome Exchange(const std::string&)
    {
        ++exchanges;
        const long number = ++lines;
        if (Dropped(number))
            return Outcome::Lost;
        if (Muted(number)) {
            waitedMs += timeoutMs;
            return Outcome::Timeout;
        }
        if (fault.kind == LineFault::Kind::Delay)
            waitedMs += fault.delayMs;
        return Outcome::Ok;
    }

    std::string Answer(const std::string& line) const
    {
        const std::string header = HeaderOf(line);
        if (header == "SYSMODE?")
            return instrument.scpi ? "SCPI" : "QL2200A";
        if (header == "DIAG:INT:PEEK?") {
            // Reads the hex address after "#H": "#H0FFFFE5" gives 0xFFFFE5, which is index 5 of
            // the information block. Addresses outside FFFFE0h–FFFFF7h answer 255.
            const unsigned long address = std::stoul(line.substr(line.find("#H") + 2), nullptr, 16);
            const bool inBlock = address >= 0xFFFFE0 && address <= 0xFFFFF7;
            return std::to_string(inBlock ? instrument.informationBlock[address - 0xFFFFE0] : 255);
        }
        // Every other header, SYSTEM:ERROR? among them, gets the no-error answer.
        return "0,\"No error\"";
    }

    const LineFault& fault;
    ModelInstrument instrument;
    int timeoutMs;
    unsigned branchBits;
    long lines = 0;
    // Counts dropped writes; the count indexes the next bit of branchBits and tells
    // PredictOutcomes how many branches exist.
    int uncertainWrites = 0;
    int waitedMs = 0;
    int exchanges = 0;
};

// Sets the sticky flag and always returns false, so a caller can return Fail(...) directly.
bool CModelSession::Fail(ErrorKind kind)
{
    errorFlag = true;
    lastError = kind;
    return false;
}

bool CModelSession::Query(const std::string& line, std::string& reply)
{
    std::string answer;
    // A lost line breaks out of the switch and reaches the final Fail.
    switch (link.Query(line, answer)) {
    case CModelLink::Outcome::Ok:
        reply = answer;
        return true;
    case CModelLink::Outcome::Timeout:
        return Fail(ErrorKind::Timeout);
    case CModelLink::Outcome::Lost:
        break;
    }
    return Fail(ErrorKind::Lost);
}

bool CModelSession::Write(const std::string& line, const std::function<void(ModelInstrument&)>& effect)
{
    // A write the link reports as sent returns true without touching the flag. Any other outcome
    // records Lost.
    return link.Write(line, effect) == CModelLink::Outcome::Ok || Fail(ErrorKind::Lost);
}

bool CModelSession::EnsureOpen()
{
    // The session opens once; later calls send no line.
    if (open)
        return true;
    // A failed mode query is recorded but does not fail the open.
    std::string mode;
    Query("SYSMODE?", mode);
    open = true;
    return true;
}

bool CModelSession::SetSystemModeScpi()
{
    std::string current;
    if (!Query("SYSMODE?", current))
        return false;
    // Compares the first four characters without regard to case, so the reply "scpi" counts as
    // SCPI but "SC" does not. The 5000 ms pause is recorded whatever the write returns.
    if (Upper(current.substr(0, 4)) != "SCPI") {
        Write("SYSMODE SCPI", [](ModelInstrument& i) { i.scpi = true; });
        pauses.push_back(5000);
    }
    return true;
}

bool CModelSession::ResetInstrument()
{
    std::string current;
    if (!Query("SYSMODE?", current))
        return false;
    // This comparison is case-sensitive, so "scpi" takes the else branch, which toggles the mode
    // with two writes and two 3000 ms pauses.
    if (current.substr(0, 4) == "SCPI") {
        Write("DIAG:INT ON");
        Write("DIAG:INT:POKE 0,1");
        pauses.push_back(3000);
    } else {
        Write("SYSMODE SCPI", [](ModelInstrument& i) { i.scpi = true; });
        pauses.push_back(3000);
        Write("SYSMODE QL2200A", [](ModelInstrument& i) { i.scpi = false; });
        pauses.push_back(3000);
    }
    return true;
}

bool CModelSession::Prelude()
{
    // Short-circuits: a failed step sends none of the later lines, which lowers the exchange
    // count.
    return EnsureOpen() && SetSystemModeScpi() && Write("DIAG:INT ON");
}

bool CModelSession::WriteFram(const std::string& card, int slot, bool clearCounter, int parameters)
{
    if (!Prelude())
        return false;
    // Slots are 1-based, indexing cardInSlot at slot - 1.
    if (!Write("Diag:int:wrfram record", [&](ModelInstrument& i) { i.cardInSlot[slot - 1] = card; }))
        return false;
    if (clearCounter && !Write("Diag:int:wrfram counter"))
        return false;
    for (int k = 1; k <= parameters; ++k)
        if (!Write("Diag:int:wrfram parameter"))
            return false;
    std::string ignored;
    return Query("SYSTEM:ERROR?", ignored) && Write("DIAG:INT OFF");
}

bool CModelSession::ReadRecordBlock(const std::string& line, const std::string& card, int slot, bool compare)
{
    switch (link.BlockQuery(line)) {
    case CModelLink::Outcome::Timeout:
        return Fail(ErrorKind::Timeout);
    case CModelLink::Outcome::Lost:
        return Fail(ErrorKind::Lost);
    case CModelLink::Outcome::Ok:
        break;
    }
    // Compares against the link's instrument copy, so a record written earlier in the same session
    // is seen.
    if (compare && link.Instrument().cardInSlot[slot - 1] != card)
        return Fail(ErrorKind::CheckError);
    return true;
}

bool CModelSession::VerifyFram(const std::string& card, int slot)
{
    if (!Prelude() || !ReadRecordBlock("DIAG:INT:RDFRAM? record", card, slot, true))
        return false;
    std::string ignored;
    return Query("SYSTEM:ERROR?", ignored) && Write("DIAG:INT OFF");
}

bool CModelSession::ReadFram(const std::string& card, int slot, bool part)
{
    if (!Prelude())
        return false;
    // The flag is cleared once the read query is out; a failed read sets it again.
    errorFlag = false;
    if (!ReadRecordBlock("DIAG:INT:RDFRAM? part", card, slot, part))
        return false;
    std::string ignored;
    return Query("SYSTEM:ERROR?", ignored) && Write("DIAG:INT OFF");
}

bool CModelSession::PeekBytes(char row, int firstDigit, int count, std::uint8_t* bytes)
{
    if (!Prelude())
        return false;
    // A failed peek leaves the reply before it in place.
    std::string reply;
    for (int i = 0; i < count; ++i) {
        const char digits[] = "0123456789ABCDEF";
        // The digit wraps modulo 16; for example, row 'F' with firstDigit 4 and i = 3 asks for
        // "#H0FFFFF7". A failed query leaves the previous reply, or an empty one that reads as 0.
        Query(std::string("DIAG:INT:PEEK? #H0FFFF") + row + digits[(firstDigit + i) & 0xF], reply);
        bytes[i] = PeekReplyByte(reply);
    }
    Write("DIAG:INT OFF");
    return true;
}

std::string CModelSession::ReadFileName()
{
    std::uint8_t bytes[16] = {};
    // Reads FFFFE0h–FFFFEFh and stops at the first zero byte; a failed prelude gives an empty
    // name.
    if (!PeekBytes('E', 0, 16, bytes))
        return {};
    std::string name;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0)
            break;
        name += static_cast<char>(byte);
    }
    return name;
}

std::string CModelSession::ReadTime(int firstDigit)
{
    std::uint8_t bytes[4] = {};
    if (!PeekBytes('F', firstDigit, 4, bytes))
        return {};
    // Assembles the bytes little-endian, casting the top byte before the 24-bit shift. Read as
    // signed, bytes 00 00 00 80 give a negative value, which CtimeOf turns into empty text.
    const std::uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return CtimeOf(static_cast<std::int32_t>(value));
}

std::vector<ModelOutcome> PredictOutcomes(const LineFault& fault, const ModelInstrument& instrument, int timeoutMs,
                                          const ModelScript& script)
{
    std::vector<ModelOutcome> outcomes;
    unsigned branches = 1;
    for (unsigned bits = 0; bits < branches; ++bits) {
        CModelLink link(fault, instrument, timeoutMs, bits);
        CModelSession session(link);
        ModelOutcome outcome;
        outcome.calls = script(session);
        outcome.pausesMs = session.Pauses();
        outcome.waitedMs = link.WaitedMs();
        outcome.exchanges = link.Exchanges();
        // Only the first run, in which every uncertain write goes out, sets the bound; for
        // example, 3 uncertain writes give 8 runs.
        if (bits == 0)
            branches = 1u << std::min(link.UncertainWrites(), kMostBranchBits);
        const bool known = std::any_of(outcomes.begin(), outcomes.end(), [&](const ModelOutcome& o) {
            // Duplicates are judged on calls and pauses only, so the earlier run's waitedMs and
            // exchanges are the ones kept. front() is always the bits-0 run.
            return o.calls == outcome.calls && o.pausesMs == outcome.pausesMs;
        });
        if (!known)
            outcomes.push_back(outcome);
    }
    return outcomes;
}

std::uint8_t PeekReplyByte(const std::string& reply)
{
    std::size_t i = 0;
    while (i < reply.size() && std::isspace(static_cast<unsigned char>(reply[i])))
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-'))
        negative = reply[i++] == '-';
    unsigned low = 0;
    // Like atoi, this skips leading space, takes one sign and stops at the first non-digit,
    // reducing modulo 256: "300" gives 44, "-1" gives 255, " 7 " gives 7 and "#3200" gives 0.
    for (; i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i])); ++i)
        low = (low * 10 + static_cast<unsigned>(reply[i] - '0')) % 256;
    return static_cast<std::uint8_t>(negative ? (256 - low) % 256 : low);
}

std::string CtimeOf(std::int32_t seconds)
{
    if (seconds < 0)
        return {};
    const std::time_t time = seconds;
    std::tm local{};
    char text[64];
    // Formats in ctime's layout with the local time zone; %e pads a single-digit day with a space.
    if (localtime_r(&time, &local) == nullptr || std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) == 0)
        return {};
    return text;
}
