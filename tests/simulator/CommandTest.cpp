// Command lines: replies and the errors they queue, over TCP and a pseudo-terminal.
#include "SimulatorClient.h"
#include "SimulatorProcess.h"
#include "Transports.h"

#include <gtest/gtest.h>

namespace {

// One line of a scripted exchange: the command text, and the exact reply a query must give.
struct Step {
    const char* command;
    const char* reply;  // null: the command answers nothing
};

// The reply that an empty error queue gives.
const char* const noError = "0,\"No error\"";

class CommandTest : public testing::TestWithParam<Transport> {
protected:
    // Steps run in order over one connection: queries must match exactly, and other commands are
    // sent with a line feed. The final error query also checks that no error was left queued.
    void Run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.command);
            if (step.reply)
                EXPECT_EQ(client.Query(step.command), std::optional<std::string>(step.reply));
            else
                client.Send(std::string(step.command) + "\n");
        }
        // A reply to a command that should answer nothing would show up here.
        EXPECT_EQ(client.Query("SYSTEM:ERROR?"), std::optional<std::string>(noError));
    }

    // The client connects to the resource the simulator reports, so it must be declared after the
    // simulator.
    SimulatorProcess simulator{WithTransport(GetParam())};
    SimulatorClient client{simulator.Resource()};
};

TEST_P(CommandTest, ModesAndStateRegisters)
{
    // Headers ignore case. QL2200A mode rejects *SAV and takes STORE and RECALL, and SCPI mode the
    // reverse. An empty register and an out-of-range 11 queue errors of their own. Leading blanks
    // and a trailing carriage return are dropped, and an empty line queues nothing.
    Run({
        {"SYSMODE?", "SCPI"},
        {"sysmode ql2200a", nullptr},
        {"SyStEm:ErRoR?", noError},
        {"SYSMODE?", "QL2200A"},
        {"*SAV 1", nullptr},
        {"SYSTEM:ERROR?", "-113,\"Undefined header\""},
        {"STORE 1", nullptr},
        {"RECALL 1", nullptr},
        {"RECALL 2", nullptr},
        {"SYSTEM:ERROR?", "-221,\"Settings conflict;register empty\""},
        {"STORE 11", nullptr},
        {"SYSTEM:ERROR?", "-222,\"Data out of range\""},
        {"STORE x", nullptr},
        {"SYSTEM:ERROR?", "-104,\"Data type error\""},
        {"SYSMODE SCPI", nullptr},
        {"RECALL 1", nullptr},
        {"SYSTEM:ERROR?", "-113,\"Undefined header\""},
        {"*SAV 10", nullptr},
        {"*RCL 10", nullptr},
        {"SYSMODE FOO", nullptr},
        {"SYSTEM:ERROR?", "-224,\"Illegal parameter value\""},
        {"SYSMODE", nullptr},
        {"SYSTEM:ERROR?", "-109,\"Missing parameter\""},
        {"SYSMODE? SCPI", nullptr},
        {"SYSTEM:ERROR?", "-108,\"Parameter not allowed\""},
        {"NOSUCH:COMMAND?", nullptr},
        {"SYSTEM:ERROR?", "-113,\"Undefined header\""},
        {"SYSTEM:ERROR?", noError},
        {"  SYSMODE?\r", "SCPI"},
        {"", nullptr},
    });
}

TEST_P(CommandTest, PeekPokeAndDiagnosticState)
{
    // Addresses may be #H hex in either case, or decimal; #H1000000 is one past the highest
    // address peeked here. RDFRAM? needs the diagnostic state to be on.
    Run({
        {"DIAG:INT:PEEK? #H0FFFFE0", "255"},
        {"diag:int:peek? #hfffffe", "255"},
        {"DIAG:INT:PEEK? 0", "255"},
        {"DIAG:INT:PEEK? #H1000000", nullptr},
        {"SYSTEM:ERROR?", "-222,\"Data out of range\""},
        {"DIAG:INT:PEEK? #HXYZ", nullptr},
        {"SYSTEM:ERROR?", "-104,\"Data type error\""},
        {"DIAG:INT MAYBE", nullptr},
        {"SYSTEM:ERROR?", "-224,\"Illegal parameter value\""},
        {"DIAG:INT ON", nullptr},
        {"DIAG:INT:POKE 0,2", nullptr},
        {"SYSTEM:ERROR?", "-224,\"Illegal parameter value\""},
        // The reset poke leaves the diagnostic state and empties the error queue.
        {"BOGUS", nullptr},
        {"DIAG:INT:POKE 0,1", nullptr},
        {"SYSTEM:ERROR?", noError},
        {"DIAG:INT:RDFRAM? 1, 0, 1", nullptr},
        {"SYSTEM:ERROR?", "-221,\"Settings conflict;diagnostic state off\""},
        {"DIAG:INT ON", nullptr},
        {"DIAG:INT OFF", nullptr},
        {"DIAG:INT:RDFRAM? 1, 0, 1", nullptr},
        {"SYSTEM:ERROR?", "-221,\"Settings conflict;diagnostic state off\""},
    });
}

// Fourteen errors are queued: the first nine are kept, the overflow entry takes the tenth place,
// and the rest are dropped.
TEST_P(CommandTest, ErrorQueueKeepsItsOldestEntriesAndReportsOverflow)
{
    client.Send("BOGUS\nSYSMODE FOO\n");
    for (int i = 0; i < 12; ++i)
        client.Send("SYSMODE\n");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "-224,\"Illegal parameter value\"");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "-109,\"Missing parameter\"");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), noError);
}

// The mode belongs to the simulator, not to a connection: each later client sees the QL2200A that
// the first one set.
TEST_P(CommandTest, ClientsOneAfterAnother)
{
    client.Send("SYSMODE QL2200A\n");
    EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
    for (int i = 0; i < 3; ++i) {
        // Each client closes at the end of its turn, so the connections come one after another.
        SimulatorClient next(simulator.Resource());
        EXPECT_EQ(next.Query("SYSMODE?"), "QL2200A");
    }
}

TEST_P(CommandTest, EndsCleanlyOnSigterm)
{
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
    // A clean stop must give exit status 0 and close the client's connection.
    EXPECT_EQ(simulator.Stop(), 0);
    EXPECT_TRUE(client.Closed());
}

INSTANTIATE_TEST_SUITE_P(Transports, CommandTest, testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return TransportName(info.param); });

TEST(CommandTcp, ConnectionsAreServedSideBySide)
{
    SimulatorProcess simulator({"--tcp", "0"});
    SimulatorClient first(simulator.Resource());
    SimulatorClient second(simulator.Resource());
    // A half-sent line on one connection does not hold up the other.
    first.Send("SYSMO");
    EXPECT_EQ(second.Query("SYSMODE?"), "SCPI");
    // The half-sent SYSMO joins DE? to form SYSMODE?, so each connection keeps its own partial
    // line.
    EXPECT_EQ(first.Query("DE?"), "SCPI");
}

TEST(CommandTcp, UsageAndBadArguments)
{
    // Started through the test support, a bad command line prints no resource string.
    EXPECT_THROW(SimulatorProcess({"--tcp", "0", "--mode", "FAST"}), std::runtime_error);
    // Both transports together, and a record fault given with no transport, also make the start
    // fail.
    EXPECT_THROW(SimulatorProcess({"--tcp", "0", "--pty"}), std::runtime_error);
    EXPECT_THROW(SimulatorProcess({"--record-code", "1"}), std::runtime_error);
    // Mode names on the command line are accepted in lower case.
    SimulatorProcess legacy({"--tcp", "0", "--mode", "ql2200a"});
    SimulatorClient client(legacy.Resource());
    EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
}

}  // namespace
