/*
 * Tests CInstrumentSession against a simulator process reached over TCP or a pseudo-terminal, and
 * judges it by three records: the VISA calls traced in this process, the lines the simulator
 * logged, and the pauses the session asked for. Each case starts a simulator, points the visa.ini
 * aliases at it, builds a session and opens it with Open or EnsureOpen before the calls under
 * test. StartTrace clears the earlier trace, so each capture holds only the calls made after it.
 * Received stops the simulator before reading its log, so it is the last step of a case.
 */
#include "InstrumentSession.h"
#include "SimulatorProcess.h"
#include "TestHome.h"
#include "VisaTrace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// How the simulator is reached, and the parameter of the parameterised suites.
enum class Transport { Tcp, Pty };

// Lets gtest print the parameter in failure messages and, through PrintToString, name the suite
// instances Tcp and Pty.
void PrintTo(Transport transport, std::ostream* out)
{
    *out << (transport == Transport::Tcp ? "Tcp" : "Pty");
}

// Builds the simulator's arguments: the transport flags first, then the case's own flags, such as
// "--mode QL2200A" or "--silent-after 0".
std::vector<std::string> SimulatorArgs(Transport transport, std::vector<std::string> extra = {})
{
    // Both branches are built as Lines so that the conditional has a single type.
    std::vector<std::string> args = transport == Transport::Tcp ? Lines{"--tcp", "0"} : Lines{"--pty"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A simulated Q880 reachable through the aliases GPIB::9, GPIB0::9 and ASRL1, the VISA calls
// of this process traced, and the session's waits recorded instead of slept.
class InstrumentSessionTest : public ::testing::Test {
protected:
    // Called once per case in the looping tests: the assignment destroys any earlier simulator,
    // and visa.ini is rewritten so that the aliases follow the new simulator's resource.
    void Start(Transport transport, std::vector<std::string> extra = {})
    {
        simulator = std::make_unique<SimulatorProcess>(SimulatorArgs(transport, std::move(extra)));
        home.WriteVisaIni({{"GPIB0::9", simulator->Resource()}, {"ASRL1", simulator->Resource()}});
    }
    // The default name, GPIB::9, is not written to visa.ini itself; per the class comment it
    // reaches the simulator like GPIB0::9.
    std::unique_ptr<CInstrumentSession> Session(const std::string& resource = "GPIB::9")
    {
        auto session = std::make_unique<CInstrumentSession>(resource);
        // The recorder replaces the real pause, so mode switches and resets append their 3000 or
        // 5000 ms to pauses instead of sleeping. It captures this, so the session must not outlive
        // the fixture.
        session->SetPause([this](milliseconds duration) { pauses.push_back(duration); });
        return session;
    }
    void StartTrace()
    {
        trace.clear();
        // The sink captures this, so it has to be detached again before the fixture goes;
        // StopTrace and TearDown do that.
        visa::SetTraceSink([this](const std::string& line) { trace.push_back(line); });
    }
    Lines StopTrace()
    {
        // Detaching before the copy is returned keeps later calls out of the returned lines.
        visa::SetTraceSink(nullptr);
        return trace;
    }
    // Everything the simulator received, once it has ended.
    Lines Received()
    {
        // The simulator is stopped before its log is read, so the log holds everything it
        // received.
        simulator->Stop();
        return simulator->LogLines();
    }
    // Covers tests that leave early through a failed ASSERT between StartTrace and StopTrace.
    void TearDown() override { visa::SetTraceSink(nullptr); }

    TestHome home;
    std::unique_ptr<SimulatorProcess> simulator;
    // One entry per pause the session requested, in order. The looping tests clear it per case.
    std::vector<milliseconds> pauses;
    Lines trace;
};

// The timeout value an open gave the connection, from the trace.
std::string TimeoutSet(const Lines& trace)
{
    // A line counts if it starts with this prefix; rfind at position 0 tests only the start. The
    // first match wins, and "none" means that the open set no timeout at all.
    const std::string prefix = "viSetAttribute 0x3FFF001A ";
    for (const std::string& line : trace)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "none";
}

// One way of opening: the resource name opened, whether EnsureOpen or Open is used, and whether
// the serial attributes are expected.
struct OpenCase {
    const char* name;
    Transport transport;
    const char* resource;
    bool ensure;  // EnsureOpen, else Open
    bool serial;
};

void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

// Runs the open test once for each OpenCase below, with the shared fixture.
class SessionOpenTest : public InstrumentSessionTest, public ::testing::WithParamInterface<OpenCase> {};

// For AsrlEnsure the expected trace is 13 calls: the resource manager, the open and the timeout
// (3), the eight serial attributes (11), the flush (12) and the SYSMODE? query (13). AsrlOpen
// stops at 11, and the GPIB cases at 3 or 4.
TEST_P(SessionOpenTest, SerialAttributesAndFlushOnlyForSerialResources)
{
    const OpenCase& c = GetParam();
    Start(c.transport);
    auto session = Session(c.resource);
    StartTrace();
    ASSERT_TRUE(c.ensure ? session->EnsureOpen() : session->Open()) << session->GetErrorText();
    Lines expected = {"viOpenDefaultRM", std::string("viOpen ") + c.resource, "viSetAttribute 0x3FFF001A 60000"};
    // The serial attributes follow the resource name, not the transport behind it: GpibOverPtyOpen
    // reaches a pseudo-terminal and still expects none.
    if (c.serial)
        expected.insert(expected.end(), {
            "viSetAttribute 0x3FFF0021 9600", "viSetAttribute 0x3FFF0022 8", "viSetAttribute 0x3FFF0024 10",
            "viSetAttribute 0x3FFF0023 0", "viSetAttribute 0x3FFF0025 0", "viSetAttribute 0x3FFF00B3 0",
            "viSetAttribute 0x3FFF00B4 0", "viSetAttribute 0x3FFF0016 0"});
    // Only EnsureOpen flushes, and only on a serial resource.
    if (c.serial && c.ensure)
        expected.push_back("viFlush 0xC0");
    // EnsureOpen asks for the mode; Open does not.
    if (c.ensure)
        expected.push_back("viQueryf SYSMODE?");
    EXPECT_EQ(StopTrace(), expected);
    EXPECT_FALSE(session->HasError());
}

// The lambda names each instance after OpenCase::name, so a failure shows, for example,
// SessionOpenTest/Resources.AsrlOpen.
INSTANTIATE_TEST_SUITE_P(Resources, SessionOpenTest, ::testing::Values(
    OpenCase{"GpibEnsure", Transport::Tcp, "GPIB::9", true, false},
    OpenCase{"Gpib0Ensure", Transport::Tcp, "GPIB0::9", true, false},
    OpenCase{"GpibOverPtyOpen", Transport::Pty, "GPIB0::9", false, false},
    OpenCase{"AsrlEnsure", Transport::Pty, "ASRL1", true, true},
    OpenCase{"AsrlOpen", Transport::Pty, "ASRL1", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A second EnsureOpen on an open session makes no VISA call. The simulator still logs exactly one
// SYSMODE?, the one from the first EnsureOpen.
TEST_F(InstrumentSessionTest, EnsureOpenOnAnOpenSessionDoesNoIo)
{
    Start(Transport::Tcp);
    auto session = Session();
    ASSERT_TRUE(session->EnsureOpen());
    StartTrace();
    EXPECT_TRUE(session->EnsureOpen());
    EXPECT_TRUE(StopTrace().empty());
    EXPECT_EQ(Received(), Lines({"SYSMODE?"}));
}

// The cases show that the comparison ignores letter case and looks at four characters. "scpi" and
// "SCPI-2" count as SCPI, so nothing is sent. "QL2" against QL2200A compares "QL2" with "QL22" and
// switches. A switch sends SYSMODE and pauses once for 5000 ms. The mode in effect afterwards
// picks *SAV or STORE for SaveState.
TEST_F(InstrumentSessionTest, SetSystemModeSwitchesOnlyWhenTheFirstFourCharactersDiffer)
{
    struct Case {
        const char* name;
        std::vector<std::string> simulator;
        const char* mode;
        Lines sent;  // after EnsureOpen's and SetSystemMode's queries
        bool waits;
    };
    const Case cases[] = {
        {"lower-case answer", {"--answer", "SYSMODE?=scpi"}, "SCPI", {"*SAV 1"}, false},
        {"legacy instrument", {"--mode", "QL2200A"}, "SCPI", {"SYSMODE SCPI", "*SAV 1"}, true},
        {"to legacy", {"--mode", "SCPI"}, "QL2200A", {"SYSMODE QL2200A", "STORE 1"}, true},
        {"longer answer", {"--answer", "SYSMODE?=SCPI-2"}, "scpi", {"*SAV 1"}, false},
        {"shorter answer", {"--answer", "SYSMODE?=QL2"}, "QL2200A", {"SYSMODE QL2200A", "STORE 1"}, true},
    };
    for (const Case& c : cases) {
        Start(Transport::Tcp, c.simulator);
        pauses.clear();
        auto session = Session();
        ASSERT_TRUE(session->EnsureOpen()) << c.name;
        EXPECT_TRUE(session->SetSystemMode(c.mode)) << c.name;
        EXPECT_TRUE(session->SaveState(0)) << c.name;
        // The first SYSMODE? comes from EnsureOpen, the second from SetSystemMode.
        Lines expected = {"SYSMODE?", "SYSMODE?"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(Received(), expected) << c.name;
        // A vector of zero or one pauses of 5000 ms, depending on whether a switch is expected.
        EXPECT_EQ(pauses, std::vector<milliseconds>(c.waits ? 1 : 0, milliseconds(5000))) << c.name;
    }
}

// Open sends no query, so the only SYSMODE? comes from ResetInstrument. The cases show that "SCPI"
// and "SCPIX" take the DIAG path with one 3000 ms pause. Lower-case "scpi" and QL2200A instead
// switch to SCPI and back, with a 3000 ms pause after each switch.
TEST_F(InstrumentSessionTest, ResetInstrumentComparesTheModeCaseSensitively)
{
    struct Case {
        const char* name;
        std::vector<std::string> simulator;
        Lines sent;
        std::vector<milliseconds> waits;
    };
    const Case cases[] = {
        {"SCPI", {}, {"DIAG:INT ON", "DIAG:INT:POKE 0,1"}, {milliseconds(3000)}},
        {"SCPI and more", {"--answer", "SYSMODE?=SCPIX"}, {"DIAG:INT ON", "DIAG:INT:POKE 0,1"}, {milliseconds(3000)}},
        {"scpi", {"--answer", "SYSMODE?=scpi"}, {"SYSMODE SCPI", "SYSMODE QL2200A"},
         {milliseconds(3000), milliseconds(3000)}},
        {"QL2200A", {"--mode", "QL2200A"}, {"SYSMODE SCPI", "SYSMODE QL2200A"},
         {milliseconds(3000), milliseconds(3000)}},
    };
    for (const Case& c : cases) {
        Start(Transport::Tcp, c.simulator);
        pauses.clear();
        auto session = Session();
        ASSERT_TRUE(session->Open()) << c.name;
        EXPECT_TRUE(session->ResetInstrument()) << c.name;
        Lines expected = {"SYSMODE?"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(Received(), expected) << c.name;
        EXPECT_EQ(pauses, c.waits) << c.name;
    }
}

// The save and recall commands follow the mode EnsureOpen learned, and slots are sent one higher:
// SaveState(4) becomes "*SAV 5" or "STORE 5". Without a query the session assumes SCPI.
TEST_F(InstrumentSessionTest, SaveAndRecallStateFollowTheMode)
{
    struct Case {
        const char* mode;
        bool ensure;
        Lines sent;
    };
    const Case cases[] = {
        {"SCPI", true, {"SYSMODE?", "*SAV 1", "*RCL 1", "*SAV 5"}},
        {"QL2200A", true, {"SYSMODE?", "STORE 1", "RECALL 1", "STORE 5"}},
        // Open takes the instrument to be in SCPI mode without asking it.
        {"QL2200A", false, {"*SAV 1", "*RCL 1", "*SAV 5"}},
    };
    for (const Case& c : cases) {
        Start(Transport::Tcp, {"--mode", c.mode});
        auto session = Session();
        ASSERT_TRUE(c.ensure ? session->EnsureOpen() : session->Open());
        EXPECT_TRUE(session->SaveState(0));
        EXPECT_TRUE(session->RecallState(0));
        EXPECT_TRUE(session->SaveState(4));
        EXPECT_EQ(Received(), c.sent) << c.mode << (c.ensure ? " EnsureOpen" : " Open");
    }
}

// A 2000-character answer comes back cut to 1023 characters. An empty answer still replaces
// "stale". The SYSTEM:ERROR? query that follows must get its own reply, so the rest of a long
// answer has to be discarded rather than left to be read as the next reply.
TEST_F(InstrumentSessionTest, QueryDropsTheReplyTerminatorAndKeepsLongRepliesInBounds)
{
    const std::string longReply(2000, 'x');
    struct Case { std::string answer; std::string reply; };
    const Case cases[] = {
        {"", ""},                                 // a bare line feed
        {"Q", "Q"},
        {longReply, std::string(1023, 'x')},
    };
    for (const Case& c : cases) {
        Start(Transport::Tcp, {"--answer", "SYSMODE?=" + c.answer});
        auto session = Session();
        ASSERT_TRUE(session->Open());
        std::string reply = "stale";
        EXPECT_TRUE(session->Query("SYSMODE?", reply));
        EXPECT_EQ(reply, c.reply) << c.answer.size() << " characters";
        // The next reply is read whole: nothing of a long one is left behind.
        EXPECT_TRUE(session->Query("SYSTEM:ERROR?", reply));
        EXPECT_EQ(reply, "0,\"No error\"");
    }
}

// An empty command makes Query only read (a single viScanf). Here it reads the reply to the
// SYSMODE? sent earlier with Write.
TEST_F(InstrumentSessionTest, QueryWithoutACommandOnlyReads)
{
    Start(Transport::Pty);
    auto session = Session();
    ASSERT_TRUE(session->Open());
    ASSERT_TRUE(session->Write("SYSMODE?"));
    StartTrace();
    std::string reply;
    EXPECT_TRUE(session->Query("", reply));
    EXPECT_EQ(StopTrace(), Lines({"viScanf"}));
    EXPECT_EQ(reply, "SCPI");
}

// On a session that is not open, SetTimeout fails, and its error text ends with the resource in
// parentheses. The refused value is not stored, so the next open still sets 60000.
TEST_F(InstrumentSessionTest, SetTimeoutStoresAValueAcceptedWithAWarning)
{
    Start(Transport::Tcp);
    auto closed = Session();
    EXPECT_FALSE(closed->SetTimeout(1000)) << "no session yet";
    // TakeErrorText returns the text and clears the error, which is why HasError is false after it
    // in the silent test.
    EXPECT_TRUE(closed->TakeErrorText().ends_with(" (GPIB::9)"));
    // The stored timeout shows in the next open.
    StartTrace();
    ASSERT_TRUE(closed->Open());
    EXPECT_EQ(TimeoutSet(StopTrace()), "60000") << "a refused value is not kept";

    // 0x80000000 is 2147483648 and goes through unchanged as the timeout of the next open, with no
    // error left on the session.
    EXPECT_TRUE(closed->SetTimeout(0x80000000u));
    EXPECT_FALSE(closed->HasError());
    StartTrace();
    ASSERT_TRUE(closed->Open());
    EXPECT_EQ(TimeoutSet(StopTrace()), "2147483648");
}

// Runs the silent-instrument test once per transport.
class SilentInstrumentTest : public InstrumentSessionTest, public ::testing::WithParamInterface<Transport> {};

// "--silent-after 0" makes the simulator answer nothing. With a 400 ms timeout the query must fail
// no earlier than 400 ms and within 2400 ms, and it must leave the reply untouched. The error text
// gives the timeout description followed by the resource.
TEST_P(SilentInstrumentTest, TimesOutAfterTheTimeoutWithTheResourceInTheText)
{
    Start(GetParam(), {"--silent-after", "0"});
    auto session = Session();
    ASSERT_TRUE(session->Open());
    ASSERT_TRUE(session->SetTimeout(400));
    std::string reply = "unchanged";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session->Query("SYSMODE?", reply));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(400));
    EXPECT_LT(elapsed, milliseconds(400 + 2000));
    EXPECT_EQ(reply, "unchanged");
    EXPECT_EQ(session->TakeErrorText(), "Timeout expired before operation completed. (GPIB::9)");
    EXPECT_FALSE(session->HasError());
    // The mode switch and the reset stop at their failed query.
    EXPECT_FALSE(session->SetSystemMode("SCPI"));
    EXPECT_FALSE(session->ResetInstrument());
    EXPECT_TRUE(pauses.empty());
}

// Names the instances Tcp and Pty through the PrintTo above.
INSTANTIATE_TEST_SUITE_P(Transports, SilentInstrumentTest, ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
