// Carries one firmware image into the Q880: the download probe, then on a worker thread the page
// files of the image and the record-by-record download with the instrument's handshake.
#pragma once

#include "InstrumentSession.h"
#include "PageSet.h"

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CFirmwareDownloader : public CInstrumentSession {
public:
    static constexpr ViUInt32 kProbeTimeoutMs = 5000;

    CFirmwareDownloader(std::string resource, std::string imagePath, bool isLoader, bool resetAll,
                        bool namedFiles);
    // Stops the worker and waits for it to end before the page files and the session go.
    ~CFirmwareDownloader() override;

    // True when the instrument answers the one-byte probe with a good reply in time.
    bool ProbeTarget();
    // The start handshake and every record of every page; run by the worker after the page
    // files are ready. False on failure (error recorded) or when the download was stopped.
    bool SendPages();
    // Text of an instrument reply code; nullptr for codes it has none for.
    static const char* ReplyCodeText(int code);
    // The bytes a page file line sends: its hex pairs after the colon. False for a line too
    // short to hold a record, which sends nothing.
    static bool RecordOf(std::string_view line, std::vector<ViByte>& record);

    // Worker control, called from the user-interface thread.
    void Start();
    void Stop();
    // Stop, then record the cancel text; the worker records nothing over it.
    void Cancel();

    int Progress() const { return progress; }
    bool IsPreparing() const { return preparing; }
    bool IsFinished() const { return finished; }
    bool IsRunning() const { return running; }
    int RecordsSent() const { return recordsSent; }

    // The image to download; set before Start.
    void SetImage(std::string path, bool loader);
    // How long the probe waits for its answer (5000 ms unless changed).
    void SetProbeTimeout(ViUInt32 milliseconds) { probeTimeoutMs = milliseconds; }

private:
    using Reply = std::array<ViByte, 2>;

    void Work();
    void JoinWorker();
    ViStatus ReadReply(Reply& reply);
    // After a guarded exchange: false when the download was stopped or the call failed.
    bool Continues(ViStatus status);
    bool PageError(const Reply& reply, int slot, const std::string& line);
    // Reads one reply to a page's records: false, with the reason recorded, unless it accepts them.
    bool Acknowledged(int slot, const std::string& line);

    std::atomic<int> progress{0};
    std::atomic<bool> preparing{true};
    std::atomic<bool> finished{true};
    std::string imagePath;
    bool isLoader;
    bool resetAll;
    bool namedFiles;
    CPageSet pages;
    std::atomic<bool> running{false};
    std::thread worker;
    std::atomic<bool> workerEnded{true};
    std::atomic<int> recordsSent{0};
    ViUInt32 probeTimeoutMs = kProbeTimeoutMs;
};
