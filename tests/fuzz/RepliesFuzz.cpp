// The instrument's replies as the engines see them, through the real VISA layer: a loopback
// peer answers with the input's bytes (after the first: its low two bits pick the engine, the others its options)
// and then ends the connection. Whatever the replies, every operation ends, every failure is
// reported with a text that says why, and the results keep their shape.
#include "FirmwareDownloader.h"
#include "FirmwareInfoReader.h"
#include "FramWriter.h"
#include "FuzzScratch.h"
#include "ScriptedPeer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Only a safety net: the peer never leaves a read waiting.
constexpr ViUInt32 kTimeoutMs = 5000;
constexpr std::size_t kReplyBufferSize = 1024;
constexpr std::size_t kCtimeLength = 24;
constexpr std::size_t kNameLength = 16;

volatile std::size_t sink;
ScriptedPeer* peer;
std::string mainImage;
std::string loaderImage;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A recorded error is a VISA failure with the resource, or one of the engine's own texts.
void CheckError(const CInstrumentSession& session, std::initializer_list<const char*> ownTexts = {})
{
    if (!session.HasError())
        return;
    const std::string text = session.GetErrorText();
    bool known = EndsWith(text, " (" + session.ResourceString() + ")") && text.size() > session.ResourceString().size() + 3;
    for (const char* own : ownTexts)
        known = known || text.rfind(own, 0) == 0;
    Require(known);
    sink = sink + text.size();
}

void NoPause(std::chrono::milliseconds) {}

template <typename Engine>
struct Fuzzed : Engine {
    template <typename... Args>
    explicit Fuzzed(Args&&... args) : Engine(std::forward<Args>(args)...)
    {
        this->timeoutMs = kTimeoutMs;
        this->SetPause(NoPause);
    }
};

void KeepReply(const std::string& reply)
{
    Require(reply.size() < kReplyBufferSize);
    sink = sink + reply.size();
}

void RunSession(std::uint8_t options)
{
    Fuzzed<CInstrumentSession> session(peer->Resource());
    session.EnsureOpen();
    std::string reply;
    session.Query("*IDN?", reply);
    KeepReply(reply);
    session.Query("", reply);
    KeepReply(reply);
    session.SetSystemMode((options & 1) ? "QL2200A" : "SCPI");
    session.ResetInstrument();
    session.SaveState(options >> 4);
    CheckError(session);
}

void RunInformationReader(std::uint8_t)
{
    Fuzzed<CFirmwareInfoReader> reader(peer->Resource());
    const std::string name = reader.ReadFileName();
    Require(name.size() <= kNameLength);
    for (const std::string& time : {reader.ReadModifyTime(), reader.ReadDownloadTime()})
        Require(time.empty() || time.size() == kCtimeLength);
    CheckError(reader);
    sink = sink + name.size();
}

void RunDownload(std::uint8_t options)
{
    const bool loader = (options & 1) != 0;
    Fuzzed<CFirmwareDownloader> downloader(peer->Resource(), loader ? loaderImage : mainImage, loader,
                                           (options & 2) != 0, false);
    Require(downloader.Open());
    downloader.SetProbeTimeout(kTimeoutMs);
    sink = sink + downloader.ProbeTarget();
    downloader.Start();
    while (!downloader.IsFinished())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    const int progress = downloader.Progress();
    Require(progress >= 0 && progress <= 100);
    // Without an error the download went through to its end.
    Require(downloader.HasError() || progress == 100);
    Require(!downloader.IsPreparing());
    CheckError(downloader, {"Can Not Handshake with the Target."});
}

void RunFram(std::uint8_t options)
{
    // The card file is looked for in the current directory when the writer is made.
    const int workingDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Require(workingDirectory >= 0 && chdir(ScratchFolder().c_str()) == 0);
    Fuzzed<CFramWriter> writer(peer->Resource(), kCardDefinitionFileName, (options & 1) != 0);
    Require(fchdir(workingDirectory) == 0);
    close(workingDirectory);
    const std::string card = (options & 2) ? "QC101A" : "NOCARD";
    const int slot = 1 + (options >> 4) % 5;
    sink = sink + writer.WriteFram(card, slot);
    sink = sink + writer.VerifyFram(card, slot);
    std::array<std::uint8_t, CFramWriter::kCounterReplySize> reply{};
    for (const bool part : {false, true}) {
        sink = sink + writer.ReadFram(card, slot, reply, part);
        sink = sink + reply[reply.size() - 1];
    }
    CheckError(writer, {"Check Error!"});
}

using Scenario = void (*)(std::uint8_t options);
constexpr Scenario kScenarios[4] = {RunSession, RunInformationReader, RunDownload, RunFram};

// A main image must be larger than 100 KiB; lines after its end record are not read.
std::string MainImageText()
{
    std::string text = ":020000040008F2\n"
                       ":10000000000102030405060708090A0B0C0D0E0F78\n"
                       ":10001000101112131415161718191A1B1C1D1E1F68\n"
                       ":0200000400FFFB\n"
                       ":10F00000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF78\n"
                       ":00000001FF\n";
    while (text.size() <= 102400)
        text += "; filler after the end record\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mainImage = WriteScratchFile("MAIN.HEX", MainImageText());
    loaderImage = WriteScratchFile("LOADER.HEX", ":0200000400FFFB\n"
                                                 ":10E00000000102030405060708090A0B0C0D0E0F89\n"
                                                 ":00000001FF\n");
    WriteScratchFile("FRAMWRITER.INI", "[Config]\nAllCards=QC101A\n"
                                       "[QC101A]\n"
                                       "CardInformation={\"QC101A\",1,2,3,4,5,6,7,8,9,10,11,\"REV A\",\"Relay card\"}\n"
                                       "NumberOfFunctions=2\n"
                                       "CardFunction0={1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29}\n"
                                       "CardFunction1={0x10,0x20,-1,300}\n"
                                       "TotalDataParameter=2\n"
                                       "Offset1=600\nData1=1,2,3,4\n"
                                       "Offset2=300\nData2=0x0A,10,012\n");
    static ScriptedPeer instance;
    peer = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    peer->Serve(AsText(data + 1, size - 1));
    kScenarios[data[0] & 3](static_cast<std::uint8_t>(data[0] >> 2));
    peer->Finish();
    return 0;
}
