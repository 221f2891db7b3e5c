// Reads, writes, timeouts and failures over a real loopback TCP connection.
#include "PeerEnd.h"
#include "VisaTest.h"

#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test in this fixture gets a session opened to listener with the default 2000 ms timeout,
// plus the peer end that accepted it.
class TcpTest : public VisaTest {
protected:
    void SetUp() override
    {
        VisaTest::SetUp();
        // Accept takes the connection this open makes, so the open comes first.
        vi = Open(listener.Resource());
        peer = listener.Accept();
    }

    LoopbackListener listener;
    ViSession vi = VI_NULL;
    PeerEnd peer;
};

TEST_F(TcpTest, QueryWritesTheCommandAndReadsOneReplyWithItsLineFeed)
{
    // Both replies go out in one send, so the query must stop at the first line feed and leave the
    // rest buffered.
    peer.Send("SCPI\nQL2200A\n");
    ViChar buffer[1024];
    ViUInt32 size = sizeof buffer;
    // size goes in as the buffer length and comes back as the count stored: 5 for "SCPI\n", line
    // feed included.
    ASSERT_EQ(viQueryf(vi, "%s\n", "%#t", "SYSMODE?", &size, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "SCPI\n");
    EXPECT_EQ(size, 5u);
    // Nine bytes are expected: the eight of SYSMODE? plus the line feed that the "%s\n" write
    // format adds.
    EXPECT_EQ(peer.Receive(9), "SYSMODE?\n");

    // The second reply arrived with the first and waits for the next read.
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Scan(vi, status), "QL2200A\n");
    EXPECT_EQ(status, VI_SUCCESS);
}

// Describes one bounded-reply case: the reply length, the size given to viScanf, the count
// expected to be stored, and whether a line feed is expected among the stored bytes.
struct ReplyCase {
    const char* name;
    std::size_t replyLength;  // characters before the line feed
    ViUInt32 bufferSize;
    std::size_t expectStored;
    bool expectLineFeed;

    friend std::ostream& operator<<(std::ostream& out, const ReplyCase& c) { return out << c.name; }
};

class TcpReplyBound : public TcpTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(TcpReplyBound, StoresAtMostSizeMinusOneAndTheNextReplyStartsClean)
{
    const ReplyCase& c = GetParam();
    std::string reply;
    // The reply cycles through A to Z, so a misplaced byte shows up in the comparison.
    for (std::size_t i = 0; i < c.replyLength; ++i)
        reply += static_cast<char>('A' + i % 26);
    // NEXT follows at once, so any unread tail of the long reply would surface in the Scan at the
    // end.
    peer.Send(reply + "\nNEXT\n");

    // A larger buffer filled with a marker shows that nothing is written past the size given.
    std::string buffer(c.bufferSize + 64, '#');
    ViUInt32 size = c.bufferSize;
    ASSERT_EQ(viScanf(vi, "%#t", &size, buffer.data()), VI_SUCCESS);
    EXPECT_EQ(size, c.expectStored);
    // The stored bytes must be a prefix of the reply plus its line feed. For OneTooLong, 1023
    // letters and a line feed make 1024 bytes. Size 1024 leaves room for 1023, so the line feed is
    // dropped.
    const std::string expected = (reply + "\n").substr(0, c.expectStored);
    EXPECT_EQ(buffer.substr(0, c.expectStored), expected);
    EXPECT_EQ(!expected.empty() && expected.back() == '\n', c.expectLineFeed);
    // With size 0 there is no room even for the terminator, so the terminator is only checked when
    // the size is at least 1.
    if (c.bufferSize > 0) {
        EXPECT_EQ(buffer[c.expectStored], '\0');
    }
    // Every byte from the given size on must still be '#'.
    EXPECT_EQ(buffer.find_first_not_of('#', c.bufferSize), std::string::npos);

    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Scan(vi, status), "NEXT\n");
    EXPECT_EQ(status, VI_SUCCESS);
}

// ExactFit's 1022 letters and line feed fill the 1023 usable bytes exactly, so the line feed is
// kept. EmptyReply stores only the line feed, a count of 1. RoomForZeroOnly gets just a
// terminator.
INSTANTIATE_TEST_SUITE_P(Replies, TcpReplyBound, ::testing::Values(
    ReplyCase{"LongReply", 2000, 1024, 1023, false},
    ReplyCase{"VeryLongReply", 20000, 1024, 1023, false},
    ReplyCase{"ExactFit", 1022, 1024, 1023, true},
    ReplyCase{"OneTooLong", 1023, 1024, 1023, false},
    ReplyCase{"EmptyReply", 0, 1024, 1, true},
    ReplyCase{"RoomForZeroOnly", 5, 1, 0, false},
    ReplyCase{"NoRoomAtAll", 5, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TcpTest, ReplyArrivingInPiecesIsAssembled)
{
    std::thread instrument([this] {
        for (const char* piece : {"12", "34", "5\n"}) {
            // The pauses spread the pieces out in time, so Scan has to keep reading until the line
            // feed arrives.
            std::this_thread::sleep_for(20ms);
            peer.Send(piece);
        }
    });
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Scan(vi, status), "12345\n");
    EXPECT_EQ(status, VI_SUCCESS);
    instrument.join();
}

struct ReadCase {
    const char* name;
    const char* sent;
    // The length is given explicitly because sent can contain a zero byte, as in Handshake.
    std::size_t sentLength;
    ViUInt32 count;
    ViStatus expectStatus;
    ViUInt32 expectCount;

    friend std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }
};

class TcpRead : public TcpTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TcpRead, ReturnsOnCountOrTimeout)
{
    const ReadCase& c = GetParam();
    // A 100 ms timeout keeps the cases that time out short.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    peer.Send(std::string_view(c.sent, c.sentLength));
    ViByte buffer[64] = {};
    // count starts at 99, so every case proves that viRead overwrites it.
    ViUInt32 count = 99;
    EXPECT_EQ(viRead(vi, buffer, c.count, &count), c.expectStatus);
    EXPECT_EQ(count, c.expectCount);
    EXPECT_EQ(std::memcmp(buffer, c.sent, count), 0);
}

// Here, viRead ends once count bytes are in. The status is VI_SUCCESS when the last byte is a line
// feed, as with OK\n. Otherwise it is VI_SUCCESS_MAX_CNT, even with an earlier line feed: A\nB
// returns all 3 bytes. Fewer bytes than asked end in VI_ERROR_TMO with what arrived counted, 2 for
// Partial and 0 for Nothing.
INSTANTIATE_TEST_SUITE_P(Reads, TcpRead, ::testing::Values(
    ReadCase{"Handshake", "E\0", 2, 2, VI_SUCCESS_MAX_CNT, 2},
    ReadCase{"EndsWithLineFeed", "OK\n", 3, 3, VI_SUCCESS, 3},
    ReadCase{"LineFeedNotLast", "A\nB", 3, 3, VI_SUCCESS_MAX_CNT, 3},
    ReadCase{"MoreThanAsked", "ABCDEF", 6, 4, VI_SUCCESS_MAX_CNT, 4},
    ReadCase{"Partial", "AB", 2, 5, VI_ERROR_TMO, 2},
    ReadCase{"Nothing", "", 0, 2, VI_ERROR_TMO, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TcpTest, BytesBeyondOneReadStayForTheNext)
{
    peer.Send("ABCDEF\n");
    ViByte buffer[8] = {};
    ViUInt32 count = 0;
    // Only A and B are taken. CDEF and the line feed stay buffered and are what Scan returns next.
    ASSERT_EQ(viRead(vi, buffer, 2, &count), VI_SUCCESS_MAX_CNT);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Scan(vi, status), "CDEF\n");
}

TEST_F(TcpTest, TimeoutIsHonoured)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    const auto start = Clock::now();
    ViStatus status = VI_SUCCESS;
    Scan(vi, status);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_GE(elapsed, 200ms);
    // The lower bound is the 200 ms set. The upper bound is generous, to allow for a loaded
    // machine.
    EXPECT_LT(elapsed, 2200ms);
    EXPECT_EQ(Describe(vi, status), "Timeout expired before operation completed.");
}

TEST_F(TcpTest, EachReadWaitsForTheTimeoutSetBeforeIt)
{
    // A read that kept an earlier timeout would give up on the late reply or, waiting without
    // end, take it for the immediate read.
    std::thread instrument([this] {
        std::this_thread::sleep_for(400ms);
        peer.Send("LATE\n");
    });
    ViStatus status = VI_SUCCESS;
    // The reply comes after 400 ms. Both the 50 ms read and the immediate read must time out
    // before it arrives.
    for (const ViAttrState timeout : {ViAttrState{50}, ViAttrState{VI_TMO_IMMEDIATE}}) {
        EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout), VI_SUCCESS);
        Scan(vi, status);
        EXPECT_EQ(status, VI_ERROR_TMO) << "timeout " << timeout;
    }
    // Only the 5000 ms read waits long enough to get it.
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    EXPECT_EQ(Scan(vi, status), "LATE\n");
    EXPECT_EQ(status, VI_SUCCESS);
    instrument.join();
}

TEST_F(TcpTest, WritesGoOutExactlyAsFormatted)
{
    // A 3000-character argument shows that formatted output is not cut to a small fixed size.
    const std::string longArgument(3000, 'x');
    ASSERT_EQ(viPrintf(vi, "%s\n", "DIAG:INT ON"), VI_SUCCESS);
    // %5.2f of 3.14159 pads to a width of five, giving " 3.14".
    ASSERT_EQ(viPrintf(vi, "SYSMODE %s;%d;%5.2f\n", "SCPI", -7, 3.14159), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "%s\n", longArgument.c_str()), VI_SUCCESS);
    const ViByte binary[] = {0x63, 0x00, 0x0A, 0xFF, 0x25};
    ViUInt32 written = 0;
    // viWrite sends the bytes unformatted and reports all five as written.
    ASSERT_EQ(viWrite(vi, binary, sizeof binary, &written), VI_SUCCESS);
    EXPECT_EQ(written, sizeof binary);

    const std::string expected = "DIAG:INT ON\nSYSMODE SCPI;-7; 3.14\n" + longArgument + "\n" +
        std::string(reinterpret_cast<const char*>(binary), sizeof binary);
    // Everything arrives in order as one stream, with nothing added or dropped between the writes.
    EXPECT_EQ(peer.Receive(expected.size()), expected);
}

TEST_F(TcpTest, FormatsThatCouldReachPastTheArgumentsAreRefusedBeforeAnythingIsSent)
{
    int written = 0;
    // %n would write through an argument and %1$s picks arguments by position, so both are
    // refused.
    EXPECT_EQ(viPrintf(vi, "AB%n\n", &written), VI_ERROR_INV_FMT);
    EXPECT_EQ(viPrintf(vi, "%1$s\n", "x"), VI_ERROR_INV_FMT);
    ViChar buffer[16];
    ViUInt32 size = sizeof buffer;
    // %t without # has no size argument to bound the read, so both viScanf and viQueryf refuse it.
    EXPECT_EQ(viScanf(vi, "%t", buffer), VI_ERROR_INV_FMT);
    EXPECT_EQ(viQueryf(vi, "%s\n", "%t", "SYSMODE?", buffer), VI_ERROR_INV_FMT);
    // A null size pointer or a null buffer pointer gives VI_ERROR_USER_BUF.
    EXPECT_EQ(viQueryf(vi, "%s\n", "%#t", "SYSMODE?", nullptr, buffer), VI_ERROR_USER_BUF);
    EXPECT_EQ(viQueryf(vi, "%s\n", "%#t", "SYSMODE?", &size, nullptr), VI_ERROR_USER_BUF);
    // An empty receive after 100 ms shows that none of the refused calls sent its command.
    EXPECT_EQ(peer.Receive(1, 100ms), "");
}

TEST_F(TcpTest, QueryTakesTheReadArgumentsAfterEveryKindOfWriteArgument)
{
    peer.Send("7\n");
    ViChar buffer[8];
    ViUInt32 size = sizeof buffer;
    // To reach &size and buffer, the layer must step over each write argument according to its
    // type. The output traces as: Q, 1, 2, 3, 4, then %*d takes width 5 for 6, giving four spaces
    // and 6. Next, %.*s with precision 2 turns xyz into xy, then come 1.5 and 2.5, nullptr printed
    // as (nil), and %% as %.
    ASSERT_EQ(viQueryf(vi, "%c%hhd%ld%lld%zu%*d%.*s%Lg%g%p%%\n", "%#t", 'Q', 1, 2L, 3LL, std::size_t{4}, 5, 6,
                       2, "xyz", 1.5L, 2.5, nullptr, &size, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "7\n");
    EXPECT_EQ(peer.Receive(64, 200ms), "Q1234    6xy1.52.5(nil)%\n");
}

TEST_F(TcpTest, FlushDiscardsPendingInput)
{
    peer.Send("FIRST\nSTALE\n");
    ViStatus status = VI_SUCCESS;
    ASSERT_EQ(Scan(vi, status), "FIRST\n");
    peer.Send("MORE STALE\n");
    // STALE, already received, and MORE STALE, sent before the flush, are both discarded, so the
    // next Scan sees only FRESH.
    EXPECT_EQ(viFlush(vi, VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD), VI_SUCCESS);
    peer.Send("FRESH\n");
    EXPECT_EQ(Scan(vi, status), "FRESH\n");
    // A mask of 0, or one with the bit 0x100 set, is rejected with VI_ERROR_INV_MASK.
    EXPECT_EQ(viFlush(vi, 0), VI_ERROR_INV_MASK);
    EXPECT_EQ(viFlush(vi, 0x100), VI_ERROR_INV_MASK);
}

// Describes one attribute setting: the attribute, its value and the status expected from
// viSetAttribute.
struct AttributeCase {
    const char* name;
    ViAttr attribute;
    ViAttrState value;
    ViStatus expect;

    friend std::ostream& operator<<(std::ostream& out, const AttributeCase& c) { return out << c.name; }
};

class TcpAttribute : public TcpTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(TcpAttribute, AnswersAsASocketCan)
{
    EXPECT_EQ(viSetAttribute(vi, GetParam().attribute, GetParam().value), GetParam().expect);
}

// On a socket session, VI_ATTR_SEND_END_EN accepts only true or false, while the serial attributes
// and an unknown one are unsupported. Timeouts up to 0x7FFFFFFF are taken as given. 3000000000
// fits in 32 bits but draws VI_WARN_NSUP_ATTR_STATE, and 1 << 40 does not fit and is refused.
INSTANTIATE_TEST_SUITE_P(Attributes, TcpAttribute, ::testing::Values(
    AttributeCase{"SendEndOff", VI_ATTR_SEND_END_EN, VI_FALSE, VI_SUCCESS},
    AttributeCase{"SendEndOn", VI_ATTR_SEND_END_EN, VI_TRUE, VI_SUCCESS},
    AttributeCase{"SendEndBad", VI_ATTR_SEND_END_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
    AttributeCase{"Baud", VI_ATTR_ASRL_BAUD, 9600, VI_ERROR_NSUP_ATTR},
    AttributeCase{"EndIn", VI_ATTR_ASRL_END_IN, VI_ASRL_END_NONE, VI_ERROR_NSUP_ATTR},
    AttributeCase{"Unknown", 0x3FFF0999, 1, VI_ERROR_NSUP_ATTR},
    AttributeCase{"TimeoutImmediate", VI_ATTR_TMO_VALUE, VI_TMO_IMMEDIATE, VI_SUCCESS},
    AttributeCase{"TimeoutInfinite", VI_ATTR_TMO_VALUE, VI_TMO_INFINITE, VI_SUCCESS},
    AttributeCase{"TimeoutLongest", VI_ATTR_TMO_VALUE, 0x7FFFFFFF, VI_SUCCESS},
    AttributeCase{"TimeoutLimited", VI_ATTR_TMO_VALUE, 3000000000u, VI_WARN_NSUP_ATTR_STATE},
    AttributeCase{"TimeoutBeyond32Bits", VI_ATTR_TMO_VALUE, 1ull << 40, VI_ERROR_NSUP_ATTR_STATE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TcpTest, LimitedTimeoutStillWaits)
{
    // Even after the warning the timeout must still mean a long wait, so the reply sent after 50
    // ms is read and does not time out.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 3000000000u), VI_WARN_NSUP_ATTR_STATE);
    std::thread instrument([this] {
        std::this_thread::sleep_for(50ms);
        peer.Send("LATE\n");
    });
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Scan(vi, status), "LATE\n");
    EXPECT_EQ(status, VI_SUCCESS);
    instrument.join();
}

TEST_F(TcpTest, ClosedConnectionEndsReadsAndWritesWithAStatus)
{
    peer.Close();
    ViStatus status = VI_SUCCESS;
    // A read after the peer has closed fails with VI_ERROR_CONN_LOST, and the description names
    // the peer's address and port.
    Scan(vi, status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    EXPECT_NE(Describe(vi, status).find("127.0.0.1:" + std::to_string(listener.Port())), std::string::npos)
        << Describe(vi, status);

    // Writes into a connection the far end has closed fail (no SIGPIPE ends the process).
    const ViByte bytes[64] = {};
    ViStatus writeStatus = VI_SUCCESS;
    // The first writes can still succeed into the socket buffer before the closed end is noticed,
    // so up to 100 writes are tried until one fails.
    for (int i = 0; i < 100 && writeStatus == VI_SUCCESS; ++i) {
        ViUInt32 written = 0;
        writeStatus = viWrite(vi, bytes, sizeof bytes, &written);
    }
    EXPECT_EQ(writeStatus, VI_ERROR_CONN_LOST);
}

TEST_F(TcpTest, PeerClosingDuringAReadEndsItPromptly)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    std::thread instrument([this] {
        std::this_thread::sleep_for(50ms);
        peer.Close();
    });
    const auto start = Clock::now();
    ViByte buffer[4];
    ViUInt32 count = 0;
    // The 10 s timeout is set, yet the close 50 ms in must end the read, with 5 s as the bound.
    EXPECT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_ERROR_CONN_LOST);
    EXPECT_LT(Clock::now() - start, 5s);
    instrument.join();
}

TEST_F(VisaTest, RefusedConnectionTellsWhoRefused)
{
    std::string resource;
    unsigned port = 0;
    {
        LoopbackListener closed;
        resource = closed.Resource();
        port = closed.Port();
    }
    ViSession vi = VI_NULL;
    const ViStatus status = viOpen(rm, resource.c_str(), 0, 2000, &vi);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    const std::string expected = "Connection refused by 127.0.0.1:" + std::to_string(port);
    // The refusal detail names the address and port, whether it is asked for with VI_NULL or with
    // the resource manager.
    EXPECT_NE(Describe(VI_NULL, status).find(expected), std::string::npos) << Describe(VI_NULL, status);
    EXPECT_NE(Describe(rm, status).find(expected), std::string::npos);
}

}  // namespace
