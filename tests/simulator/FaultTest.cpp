// Injected faults on command lines: override answers, silence, dropped connections, delays.
#include "SimulatorClient.h"
#include "SimulatorProcess.h"
#include "Transports.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Long enough that a reply due at once has surely come.
constexpr auto silence = 300ms;

// One test case: each entry of args becomes its own --answer option, query is the line sent, and
// reply is the line expected back.
struct AnswerCase {
    std::vector<std::string> args;
    const char* query;
    std::optional<std::string> reply;
};

// gtest calls this overload to print a parameter in its messages; printing only the query keeps
// them short.
void PrintTo(const AnswerCase& answer, std::ostream* out)
{
    *out << answer.query;
}

class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, OverridesTheReply)
{
    // Port 0 lets the simulator take whatever port it gets, which Resource() then reports.
    std::vector<std::string> args{"--tcp", "0"};
    // Each entry gets its own "--answer" flag, so {"A=1", "B=2"} becomes --answer A=1 --answer
    // B=2.
    for (const std::string& arg : GetParam().args)
        args.insert(args.end(), {"--answer", arg});
    SimulatorProcess simulator(args);
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query(GetParam().query), GetParam().reply);
    // An overridden reply queues no error, so the error queue is still empty afterwards.
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "0,\"No error\"");
}

// The key is matched without regard to case and split at its first '=', so "x=y" is the reply and
// "=" alone gives an empty one. A key without parameters matches the command with any parameters,
// while one with parameters matches only those: #H0FFFFE1 still reads 255. With the same key given
// twice, the first one wins.
INSTANTIATE_TEST_SUITE_P(
    Faults, AnswerTest,
    testing::Values(AnswerCase{{"SYSMODE?=scpi"}, "SYSMODE?", "scpi"},
                    AnswerCase{{"SYSMODE?="}, "SYSMODE?", ""},
                    AnswerCase{{"sysmode?=x=y"}, "SYSMODE?", "x=y"},
                    AnswerCase{{"DIAG:INT:PEEK?=300"}, "DIAG:INT:PEEK? #H0FFFFE3", "300"},
                    AnswerCase{{"DIAG:INT:PEEK? #H0FFFFE0=65"}, "DIAG:INT:PEEK? #H0FFFFE0", "65"},
                    AnswerCase{{"DIAG:INT:PEEK? #H0FFFFE0=65"}, "DIAG:INT:PEEK? #H0FFFFE1", "255"},
                    // A command that answers nothing answers the text; the command is not run.
                    AnswerCase{{"BOGUS=fine"}, "BOGUS", "fine"},
                    AnswerCase{{"SYSMODE?=first", "SYSMODE?=second"}, "SYSMODE?", "first"}));

// Each line fault is checked over both the TCP socket and the pseudo-terminal.
class LineFaultTest : public testing::TestWithParam<Transport> {};

TEST_P(LineFaultTest, SilentAfterRunsCommandsButAnswersNothing)
{
    SimulatorProcess simulator(WithTransport(GetParam(), {"--silent-after", "2"}));
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
    client.Send("SYSMODE QL2200A\n");
    // The silence wait is long enough that a missing reply means none was sent.
    EXPECT_EQ(client.Query("SYSMODE?", silence), std::nullopt);
    client.Send("n");
    EXPECT_EQ(client.Read(2, silence), "");
    // The log is read only after the process has stopped.
    simulator.Stop();
    const std::vector<std::string> log = simulator.LogLines();
    EXPECT_EQ(log, (std::vector<std::string>{"SYSMODE?", "SYSMODE QL2200A", "SYSMODE?", "n"}));
}

// With zero, not even the first line is answered; this holds for the single-byte "n" as well as a
// query.
TEST_P(LineFaultTest, SilentAfterZeroNeverAnswers)
{
    SimulatorProcess simulator(WithTransport(GetParam(), {"--silent-after", "0"}));
    SimulatorClient client(simulator.Resource());
    client.Send("n");
    EXPECT_EQ(client.Read(2, silence), "");
    EXPECT_EQ(client.Query("SYSMODE?", silence), std::nullopt);
}

// The reply to "SYSMODE?" must not arrive sooner than 400 ms after the send. The "n" that follows
// in the same write is still answered with its two bytes, E and a NUL, once its own delay has
// passed.
TEST_P(LineFaultTest, DelayHoldsEveryReplyBack)
{
    SimulatorProcess simulator(WithTransport(GetParam(), {"--delay", "400"}));
    SimulatorClient client(simulator.Resource());
    const auto start = std::chrono::steady_clock::now();
    client.Send("SYSMODE?\nn");
    EXPECT_EQ(client.ReadLine(), "SCPI");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    // The literal needs an explicit length of 2, or its NUL would end the string at one byte.
    EXPECT_EQ(client.Read(2), std::string("E\0", 2));
}

// The first connection closes after its second command line, even though only one of the two lines
// was answered. The mode set there is still QL2200A on the next connection.
TEST_P(LineFaultTest, CloseAfterDropsTheConnectionAfterTheNthReply)
{
    SimulatorProcess simulator(WithTransport(GetParam(), {"--close-after", "2"}));
    {
        SimulatorClient client(simulator.Resource());
        client.Send("SYSMODE QL2200A\n");
        EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
        EXPECT_TRUE(client.Closed());
    }
    // The next connection (a new terminal) counts afresh.
    if (GetParam() == Transport::Pty)
        simulator.NextResource();
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
    EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
    EXPECT_TRUE(client.Closed());
}

// Over TCP, accepting the connection is enough to trigger the drop. A terminal has to receive its
// first byte before it counts.
TEST_P(LineFaultTest, CloseAfterZeroDropsAtOnce)
{
    SimulatorProcess simulator(WithTransport(GetParam(), {"--close-after", "0"}));
    SimulatorClient client(simulator.Resource());
    if (GetParam() == Transport::Pty)
        client.Send("S");  // a terminal has no moment of connecting: its first byte counts
    EXPECT_TRUE(client.Closed());
}

// The name generator gives the instances the readable suffixes Tcp and Pty.
INSTANTIATE_TEST_SUITE_P(Faults, LineFaultTest, testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return TransportName(info.param); });

}  // namespace
