// FRAM commands: blocks written and read back byte for byte, refused commands change nothing.
#include "SimulatorClient.h"
#include "SimulatorProcess.h"
#include "Transports.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The reply to SYSTEM:ERROR? when the error queue is empty.
const std::string noError = "0,\"No error\"";

// Builds a definite-length block: '#', the number of digits, the byte count, then the bytes. For
// "ab" that is "#12ab", and for 200 bytes it is "#3200" followed by the bytes.
std::string Block(const std::string& bytes)
{
    const std::string count = std::to_string(bytes.size());
    return "#" + std::to_string(count.size()) + count + bytes;
}

// Bytes a line reader would trip over: line feeds, zeros, block headers.
std::string AwkwardBytes(std::size_t size)
{
    // On every third step the 4-byte piece "\n#3\0" is appended, otherwise one byte of i*37 cut to
    // a char. resize trims the last piece: for size 5 the result is the 4-byte piece plus the byte
    // 37.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes += i % 3 == 0 ? std::string("\n#3\0", 4) : std::string(1, static_cast<char>(i * 37));
    bytes.resize(size);
    return bytes;
}

// The members are built in the order they are declared, so the simulator runs before the client
// asks for its resource. SetUp switches the diagnostic state on, since FRAM commands are refused
// without it.
class FramTest : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override { client.Send("DIAG:INT ON\n"); }

    // separator allows a space to go before the block, for checking that the parser accepts one.
    void Write(int slot, int offset, const std::string& bytes, const char* separator = ",")
    {
        client.Send("Diag:int:wrfram " + std::to_string(slot) + "," + std::to_string(offset) + separator +
                    Block(bytes) + "\n");
    }

    // The raw reply: the block and its line feed.
    std::string ReadBack(int slot, int offset, std::size_t length)
    {
        // The expected length is the block header for that length plus the line feed. For 200
        // bytes that is "#3200" (5) + 200 + 1 = 206 bytes.
        client.Send("DIAG:INT:RDFRAM? " + std::to_string(slot) + ", " + std::to_string(offset) + ", " +
                    std::to_string(length) + "\n");
        return client.Read(Block(std::string(length, '\0')).size() + 1);
    }

    SimulatorProcess simulator{WithTransport(GetParam())};
    SimulatorClient client{simulator.Resource()};
};

TEST_P(FramTest, BlocksRoundTripWhateverBytesTheyHold)
{
    // The record goes to offsets 256 through 455, zeros to 0 through 255, and two line feeds to
    // the last two bytes of the 8192-byte slot.
    const std::string record = AwkwardBytes(200);
    Write(3, 256, record, ", ");
    Write(3, 0, std::string(256, '\0'));
    Write(3, 8190, "\n\n");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), noError);
    EXPECT_EQ(ReadBack(3, 256, 200), Block(record) + "\n");
    // Offsets 250 through 259 span six zero bytes from the zeroed area and then the first four
    // bytes of the record.
    EXPECT_EQ(ReadBack(3, 250, 10), Block(std::string(6, '\0') + record.substr(0, 4)) + "\n");
    EXPECT_EQ(ReadBack(3, 8190, 2), "#12\n\n\n");
    EXPECT_EQ(ReadBack(2, 256, 200), Block(std::string(200, '\0')) + "\n");  // other slots untouched
    // A whole slot of 8192 bytes is read in one block.
    EXPECT_EQ(ReadBack(1, 0, 8192), Block(std::string(8192, '\0')) + "\n");
    // A zero-length read gives the empty block "#10".
    EXPECT_EQ(ReadBack(3, 100, 0), "#10\n");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), noError);
}

struct RefusedCase {
    // error is the exact line that SYSTEM:ERROR? must then return.
    std::string command;  // sent with a line feed
    std::string error;
};

// Only the first 40 characters are printed, because one command carries more than 100000 bytes.
void PrintTo(const RefusedCase& refused, std::ostream* out)
{
    *out << refused.command.substr(0, 40);
}

class FramRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(FramRefusedTest, QueuesAnErrorAndChangesNothing)
{
    SimulatorProcess simulator({"--tcp", "0"});
    SimulatorClient client(simulator.Resource());
    // The off-state case is recognised by "diagnostic" in its error text, and only that case is
    // sent without the diagnostic state on.
    const bool outsideDiagnostic = GetParam().error.find("diagnostic") != std::string::npos;
    if (!outsideDiagnostic)
        client.Send("DIAG:INT ON\n");
    client.Send(GetParam().command + "\n");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), GetParam().error);
    // No reply came from the refused command, and every slot still reads zero.
    client.Send("DIAG:INT ON\n");
    // Slots 1 through 5 are the valid ones, since 0 and 6 are refused. A reply is "#48192" (6) +
    // 8192 + line feed = 8192 + 7 bytes.
    for (int slot = 1; slot <= 5; ++slot) {
        client.Send("DIAG:INT:RDFRAM? " + std::to_string(slot) + ", 0, 8192\n");
        EXPECT_EQ(client.Read(8192 + 7), "#48192" + std::string(8192, '\0') + "\n");
    }
    // The refused command queued exactly one error.
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), noError);
}

const std::string offState = "-221,\"Settings conflict;diagnostic state off\"";
const std::string badSlot = "-222,\"Data out of range;slot\"";
const std::string badAddress = "-222,\"Data out of range;FRAM address\"";

// An offset of 8191 plus 2 bytes and an offset of 8000 plus 193 bytes both run past the 8192-byte
// slot. "#2x" announces two count digits but has none. "#6100000" is six digits that give a count
// of 100000.
INSTANTIATE_TEST_SUITE_P(
    Fram, FramRefusedTest,
    testing::Values(RefusedCase{"Diag:int:wrfram 1,0,#11x", offState},
                    RefusedCase{"DIAG:INT:RDFRAM? 1, 0, 1", offState},
                    RefusedCase{"Diag:int:wrfram 0,0,#11x", badSlot},
                    RefusedCase{"Diag:int:wrfram 6,0,#11x", badSlot},
                    RefusedCase{"Diag:int:wrfram -1,0,#11x", badSlot},
                    RefusedCase{"DIAG:INT:RDFRAM? 0, 0, 1", badSlot},
                    RefusedCase{"DIAG:INT:RDFRAM? 6, 0, 1", badSlot},
                    RefusedCase{"Diag:int:wrfram 1,8191,#12xy", badAddress},
                    RefusedCase{"Diag:int:wrfram 1,-1,#11x", badAddress},
                    RefusedCase{"DIAG:INT:RDFRAM? 1, 8000, 193", badAddress},
                    RefusedCase{"DIAG:INT:RDFRAM? 1, 0, -1", badAddress},
                    RefusedCase{"Diag:int:wrfram 1,0", "-109,\"Missing parameter\""},
                    RefusedCase{"DIAG:INT:RDFRAM? 1,, 1", "-109,\"Missing parameter\""},
                    RefusedCase{"DIAG:INT:RDFRAM? 1, 0, 1, 2", "-108,\"Parameter not allowed\""},
                    RefusedCase{"Diag:int:wrfram x,0,#11x", "-104,\"Data type error\""},
                    RefusedCase{"Diag:int:wrfram 1,0,x", "-161,\"Invalid block data\""},
                    RefusedCase{"Diag:int:wrfram 1,0,#11x junk", "-161,\"Invalid block data\""},
                    RefusedCase{"Diag:int:wrfram 1,0,#2x", "-161,\"Invalid block data\""},
                    RefusedCase{"Diag:int:wrfram 1,0,#11x,#11y", "-108,\"Parameter not allowed\""},
                    // A block past the reader's bound is read by its length but not kept.
                    RefusedCase{"Diag:int:wrfram 1,0,#6100000" + std::string(100000, 'z'),
                                "-223,\"Too much data\""}));

// The first client leaves after sending 3 of the 200 bytes its block header announced.
TEST(FramConnection, ClientGoneInsideABlockLeavesNothingBehind)
{
    SimulatorProcess simulator({"--tcp", "0"});
    {
        SimulatorClient client(simulator.Resource());
        client.Send("DIAG:INT ON\nDiag:int:wrfram 1,0,#3200abc");
    }
    // The new connection parses from a clean start: its first line is answered normally, and slot
    // 1 still holds zeros.
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
    client.Send("DIAG:INT:RDFRAM? 1, 0, 3\n");
    EXPECT_EQ(client.Read(6), std::string("#13\0\0\0", 6));
}

// FramTest runs over both transports, with Tcp and Pty as the instance names.
INSTANTIATE_TEST_SUITE_P(Transports, FramTest, testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return TransportName(info.param); });

}  // namespace
