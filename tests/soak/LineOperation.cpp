// A version readout or a FRAM write, verify or read-back under one fault of the command-line
// traffic, checked against what the line model says that fault must come to.
#include "FirmwareInfoReader.h"
#include "FramWriter.h"
#include "LineModel.h"
#include "SimulatorProcess.h"
#include "SoakOperation.h"

#include <algorithm>

namespace {

// The engines open with the soak's short timeout instead of a minute.
template <typename Engine>
class CTimed : public Engine {
public:
    template <typename... Args>
    explicit CTimed(int timeoutMs, Args&&... args) : Engine(std::forward<Args>(args)...)
    {
        // Overwrites the engine's timeout after the engine's own constructor has run.
        this->timeoutMs = static_cast<ViUInt32>(timeoutMs);
    }
};

struct LinePlan {
    LineFault fault;
    bool legacyMode = false;
    std::string card;
    int slot = 1;
    bool clearCounter = false;
};

ModelScript ScriptFor(OperationKind kind, const LinePlan& plan)
{
    // Only the soak card writes parameter lines; any other card, the empty one included, writes
    // none.
    const int parameters = plan.card == kSoakCard ? CSoakWorld::CardParameters() : 0;
    auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    // Captures kind, plan and parameters by value so the script outlives the call. Its calls are
    // pushed in the same order as in RunEngines, because results are compared by position.
    return [=](CModelSession& s) {
        std::vector<CallResult> calls;
        switch (kind) {
        case OperationKind::VersionReadout:
            calls.push_back(s.Result(s.ReadFileName()));
            calls.push_back(s.Result(s.ReadTime(0)));
            calls.push_back(s.Result(s.ReadTime(4)));
            break;
        case OperationKind::FramWrite: {
            const bool written = s.WriteFram(plan.card, plan.slot, plan.clearCounter, parameters);
            calls.push_back(s.Result(flag(written)));
            // The verify runs only after a successful write, while the reset always runs.
            if (written)
                calls.push_back(s.Result(flag(s.VerifyFram(plan.card, plan.slot))));
            calls.push_back(s.Result(flag(s.ResetInstrument())));
            break;
        }
        case OperationKind::FramVerify:
            calls.push_back(s.Result(flag(s.VerifyFram(plan.card, plan.slot))));
            break;
        case OperationKind::FramReadBack:
            calls.push_back(s.Result(flag(s.ReadFram(plan.card, plan.slot, false))));
            calls.push_back(s.Result(flag(s.ReadFram(plan.card, plan.slot, true))));
            calls.push_back(s.Result(flag(s.VerifyFram(plan.card, plan.slot))));
            break;
        default:
            break;
        }
        return calls;
    };
}

// Maps the engine's error text to an ErrorKind; any non-empty kind that is not recognised fails
// the report and counts as None.
ErrorKind Classify(const std::string& text, const std::string& resource, OperationReport& report)
{
    const std::string kind = ErrorTextKind(text, resource);
    if (kind.empty())
        return ErrorKind::None;
    if (kind == "timeout")
        return ErrorKind::Timeout;
    if (kind == "lost")
        return ErrorKind::Lost;
    if (kind == "Check Error!")
        return ErrorKind::CheckError;
    report.Fail("unexpected error text \"" + text + "\"");
    return ErrorKind::None;
}

std::vector<CallResult> RunEngines(OperationKind kind, const LinePlan& plan, const std::string& resource,
                                   int timeoutMs, std::vector<int>& pauses, OperationReport& report)
{
    // Records each requested pause in milliseconds, so the sequence can be compared with the
    // model's pauses.
    const Pause recordPause = [&pauses](std::chrono::milliseconds duration) {
        pauses.push_back(static_cast<int>(duration.count()));
    };
    std::vector<CallResult> calls;
    auto observe = [&](const CInstrumentSession& engine, const std::string& value) {
        // The flag and the classified error are read right after each call, matching what Result
        // snapshots in the model.
        calls.push_back({value, engine.HasError(), Classify(engine.GetErrorText(), resource, report)});
    };
    auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    if (kind == OperationKind::VersionReadout) {
        CTimed<CFirmwareInfoReader> reader(timeoutMs, resource);
        reader.SetPause(recordPause);
        observe(reader, reader.ReadFileName());
        observe(reader, reader.ReadModifyTime());
        observe(reader, reader.ReadDownloadTime());
        return calls;
    }
    CTimed<CFramWriter> writer(timeoutMs, resource, kCardDefinitionFileName, plan.clearCounter);
    writer.SetPause(recordPause);
    std::array<std::uint8_t, CFramWriter::kCounterReplySize> reply{};
    switch (kind) {
    case OperationKind::FramWrite: {
        const bool written = writer.WriteFram(plan.card, plan.slot);
        observe(writer, flag(written));
        if (written)
            observe(writer, flag(writer.VerifyFram(plan.card, plan.slot)));
        observe(writer, flag(writer.ResetInstrument()));
        break;
    }
    case OperationKind::FramVerify:
        observe(writer, flag(writer.VerifyFram(plan.card, plan.slot)));
        break;
    case OperationKind::FramReadBack:
        observe(writer, flag(writer.ReadFram(plan.card, plan.slot, reply, false)));
        observe(writer, flag(writer.ReadFram(plan.card, plan.slot, reply, true)));
        observe(writer, flag(writer.VerifyFram(plan.card, plan.slot)));
        break;
    default:
        break;
    }
    return calls;
}

std::string Show(const std::vector<CallResult>& calls, const std::vector<int>& pauses)
{
    // Indexed in ErrorKind's order: None, Timeout, Lost, CheckError.
    static const char* const kinds[] = {"-", "timeout", "lost", "check"};
    std::string text;
    for (const CallResult& call : calls) {
        std::string value;
        for (const char c : call.value)
            value += (c >= 0x20 && c < 0x7F) ? std::string(1, c) : "\\x" + std::to_string(static_cast<unsigned char>(c));
        text += "[" + value + (call.errorFlag ? " flag " : " ") + kinds[static_cast<int>(call.lastError)] + "]";
    }
    text += " pauses";
    for (const int pause : pauses)
        text += " " + std::to_string(pause);
    return text;
}

std::string RandomReply(std::mt19937& random)
{
    static const char* const samples[] = {"QL2200A", "scpi", "SC", "", "300", "+65", "-1", "0", "#3200", " 7 "};
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // The upper bound equals the sample count, so index 10 of 0–10 means garbage, a 1-in-11
    // chance.
    const int sample = pick(0, std::size(samples));
    if (sample < static_cast<int>(std::size(samples)))
        return samples[sample];
    // Garbage: printable and high bytes, nothing that ends a line or an argument.
    std::string text;
    for (int length = pick(1, 12); length > 0; --length) {
        // The range 0x21–0xFE excludes space and control bytes, and 0x7F is replaced by '?'.
        const int byte = pick(0x21, 0xFE);
        text += static_cast<char>(byte == 0x7F ? '?' : byte);
    }
    return text;
}

LinePlan Choose(OperationKind kind, const SoakSettings& settings, std::mt19937& random, std::string& faultKind)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    LinePlan plan;
    plan.legacyMode = pick(0, 4) == 0;
    plan.card = pick(0, 6) == 0 ? "" : kSoakCard;
    plan.slot = pick(1, kSoakSlots);
    plan.clearCounter = pick(0, 1) == 1;

    ModelInstrument instrument;
    instrument.scpi = !plan.legacyMode;
    // The fault is still None here, so this measures how many lines a clean run sends. It uses the
    // bits-0 prediction.
    const int lines = PredictOutcomes(plan.fault, instrument, settings.timeoutMs, ScriptFor(kind, plan)).front().exchanges;
    std::vector<std::string> queries = {"SYSMODE?"};
    if (kind == OperationKind::VersionReadout)
        queries.push_back("DIAG:INT:PEEK?");
    else
        queries.insert(queries.end(), {"SYSTEM:ERROR?", "DIAG:INT:RDFRAM?"});

    switch (pick(0, 4)) {
    case 0:
        faultKind = "none";
        break;
    case 1:
        plan.fault.kind = LineFault::Kind::SilentAfter;
        // Picks N from 0 to lines - 1 so the fault fires before the last line; 12 lines give N in
        // 0–11.
        plan.fault.lines = pick(0, lines - 1);
        faultKind = "silence";
        break;
    case 2:
        plan.fault.kind = LineFault::Kind::CloseAfter;
        plan.fault.lines = pick(0, lines - 1);
        faultKind = "dropped connection";
        break;
    case 3:
        plan.fault.kind = LineFault::Kind::Answer;
        // The Answer fault targets one of the queries the operation sends, so the override is
        // actually hit.
        plan.fault.query = queries[static_cast<std::size_t>(pick(0, static_cast<int>(queries.size()) - 1))];
        plan.fault.reply = RandomReply(random);
        faultKind = pick(0, 1) == 0 ? "wrong reply" : "garbage";
        break;
    default:
        plan.fault.kind = LineFault::Kind::Delay;
        // Keeps each delayed answer delayMarginMs short of the timeout.
        plan.fault.delayMs = settings.timeoutMs - settings.delayMarginMs;
        faultKind = "delay";
        break;
    }
    return plan;
}

}  // namespace

OperationReport RunLineOperation(const CSoakWorld& world, const SoakSettings& settings, OperationKind kind,
                                 const std::string& transport, std::mt19937& random)
{
    OperationReport report;
    report.kind = kind;
    report.transport = transport;
    const LinePlan plan = Choose(kind, settings, random, report.faultKind);
    report.description = plan.fault.Describe() + (plan.legacyMode ? ", QL2200A mode" : "") + ", card \"" + plan.card
        + "\" slot " + std::to_string(plan.slot) + (plan.clearCounter ? ", clear counter" : "");

    ModelInstrument instrument;
    instrument.scpi = !plan.legacyMode;
    instrument.informationBlock = world.InformationBlock();
    // Every slot starts out holding the soak card's record, so the model checks card and slot
    // against that.
    instrument.cardInSlot.fill(kSoakCard);
    const std::vector<ModelOutcome> predicted =
        PredictOutcomes(plan.fault, instrument, settings.timeoutMs, ScriptFor(kind, plan));

    std::vector<std::string> arguments = TransportArguments(transport);
    // The simulator starts from a copy of the world's state together with the same mode and fault
    // flags as the model.
    arguments.insert(arguments.end(), {"--state", world.StateCopy("operation.state")});
    if (plan.legacyMode)
        arguments.insert(arguments.end(), {"--mode", "QL2200A"});
    for (const std::string& argument : plan.fault.SimulatorArguments())
        arguments.push_back(argument);
    SimulatorProcess simulator(arguments);

    std::vector<int> pauses;
    std::vector<CallResult> calls;
    int mostWaited = 0;
    int mostExchanges = 0;
    // The upper time bound uses the largest waited time and the largest exchange count over all
    // predictions.
    for (const ModelOutcome& outcome : predicted) {
        mostWaited = std::max(mostWaited, outcome.waitedMs);
        mostExchanges = std::max(mostExchanges, outcome.exchanges);
    }
    {
        COperationWatch watch(report);
        calls = RunEngines(kind, plan, simulator.Resource(), settings.timeoutMs, pauses, report);
        const auto match = std::find_if(predicted.begin(), predicted.end(), [&](const ModelOutcome& outcome) {
            // A run matches only if both its results and its pauses equal one prediction; waited
            // time is not compared.
            return outcome.calls == calls && outcome.pausesMs == pauses;
        });
        if (match == predicted.end()) {
            std::string expected;
            for (const ModelOutcome& outcome : predicted)
                expected += "\n    expected " + Show(outcome.calls, outcome.pausesMs);
            report.Fail("got " + Show(calls, pauses) + expected);
        }
        // The lower bound is the matched prediction's waited time less 5 ms, floored at 0, so 2000
        // gives 1995; with no match it is 0.
        const int leastMs = match == predicted.end() ? 0 : std::max(0, match->waitedMs - 5);
        // As an illustration, mostWaited 2000 with slack 500 and 10 ms for each of 30 exchanges
        // allows 2800 ms.
        watch.Finish(mostWaited + settings.slackMs + settings.slackPerExchangeMs * mostExchanges, leastMs);
    }
    // Any non-zero exit status of the simulator also fails the operation.
    if (const int status = simulator.Stop(); status != 0)
        report.Fail("the simulator ended with status " + std::to_string(status));
    return report;
}
