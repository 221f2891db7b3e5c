// The firmware download byte protocol: probe, start bytes, records and their reply codes,
// flash programmed and read back with peeks.
#include "Records.h"
#include "SimulatorClient.h"
#include "SimulatorProcess.h"
#include "Transports.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The two-byte acceptance that the probe, each start byte and each accepted record receive.
const std::string good = Reply(0);
const std::string pageDone = good + good + good;  // the closing record's reply and two more

// The checksum the main image's checksum record carries: the sum over pages 08h-0Eh, each
// erased byte counted as FFh (7 x 64 KiB of FFh sum to 0 modulo 65536).
std::uint16_t ImageChecksum(const std::string& bytesInMainPages)
{
    // Each byte adds its difference from FFh, offset by 10000h to stay unsigned, and the cast
    // keeps the sum modulo 65536. For "hello!": 565 minus 6 x 255 is -965, giving FC3Bh.
    unsigned sum = 0;
    for (unsigned char c : bytesInMainPages)
        sum += c + 0x10000u - 0xFF;
    return static_cast<std::uint16_t>(sum);
}

std::string ChecksumRecord(std::uint16_t checksum)
{
    // A data record at FFFEh with the checksum low byte first, so peeks at FFFFFEh and FFFFFFh
    // read the low and high bytes.
    return DataRecord(0xFFFE, {static_cast<char>(checksum & 0xFF), static_cast<char>(checksum >> 8)});
}

class DownloadTest : public testing::Test {
protected:
    // Each test starts its own simulator, on an ephemeral TCP port unless a subclass passes other
    // arguments.
    explicit DownloadTest(std::vector<std::string> args = {"--tcp", "0"}) : simulator(std::move(args)) {}

    // Sends raw bytes and waits up to two seconds for replyBytes bytes; any shortfall shows up as
    // a mismatch in the whole-string comparison.
    std::string Exchange(const std::string& bytes, std::size_t replyBytes = 2)
    {
        client.Send(bytes);
        return client.Read(replyBytes, 2s);
    }

    std::string Peek(unsigned address)
    {
        char command[64];
        // Seven hex digits follow #H: 81234h prints as #H0081234.
        std::snprintf(command, sizeof command, "DIAG:INT:PEEK? #H%07X", address);
        return client.Query(command).value_or("no reply");
    }

    SimulatorProcess simulator;
    SimulatorClient client{simulator.Resource()};
};

class DownloadTransportTest : public DownloadTest, public testing::WithParamInterface<Transport> {
protected:
    DownloadTransportTest() : DownloadTest(WithTransport(GetParam())) {}
};

TEST_P(DownloadTransportTest, MainImageIsProgrammedAndReadBack)
{
    // Sixteen bytes, the name padded with zero bytes, written at FFE0h on page FFh next to the
    // sixteen stamp bytes.
    const std::string name("MAIN.HEX\0\0\0\0\0\0\0\0", 16);
    const std::string stamps("\x10\x20\x30\x40\x11\x21\x31\x41\0\0\0\0\0\0\0\0", 16);
    const std::vector<std::string> records = {
        PageRecord(0x08), DataRecord(0x1234, "hello"), EndOfPage(),
        PageRecord(0x0E), DataRecord(0xFFFF, "!"), EndOfPage(),
        PageRecord(0xFF), DataRecord(0xFFE0, name), DataRecord(0xFFF0, stamps),
        ChecksumRecord(ImageChecksum("hello!")), EndOfDownload()};
    EXPECT_EQ(Exchange("n"), good);
    EXPECT_EQ(Exchange("b"), good);
    for (const std::string& record : records) {
        // A record whose byte at index 3 is 01h or 0Fh closes a page or the download, and it gets
        // six reply bytes instead of two.
        const bool closing = record[3] == 0x01 || record[3] == 0x0F;
        EXPECT_EQ(Exchange(record, closing ? 6 : 2), closing ? pageDone : good) << RecordLine(record);
    }
    // Back to command lines, with the image in flash.
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
    // 104 is the "h" at offset 1234h of page 08h; 81239h, just past "hello", is still erased as
    // 255.
    EXPECT_EQ(Peek(0x081234), "104");
    EXPECT_EQ(Peek(0x081239), "255");
    EXPECT_EQ(Peek(0x0EFFFF), "33");
    EXPECT_EQ(Peek(0xFFFFE0), "77");
    // FFFFEFh is the name's last padding zero, and FFFFF4h is stamp byte 4, 11h, which is 17.
    EXPECT_EQ(Peek(0xFFFFEF), "0");
    EXPECT_EQ(Peek(0xFFFFF4), "17");
    // The checksum of "hello!" is FC3Bh, so these peeks read 59 and 252.
    EXPECT_EQ(Peek(0xFFFFFE), std::to_string(ImageChecksum("hello!") & 0xFF));
    EXPECT_EQ(Peek(0xFFFFFF), std::to_string(ImageChecksum("hello!") >> 8));

    // The log is read once the simulator has stopped. It must start with the probe, the start byte
    // and each record's line, in order.
    simulator.Stop();
    std::vector<std::string> expected{"n", "b"};
    for (const std::string& record : records)
        expected.push_back(RecordLine(record));
    const std::vector<std::string> log = simulator.LogLines();
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(expected[3], ":0512340068656C6C6FA1");  // upper case, as the page file holds it
}

TEST_P(DownloadTransportTest, LoaderHandshakeArrivingInPieces)
{
    // The first six bytes of the loader start draw no reply within 100 ms; the rest of it then
    // draws the acceptance.
    client.Send(loaderStart.substr(0, 6));  // up to its first line feed byte
    EXPECT_EQ(client.Read(2, 100ms), "");
    EXPECT_EQ(Exchange(loaderStart.substr(6)), good);
    EXPECT_EQ(Exchange(PageRecord(0xFF)), good);
    EXPECT_EQ(Exchange(DataRecord(0x0000, "LDR")), good);
    EXPECT_EQ(Exchange(EndOfDownload(), 6), pageDone);
    // Offset 2 of page FFh holds the "R" of the loader's data, which is 82.
    EXPECT_EQ(Peek(0xFF0002), "82");
    simulator.Stop();
    // The log records the handshake once, as a whole, not in its pieces.
    EXPECT_EQ(simulator.LogLines().at(0), "<loader handshake>");
}

INSTANTIATE_TEST_SUITE_P(Transports, DownloadTransportTest, testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return TransportName(info.param); });

struct CodeCase {
    const char* name;
    std::string start;
    // Parameter for one download that ends with an error code at its last record.
    std::vector<std::string> records;  // all but the last are answered "E" 00h (and two more when closing)
    std::uint8_t code;                 // the last record's reply code
};

// Prints the case name as the parameter in test output.
void PrintTo(const CodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplyCodeTest : public DownloadTest, public testing::WithParamInterface<CodeCase> {};

TEST_P(ReplyCodeTest, AnswersTheCodeAndReturnsToCommandLines)
{
    const CodeCase& c = GetParam();
    EXPECT_EQ(Exchange(c.start), good);
    // Every record but the last must be accepted; the i + 1 bound also covers single-record cases
    // with no underflow.
    for (std::size_t i = 0; i + 1 < c.records.size(); ++i) {
        const bool closing = c.records[i][3] == 0x01;
        EXPECT_EQ(Exchange(c.records[i], closing ? 6 : 2), closing ? pageDone : good) << i;
    }
    EXPECT_EQ(Exchange(c.records.back()), Reply(c.code));
    // After any error code, the simulator reads command lines again.
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
}

std::string BrokenChecksum(std::string record)
{
    // Alters the last byte, which carries the record's checksum, so the record no longer adds up.
    record.back() = static_cast<char>(record.back() + 1);
    return record;
}

// Codes in these cases: 1 for a bad record or image checksum, 2 for a record out of order, 3 for a
// page out of range or a malformed page record, 4 for record types 02h and 05h, and 8 for pages
// 07h and 00h.
INSTANTIATE_TEST_SUITE_P(
    Download, ReplyCodeTest,
    testing::Values(
        CodeCase{"RecordChecksum", "b", {BrokenChecksum(PageRecord(0x08))}, 1},
        CodeCase{"DataChecksum", "a", {PageRecord(0x08), BrokenChecksum(DataRecord(0, "xyz"))}, 1},
        CodeCase{"DataBeforePageRecord", "b", {DataRecord(0, "x")}, 2},
        CodeCase{"EndBeforePageRecord", "b", {EndOfDownload()}, 2},
        CodeCase{"DataAfterClosedPage", "b", {PageRecord(0x09), EndOfPage(), DataRecord(0, "x")}, 2},
        CodeCase{"PageAboveMain", "b", {PageRecord(0x0F)}, 3},
        CodeCase{"PageBeyondFF", "b", {PageRecord(0x100)}, 3},
        CodeCase{"PageRecordTooLong", "b", {Record(0x04, 0, std::string("\0\x08\0", 3))}, 3},
        CodeCase{"LoaderMainPage", loaderStart, {PageRecord(0x08)}, 3},
        CodeCase{"BootPage", "b", {PageRecord(0x07)}, 8},
        CodeCase{"BootPageZero", "b", {PageRecord(0x00)}, 8},
        CodeCase{"LoaderBootPage", loaderStart, {PageRecord(0x00)}, 8},
        CodeCase{"SegmentAddress", "b", {PageRecord(0x08), Record(0x02, 0, std::string("\x10\0", 2))}, 4},
        CodeCase{"StartAddress", "b", {PageRecord(0xFF), Record(0x05, 0, std::string(4, '\0'))}, 4},
        CodeCase{"WrongImageChecksum", "b", {PageRecord(0xFF), ChecksumRecord(1)}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, PagesAreErasedAndProgrammedAsUnits)
{
    // Bytes past the end of a page stay out of the next page.
    EXPECT_EQ(Exchange("b"), good);
    EXPECT_EQ(Exchange(PageRecord(0x0A)), good);
    // Four bytes from FFFEh: only "a" and "b" fit on page 0Ah, so the image checksum covers just
    // "ab". The last two bytes do not spill onto 0Bh.
    EXPECT_EQ(Exchange(DataRecord(0xFFFE, "abcd")), good);
    EXPECT_EQ(Exchange(EndOfPage(), 6), pageDone);
    EXPECT_EQ(Exchange(PageRecord(0xFF)), good);
    EXPECT_EQ(Exchange(DataRecord(0x0010, "top")), good);
    EXPECT_EQ(Exchange(ChecksumRecord(ImageChecksum("ab"))), good);
    EXPECT_EQ(Exchange(EndOfDownload(), 6), pageDone);
    // 98 is the "b" in the page's last byte.
    EXPECT_EQ(Peek(0x0AFFFF), "98");
    EXPECT_EQ(Peek(0x0B0000), "255");

    // A loader download leaves the main pages alone but erases page FFh on its page record.
    EXPECT_EQ(Exchange(loaderStart), good);
    EXPECT_EQ(Exchange(PageRecord(0xFF)), good);
    EXPECT_EQ(Exchange(EndOfDownload(), 6), pageDone);
    EXPECT_EQ(Peek(0x0AFFFF), "98");
    // The loader's page record erased page FFh, wiping the "top" written earlier.
    EXPECT_EQ(Peek(0xFF0010), "255");

    // A main download erases pages 08h-0Eh at its start, sent or not.
    EXPECT_EQ(Exchange("a"), good);
    EXPECT_EQ(Exchange(PageRecord(0xFF)), good);
    // A checksum of 0 matches because every main page was erased and nothing was sent.
    EXPECT_EQ(Exchange(ChecksumRecord(0)), good);
    EXPECT_EQ(Exchange(EndOfDownload(), 6), pageDone);
    EXPECT_EQ(Peek(0x0AFFFF), "255");
}

struct RecordFaultCase {
    const char* name;
    std::vector<std::string> args;
    // The two reply bytes the third record gets; empty when the fault sends nothing.
    std::string thirdReply;  // what the third record gets
    bool closes;
};

void PrintTo(const RecordFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordFaultTest : public DownloadTest, public testing::WithParamInterface<RecordFaultCase> {
protected:
    static std::vector<std::string> Args()
    {
        std::vector<std::string> args{"--tcp", "0"};
        // GetParam is usable here, before the base is built; the fault arguments are appended
        // after the TCP ones.
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        return args;
    }
    RecordFaultTest() : DownloadTest(Args()) {}
};

TEST_P(RecordFaultTest, PlaysAtTheKthRecordOfEachDownload)
{
    // The same fault hits the third record of the second download too, so record counting starts
    // over with each download.
    for (int download = 0; download < 2; ++download) {
        SCOPED_TRACE(download);
        EXPECT_EQ(Exchange("b"), good);
        EXPECT_EQ(Exchange(PageRecord(0x08)), good);
        EXPECT_EQ(Exchange(DataRecord(0, "x")), good);
        EXPECT_EQ(Exchange(DataRecord(1, "y"), 2), GetParam().thirdReply);
        // A closed connection ends the test, since no further download can start on it.
        if (GetParam().closes) {
            EXPECT_TRUE(client.Closed());
            return;
        }
        // Whatever the fault, the download is over and command lines are read again.
        EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Download, RecordFaultTest,
    testing::Values(RecordFaultCase{"Code", {"--record-code", "3:5"}, Reply(5), false},
                    RecordFaultCase{"CodeBeyondTable", {"--record-code", "3:200"}, Reply(200), false},
                    RecordFaultCase{"Silent", {"--record-silent", "3"}, "", false},
                    RecordFaultCase{"Garbage", {"--record-garbage", "3"}, "?\xA5", false},
                    RecordFaultCase{"Close", {"--record-close", "3"}, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadFaults, CodeZeroAtAClosingRecordKeepsTheDownloadGoing)
{
    SimulatorProcess simulator({"--tcp", "0", "--record-code", "2:0"});
    SimulatorClient client(simulator.Resource());
    // Record 2 is the end-of-page record, and a forced code 0 there gives the usual six-byte
    // acceptance, so ten bytes arrive in all.
    client.Send("b" + PageRecord(0x08) + EndOfPage());
    EXPECT_EQ(client.Read(10), good + good + pageDone);
    client.Send(EndOfDownload());
    EXPECT_EQ(client.Read(2, 300ms), Reply(2));  // the real outcome: a page record was due
}

TEST(DownloadFaults, ProbeSilent)
{
    // With the probe silenced, "n" gets no reply, yet command lines and the start byte still work.
    SimulatorProcess simulator({"--tcp", "0", "--probe", "silent"});
    SimulatorClient client(simulator.Resource());
    client.Send("n");
    EXPECT_EQ(client.Read(2, 300ms), "");
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
    client.Send("b");
    EXPECT_EQ(client.Read(2), good);
}

TEST(DownloadPty, TerminalDroppedAtARecordIsReplaced)
{
    // On a pseudo-terminal, a connection dropped at a record is followed by a new terminal,
    // reported by NextResource, on which command lines work.
    SimulatorProcess simulator({"--pty", "--record-close", "1"});
    {
        SimulatorClient client(simulator.Resource());
        client.Send("b");
        EXPECT_EQ(client.Read(2), good);
        client.Send(PageRecord(0x08));
        EXPECT_TRUE(client.Closed());
    }
    SimulatorClient client(simulator.NextResource());
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
}

}  // namespace
