// A firmware download under one fault of the download protocol, perhaps cancelled part way:
// the probe, the worker's preparation and sending, the user's cancel, the teardown.
#include "FirmwareDownloader.h"
#include "SimulatorProcess.h"
#include "SoakOperation.h"

#include <array>
#include <thread>

namespace {

// After a cancel, the downloader's error text must equal this string exactly.
constexpr const char* kCancelText = "User canceled!\nYour firmware maybe not stable now!!!";
// The per-reply delay, in milliseconds, given to the simulator when a cancel is planned.
constexpr int kCancelPaceMs = 4;

// The order of the enumerators matters. Choose casts 0 through 8 to a fault, and a record fault is
// recognised by the range RecordSilent through RecordClose.
enum class DownloadFault { None, ProbeSilent, CloseAtConnect, RecordSilent, RecordCode, RecordGarbage, RecordClose,
                           DelayUnder, DelayOver };

struct DownloadPlan {
    DownloadFault fault = DownloadFault::None;
    int record = 0;  // the faulty record, from 1
    int code = 0;
    int delayMs = 0;
    // Counts the downloader's RecordsSent value to wait for; 0 cancels as soon as the worker runs.
    int cancelAfter = -1;  // records sent before the user cancels; -1: no cancel
};

// The reply codes' texts as the user is to read them.
const char* ReplyCodeText(int code)
{
    // Indexed by reply code; code 7 has an empty text, and codes outside 0 through 8 give
    // "(null)".
    static const char* const texts[] = {"OK.",
                                        "checksum error.",
                                        "Received record is not a new page record.",
                                        "Flash page out of range 0ffh,08h-0eh",
                                        "Received record data-type is not '00'.",
                                        "Erase flash memory timeout error.",
                                        "Erase flash verify error.",
                                        "",
                                        "Try to erase boot area."};
    return code >= 0 && code <= 8 ? texts[code] : "(null)";
}

struct SentRecord {
    int slot;
    std::string line;
    int progress;  // the percentage shown while the record is sent
};

// The records the download sends, in order, from the page files it prepared, with the progress
// each one shows: lines sent so far against the lines counted, less those of the pages left out.
std::vector<SentRecord> SentRecords(const CSoakWorld& world, bool loader)
{
    // Each of the 16 page slots is read once. For a loader download, every slot except 15 counts
    // two lines fewer.
    std::array<std::vector<std::string>, 16> pages;
    long long counted = 0;
    for (int slot = 0; slot < 16; ++slot) {
        pages[static_cast<std::size_t>(slot)] = world.PageFileLines(slot);
        const long long lines = static_cast<long long>(pages[static_cast<std::size_t>(slot)].size());
        // A loader download counts the data lines of every page but the frames of its top page only.
        counted += loader && slot != 15 ? lines - 2 : lines;
    }
    std::vector<SentRecord> records;
    long long number = 0;
    // A loader download sends only slot 15. Progress is lines sent so far times 100 divided by
    // counted, using integer division: with counted 19, the tenth record shows 52.
    for (int slot = loader ? 15 : 0; slot < 16; ++slot) {
        const std::vector<std::string>& lines = pages[static_cast<std::size_t>(slot)];
        // A page with at most two lines is skipped, and all of its lines are taken off the total.
        if (lines.size() <= 2) {
            counted -= static_cast<long long>(lines.size());
            continue;
        }
        for (const std::string& line : lines)
            records.push_back({slot, line, static_cast<int>(++number * 100 / counted)});
    }
    return records;
}

std::string PageErrorText(char status, int code, const SentRecord& record)
{
    char head[64];
    // The status is one character and the code two hex digits. Slot 15 is shown as page FF. For
    // 'E', code 5 on slot 15 the message reads "...(E05:Erase flash memory timeout error.).\nPage:
    // FF.\n" followed by the record's line.
    std::snprintf(head, sizeof head, "Can Not Handshake with the Target.\n(%c%02X:", status, code);
    char page[32];
    std::snprintf(page, sizeof page, ").\nPage: %02X.\n", record.slot == 15 ? 0xFF : record.slot);
    return head + std::string(ReplyCodeText(code)) + page + record.line;
}

DownloadPlan Choose(const SoakSettings& settings, int records, std::mt19937& random, std::string& faultKind)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    DownloadPlan plan;
    // All nine faults are equally likely. A record number is drawn even for faults that do not use
    // it.
    plan.fault = static_cast<DownloadFault>(pick(0, 8));
    plan.record = pick(1, records);
    switch (plan.fault) {
    case DownloadFault::None:
        faultKind = "none";
        break;
    case DownloadFault::ProbeSilent:
    case DownloadFault::RecordSilent:
        faultKind = "silence";
        break;
    case DownloadFault::CloseAtConnect:
    case DownloadFault::RecordClose:
        faultKind = "dropped connection";
        break;
    case DownloadFault::RecordCode:
        plan.code = pick(1, 255);
        faultKind = "reply code";
        break;
    case DownloadFault::RecordGarbage:
        faultKind = "garbage";
        break;
    case DownloadFault::DelayUnder:
        // The delay is one margin short of the downloader's timeout or one margin beyond it, so
        // the replies arrive just in time or just too late.
        plan.delayMs = settings.timeoutMs - settings.delayMarginMs;
        faultKind = "delay";
        break;
    case DownloadFault::DelayOver:
        plan.delayMs = settings.timeoutMs + settings.delayMarginMs;
        faultKind = "delay";
        break;
    }
    // The user cancels before the faulty record, if any, has stopped the download.
    const bool recordFault = plan.fault >= DownloadFault::RecordSilent && plan.fault <= DownloadFault::RecordClose;
    // There is one chance in four of a cancel. With a record fault on record 1, cancelAfter can
    // only be 0.
    if (pick(0, 3) == 0)
        plan.cancelAfter = pick(0, recordFault ? plan.record - 1 : records - 1);
    return plan;
}

// Maps the plan to the simulator's fault options. A reply code is passed as "record:code", for
// example "7:200".
std::vector<std::string> FaultArguments(const DownloadPlan& plan)
{
    const std::string record = std::to_string(plan.record);
    switch (plan.fault) {
    case DownloadFault::None:
        return {};
    case DownloadFault::ProbeSilent:
        return {"--probe", "silent"};
    case DownloadFault::CloseAtConnect:
        return {"--close-after", "0"};
    case DownloadFault::RecordSilent:
        return {"--record-silent", record};
    case DownloadFault::RecordCode:
        return {"--record-code", record + ":" + std::to_string(plan.code)};
    case DownloadFault::RecordGarbage:
        return {"--record-garbage", record};
    case DownloadFault::RecordClose:
        return {"--record-close", record};
    case DownloadFault::DelayUnder:
    case DownloadFault::DelayOver:
        return {"--delay", std::to_string(plan.delayMs)};
    }
    return {};
}

// A downloader whose probe and record reads wait the soak's short timeout.
std::unique_ptr<CFirmwareDownloader> OpenDownloader(const std::string& resource, const std::string& image, bool loader,
                                                    bool resetAll, int timeoutMs, OperationReport& report)
{
    // The replacement pause ignores the requested length and sleeps 10 ms. If Open or SetTimeout
    // fails, the failure is recorded but the downloader is still returned.
    auto downloader = std::make_unique<CFirmwareDownloader>(resource, image, loader, resetAll, true);
    // The user-interface thread's one-second polls while it stops the worker, shortened.
    downloader->SetPause([](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    if (!downloader->Open())
        report.Fail("open failed: " + downloader->GetErrorText());
    if (!downloader->SetTimeout(static_cast<ViUInt32>(timeoutMs)))
        report.Fail("timeout not set: " + downloader->GetErrorText());
    downloader->SetProbeTimeout(static_cast<ViUInt32>(timeoutMs));
    return downloader;
}

}  // namespace

OperationReport RunDownloadOperation(const CSoakWorld& world, const SoakSettings& settings, OperationKind kind,
                                     const std::string& transport, std::mt19937& random)
{
    const bool loader = kind == OperationKind::LoaderDownload;
    // These counts must match the page files, which is checked once the records are rebuilt.
    const int records = loader ? 6 : 19;
    OperationReport report;
    report.kind = kind;
    report.transport = transport;
    const DownloadPlan plan = Choose(settings, records, random, report.faultKind);
    const bool resetAll = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    std::vector<std::string> arguments = TransportArguments(transport);
    for (const std::string& argument : FaultArguments(plan))
        arguments.push_back(argument);
    // Loopback answers within microseconds; a few milliseconds a record let the cancel land
    // while the download is still going.
    if (plan.cancelAfter >= 0 && plan.delayMs == 0)
        arguments.insert(arguments.end(), {"--delay", std::to_string(kCancelPaceMs)});
    for (const std::string& argument : arguments)
        report.description += argument + " ";
    if (plan.cancelAfter >= 0)
        report.description += "cancel after " + std::to_string(plan.cancelAfter) + " records";

    SimulatorProcess simulator(arguments);
    const std::string resource = simulator.Resource();
    const int timeoutMs = settings.timeoutMs;
    int waitMs = 0;
    int leastMs = 0;
    std::string errorText;
    bool probeAnswered = false;
    int recordsSent = 0;
    int progress = 0;
    {
        COperationWatch watch(report);
        {
            auto downloader = OpenDownloader(resource, loader ? world.LoaderImage() : world.MainImage(), loader,
                                             resetAll, timeoutMs, report);
            // The cancel is only attempted after the probe is answered and the worker started. It
            // waits, polling every 200 µs, until enough records are sent. A download that has
            // already finished is not cancelled, and report.cancelled stays false.
            probeAnswered = downloader->ProbeTarget();
            if (probeAnswered) {
                downloader->Start();
                if (plan.cancelAfter >= 0) {
                    while (downloader->RecordsSent() < plan.cancelAfter && !downloader->IsFinished())
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    if (!downloader->IsFinished()) {
                        downloader->Cancel();
                        report.cancelled = true;
                    }
                }
                while (!downloader->IsFinished())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                // These values are read while the downloader still exists.
                recordsSent = downloader->RecordsSent();
                progress = downloader->Progress();
            }
            errorText = downloader->HasError() ? downloader->GetErrorText() : "";
            // The downloader goes here; a worker still waiting for a reply must end first.
        }
        // The least time to expect. A silent probe or record, or a reply later than the timeout,
        // costs one full timeout. A delay under the timeout holds back each of the records + 2
        // exchanges: with 6 records and a 300 ms delay that is 2400 ms.
        switch (plan.fault) {
        case DownloadFault::ProbeSilent:
        case DownloadFault::DelayOver:
        case DownloadFault::RecordSilent:
            waitMs = leastMs = timeoutMs;
            break;
        case DownloadFault::DelayUnder:
            waitMs = leastMs = (records + 2) * plan.delayMs;
            break;
        default:
            break;
        }
        // A cancel may end the download before the fault's wait, so no lower bound is kept.
        if (report.cancelled)
            leastMs = 0;
        // The upper bound adds a fixed slack and a per-exchange slack to the expected wait.
        watch.Finish(waitMs + settings.slackMs + settings.slackPerExchangeMs * (records + 2), leastMs);
    }
    if (const int status = simulator.Stop(); status != 0)
        report.Fail("the simulator ended with status " + std::to_string(status));

    // What the user is to be told.
    const bool probeExpected = plan.fault != DownloadFault::ProbeSilent && plan.fault != DownloadFault::DelayOver
        && plan.fault != DownloadFault::CloseAtConnect;
    if (probeAnswered != probeExpected)
        report.Fail(std::string("probe ") + (probeAnswered ? "answered" : "unanswered"));
    // Without a probe answer, ErrorTextKind must give "lost" for a dropped connection and an empty
    // kind otherwise. Records and progress are not checked in that case.
    if (!probeAnswered) {
        const std::string expected = plan.fault == DownloadFault::CloseAtConnect ? "lost" : "";
        if (ErrorTextKind(errorText, resource) != expected)
            report.Fail("after the probe the error text is \"" + errorText + "\"");
        return report;
    }
    // For a cancel, only the exact cancel text is checked.
    if (report.cancelled) {
        if (errorText != kCancelText)
            report.Fail("cancelled, but the error text is \"" + errorText + "\"");
        return report;
    }
    const std::vector<SentRecord> sent = SentRecords(world, loader);
    if (static_cast<int>(sent.size()) != records) {
        report.Fail("the page files hold " + std::to_string(sent.size()) + " records");
        return report;
    }
    const SentRecord& faulty = sent[static_cast<std::size_t>(plan.record - 1)];
    std::string expected;
    // A fault stops the download at the faulty record, so only the records before it are
    // acknowledged. Without a fault, or with a delay under the timeout, all of them are.
    int expectedSent = plan.record - 1;
    switch (plan.fault) {
    case DownloadFault::None:
    case DownloadFault::DelayUnder:
        expectedSent = records;
        break;
    case DownloadFault::RecordSilent:
        expected = "timeout";
        break;
    case DownloadFault::RecordClose:
        expected = "lost";
        break;
    case DownloadFault::RecordCode:
        expected = PageErrorText('E', plan.code, faulty);
        break;
    case DownloadFault::RecordGarbage:
        // Garbage is expected to be reported with a '?' status and code A5.
        expected = PageErrorText('?', 0xA5, faulty);
        break;
    default:
        break;
    }
    if (ErrorTextKind(errorText, resource) != expected)
        report.Fail("error text \"" + errorText + "\", expected \"" + expected + "\"");
    if (recordsSent != expectedSent)
        report.Fail(std::to_string(recordsSent) + " records acknowledged, expected " + std::to_string(expectedSent));
    // A download that ends in an error must show the progress of the faulty record itself. A
    // download without an error must show 100.
    const int expectedProgress = expected.empty() ? 100 : faulty.progress;
    if (progress != expectedProgress)
        report.Fail("progress " + std::to_string(progress) + ", expected " + std::to_string(expectedProgress));
    return report;
}
