/*
 * Drives CFramWriter end to end against the simulator through FramTestBed, with pauses recorded
 * instead of slept. Each test checks the FRAM bytes, read back through a separate FramProbe, and
 * the exact command sequence the writer sent, taken from the simulator log without the probe's
 * lines. A write puts a 200-byte record at offset 256, can zero the 256 bytes at 0, and writes
 * each data parameter at its offset. Verification reads the record back and compares part of it.
 * The second namespace writes every card of the sample card file.
 */
#include "ByteRuns.h"
#include "FramTestBed.h"
#include "FramWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

std::string ByteList(std::size_t count)
{
    // For 4 the list is "0,1,2,3"; for 10 it wraps to end in "7,0,1".
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
        list += (i ? "," : "") + std::to_string(i % 8);
    return list;
}

// CARD1 exercises every field, two function records and three data parameters, one empty and one
// of 128 bytes. CARD6 has six functions. INRANGE puts a data byte at offset 300, inside the
// record's compared range.
const std::string kCards = R"([Config]
AllCards=CARD1,CARD6,INRANGE

[CARD1]
CardInformation={"Test card",-2,10,0x0A,1,2,3,4,5,6,7,8,"REV 1","Fixture card"}
NumberOfFunctions=2
CardFunction={1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,0x0A0A,-3,23,24,25,26,27}
CardFunction1={0x81}
CardFunction2={0x99}
TotalDataParameter=3
Offset1=600
Data1=0x0A,1,0x0A,2
Offset2=700
Data2=
Offset3=1000
Data3=)" + ByteList(128) + R"(

[CARD6]
CardInformation={"Six"}
NumberOfFunctions=6
CardFunction={0x10}
CardFunction1={0x11}
CardFunction2={0x12}
CardFunction3={0x13}
CardFunction4={0x14}
CardFunction5={0x15}

[INRANGE]
CardInformation={"In range"}
TotalDataParameter=1
Offset1=300
Data1=0xEE
)";

// CARD1's record as written at FRAM 256: information block at 0, the bare CardFunction at 72 and
// CardFunction1 at 104. With NumberOfFunctions=2, CardFunction2 does not appear, and -3 at 24
// becomes 3, 0.
const Bytes kCard1Record = Image(200, {
    {0, Text("Test card")},
    {16, {0xFE, 0xFF, 10, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8}},
    {28, Text("REV 1")},
    {39, Text("Fixture card")},
    {72, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
          0x0A, 0x0A, 3, 0, 23, 24, 25, 26, 27}},
    {104, {0x81}},
});

Bytes Data3()
{
    Bytes bytes;
    // Same bytes as ByteList(128) in CARD1's Data3.
    for (std::size_t i = 0; i < 128; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i % 8));
    return bytes;
}

Bytes Filled(std::size_t size, std::uint8_t value)
{
    return Bytes(size, value);
}

// What a write of CARD1 sends on an open session in SCPI mode, from the mode query on.
Lines Card1WriteLines(int slot, bool clearCounter)
{
    // The mixed case with a capital first letter keeps these lines in SessionLines, and the log
    // shows each block's size in place of its bytes.
    const std::string command = "Diag:int:wrfram " + std::to_string(slot) + ",";
    Lines lines = {"SYSMODE?", "DIAG:INT ON", command + "256, #3200<200 bytes>"};
    // The 256 zero bytes at offset 0 are sent only when the writer was built with clearCounter.
    if (clearCounter)
        lines.push_back(command + "0,#3256<256 bytes>");
    // Data2 is empty yet still sent, as a #10 block of no bytes.
    lines.insert(lines.end(), {command + "600,#14<4 bytes>", command + "700,#10<0 bytes>",
                               command + "1000,#3128<128 bytes>", "SYSTEM:ERROR?", "DIAG:INT OFF"});
    return lines;
}

Lines Concatenated(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class FramWriterTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> simulatorArgs = {"--tcp", "0"}, const std::string& cards = kCards)
    {
        // The old bed goes first, so its simulator stops and the original directory is current
        // again before the new bed saves it; otherwise the new bed would save, and later restore,
        // the old bed's home.
        bed.reset();
        bed = std::make_unique<FramTestBed>(cards, std::move(simulatorArgs));
    }
    std::unique_ptr<CFramWriter> Writer(bool clearCounter = true)
    {
        // The relative card file name is found through the bed's current directory.
        auto writer = std::make_unique<CFramWriter>(FramTestBed::kResource, "FRAMWRITER.INI", clearCounter);
        writer->SetPause(bed->RecordingPause());
        return writer;
    }

    std::unique_ptr<FramTestBed> bed;
};

struct WriteCase {
    const char* name;
    std::vector<std::string> simulatorArgs;
    bool clearCounter;
};

// Lets gtest print a case by its name.
void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class FramWriteTest : public FramWriterTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FramWriteTest, WritesTheCardInTrafficOrderAndVerifiesIt)
{
    const WriteCase& c = GetParam();
    Start(c.simulatorArgs);
    // Pre-filling the counter area with 0x55 shows whether the write zeroed it.
    bed->Probe()->Write(3, 0, Filled(256, 0x55));
    auto writer = Writer(c.clearCounter);

    ASSERT_TRUE(writer->WriteFram("card1", 3)) << writer->GetErrorText();
    ASSERT_TRUE(writer->VerifyFram("CARD1", 3)) << writer->GetErrorText();
    EXPECT_FALSE(writer->HasError());

    const bool switched = c.simulatorArgs.back() == "QL2200A";
    Lines expected = Card1WriteLines(3, c.clearCounter);
    // The writer's own open sends one SYSMODE? before the write's sequence.
    expected.insert(expected.begin(), "SYSMODE?");
    if (switched)
        expected.insert(expected.begin() + 2, "SYSMODE SCPI");
    // The verification, on the same session: no second open.
    expected.insert(expected.end(), {"SYSMODE?", "DIAG:INT ON", "DIAG:INT:RDFRAM? 3, 256, 200", "SYSTEM:ERROR?",
                                     "DIAG:INT OFF"});
    // Closes the writer's session before the probe connects.
    writer.reset();
    const auto probe = bed->Probe();
    EXPECT_EQ(probe->Read(3, 0, 256), Filled(256, c.clearCounter ? 0 : 0x55));
    EXPECT_EQ(probe->Read(3, 256, 200), kCard1Record);
    // Bytes 456 to 599, between the record's end and Data1 at 600, stay zero.
    EXPECT_EQ(probe->Read(3, 456, 144), Filled(144, 0));
    EXPECT_EQ(probe->Read(3, 600, 4), Bytes({0x0A, 1, 0x0A, 2}));
    EXPECT_EQ(probe->Read(3, 1000, 128), Data3());
    EXPECT_EQ(probe->Read(2, 0, 1200), Filled(1200, 0)) << "other slots untouched";
    bed->Simulator().Stop();
    EXPECT_EQ(bed->SessionLines(), expected);
    EXPECT_EQ(bed->Pauses(), std::vector<milliseconds>(switched ? 1 : 0, milliseconds(5000)));
}

INSTANTIATE_TEST_SUITE_P(Transports, FramWriteTest,
    ::testing::Values(WriteCase{"TcpScpi", {"--tcp", "0", "--mode", "SCPI"}, true},
                      WriteCase{"TcpLegacyModeNoCounter", {"--tcp", "0", "--mode", "QL2200A"}, false},
                      WriteCase{"PtyLegacyMode", {"--pty", "--mode", "QL2200A"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramWriterTest, AtMostFourFunctionRecordsReachTheRecord)
{
    Start();
    ASSERT_TRUE(Writer()->WriteFram("CARD6", 1));
    const auto probe = bed->Probe();
    // Six functions give records only at 72, 104, 136 and 168; 0x14 and 0x15 are absent, and bytes
    // 200 to 255 stay zero.
    EXPECT_EQ(probe->Read(1, 256, 256),
              Image(256, {{0, Text("Six")}, {72, {0x10}}, {104, {0x11}}, {136, {0x12}}, {168, {0x13}}}));
}

TEST_F(FramWriterTest, UnknownOrEmptyCardWritesZerosAndNoDataParameters)
{
    Start();
    Lines expected;
    for (const std::string card : {"", "NOSUCHCARD"}) {
        // The 0x77 fill shows that the 200 zero bytes really overwrite the record.
        bed->Probe()->Write(4, 256, Filled(200, 0x77));
        auto writer = Writer(false);
        ASSERT_TRUE(writer->WriteFram(card, 4)) << writer->GetErrorText();
        writer.reset();
        EXPECT_EQ(bed->Probe()->Read(4, 256, 200), Filled(200, 0)) << card;
        // Each round opens a new writer, hence the leading SYSMODE?; with clearCounter false and
        // no data parameters, only the record is written.
        expected.insert(expected.end(), {"SYSMODE?", "SYSMODE?", "DIAG:INT ON",
                                         "Diag:int:wrfram 4,256, #3200<200 bytes>", "SYSTEM:ERROR?", "DIAG:INT OFF"});
    }
    bed->Simulator().Stop();
    EXPECT_EQ(bed->SessionLines(), expected);
}

// The record is compared from image byte 15 to 195 only: FRAM bytes 271 to 451.
TEST_F(FramWriterTest, VerificationComparesImageBytes15To195)
{
    struct Case { int framOffset; bool passes; };
    // Offsets are FRAM positions: 271 is image byte 271 − 256 = 15 and 451 is byte 195, and the
    // bytes on either side are not compared.
    const Case cases[] = {{256, true}, {270, true}, {271, false}, {350, false}, {451, false}, {452, true},
                          {455, true}};
    Start();
    ASSERT_TRUE(Writer()->WriteFram("CARD1", 2));
    Lines expected = Concatenated({{"SYSMODE?"}, Card1WriteLines(2, true)});
    for (const Case& c : cases) {
        const std::uint8_t original = kCard1Record[static_cast<std::size_t>(c.framOffset - 256)];
        // XOR with 0xA5 always changes the byte, and the byte is restored after each round so
        // every case starts from a good record.
        bed->Probe()->Write(2, c.framOffset, {static_cast<std::uint8_t>(original ^ 0xA5)});
        auto writer = Writer();
        EXPECT_EQ(writer->VerifyFram("CARD1", 2), c.passes) << c.framOffset;
        EXPECT_EQ(writer->HasError(), !c.passes) << c.framOffset;
        EXPECT_EQ(writer->GetErrorText(), c.passes ? "" : "Check Error!") << c.framOffset;
        writer.reset();
        bed->Probe()->Write(2, c.framOffset, {original});
        // Each verification uses a new writer, so a new session and its SYSMODE? come first.
        expected.insert(expected.end(), {"SYSMODE?", "SYSMODE?", "DIAG:INT ON", "DIAG:INT:RDFRAM? 2, 256, 200"});
        // A failed check leaves the diagnostic state on.
        if (c.passes)
            expected.insert(expected.end(), {"SYSTEM:ERROR?", "DIAG:INT OFF"});
    }
    bed->Simulator().Stop();
    EXPECT_EQ(bed->SessionLines(), expected);
}

TEST_F(FramWriterTest, DataParameterInsideTheComparedRangeFailsVerification)
{
    Start();
    auto writer = Writer();
    ASSERT_TRUE(writer->WriteFram("INRANGE", 5)) << writer->GetErrorText();
    // 0xEE at FRAM 300 is image byte 44, inside bytes 15 to 195, where the record built from the
    // card information holds zero, so the check fails.
    EXPECT_FALSE(writer->VerifyFram("INRANGE", 5));
    EXPECT_EQ(writer->TakeErrorText(), "Check Error!");
}

// The instrument refuses slots outside 1 to 5 and queues an error; the writer sends the slot
// as given and does not examine the error query's answer.
TEST_F(FramWriterTest, InstrumentErrorsDuringTheWriteDoNotFailIt)
{
    Start();
    Lines expected;
    // Both slots produce the same command sequence as a valid slot, and the write still reports
    // success.
    for (const int slot : {0, 6}) {
        auto writer = Writer();
        EXPECT_TRUE(writer->WriteFram("CARD1", slot)) << slot;
        EXPECT_FALSE(writer->HasError()) << slot;
        expected = Concatenated({expected, {"SYSMODE?"}, Card1WriteLines(slot, true)});
    }
    bed->Simulator().Stop();
    EXPECT_EQ(bed->SessionLines(), expected);
}

TEST_F(FramWriterTest, ReadsBothPartsBackAndClearsAnEarlierErrorFlag)
{
    Start();
    bed->Probe()->Write(1, 0, Filled(256, 0x0A));
    auto writer = Writer(false);
    ASSERT_TRUE(writer->WriteFram("CARD1", 1));
    EXPECT_FALSE(writer->VerifyFram("INRANGE", 1));
    ASSERT_TRUE(writer->HasError());

    // The array is sized for the counter reply: "#3256", 256 bytes and a newline, 262 bytes in
    // all.
    std::array<std::uint8_t, CFramWriter::kCounterReplySize> reply{};
    // With false, the 256 bytes at offset 0 are read; success clears the error flag left by the
    // failed verification, but its text stays.
    ASSERT_TRUE(writer->ReadFram("CARD1", 1, reply, false)) << writer->GetErrorText();
    Bytes expected = Text("#3256");
    expected.insert(expected.end(), 256, 0x0A);
    expected.push_back('\n');
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), expected);
    EXPECT_FALSE(writer->HasError());
    EXPECT_EQ(writer->GetErrorText(), "Check Error!");

    // With true, the record is read, and the bytes after its 206-byte reply are expected to be
    // zero although the previous read filled them.
    ASSERT_TRUE(writer->ReadFram("CARD1", 1, reply, true)) << writer->GetErrorText();
    expected = Text("#3200");
    expected.insert(expected.end(), kCard1Record.begin(), kCard1Record.end());
    expected.push_back('\n');
    expected.resize(reply.size(), 0);
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), expected);

    // Reading the record also compares it with the named card, so INRANGE's record fails with the
    // check error.
    EXPECT_FALSE(writer->ReadFram("INRANGE", 1, reply, true));
    EXPECT_EQ(writer->GetErrorText(), "Check Error!");
}

// Whatever an earlier read left in the buffer, a reply that does not arrive in full is
// never taken for the record.
TEST_F(FramWriterTest, ShortOrMissingRepliesNeverPassOnStaleBytes)
{
    struct Case { const char* name; std::vector<std::string> faults; };
    const Case cases[] = {
        {"short reply", {"--answer", "DIAG:INT:RDFRAM?=#3200Test card"}},
        {"no reply", {"--silent-after", "3"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--tcp", "0"};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        Start(args);
        auto writer = Writer();
        ASSERT_TRUE(writer->EnsureOpen());
        // Shortens the wait for a reply that never comes.
        ASSERT_TRUE(writer->SetTimeout(300));
        std::array<std::uint8_t, CFramWriter::kCounterReplySize> reply{};
        // Fills the buffer as a complete earlier record reply would, with header and record, to
        // show that a failed read does not leave it there.
        reply[0] = '#';
        std::copy(kCard1Record.begin(), kCard1Record.end(), reply.begin() + 5);
        EXPECT_FALSE(writer->ReadFram("CARD1", 1, reply, true)) << c.name;
        EXPECT_NE(writer->GetErrorText().find("(GPIB0::12)"), std::string::npos) << writer->GetErrorText();
        // From byte 30 on the buffer must be zero, since the short reply has only 14 bytes and the
        // stale record must be gone.
        EXPECT_TRUE(std::all_of(reply.begin() + 30, reply.end(), [](std::uint8_t b) { return b == 0; })) << c.name;
        EXPECT_FALSE(writer->VerifyFram("CARD1", 1)) << c.name;
    }
}

TEST_F(FramWriterTest, ReadsNoFurtherThanASmallReplyBuffer)
{
    Start();
    auto writer = Writer();
    ASSERT_TRUE(writer->WriteFram("CARD1", 1));
    std::vector<std::uint8_t> small(100, 0xCC);
    // The 206-byte reply does not fit in 100 bytes, so the read fails, yet the header still
    // arrives in the buffer.
    EXPECT_FALSE(writer->ReadFram("CARD1", 1, small, true));
    EXPECT_EQ(Bytes(small.begin(), small.begin() + 5), Text("#3200"));
}

TEST_F(FramWriterTest, UnreachableInstrumentFailsWithTheResourceInTheText)
{
    Start();
    // The bed's visa.ini maps only GPIB0::12, so this resource cannot be opened.
    CFramWriter writer("GPIB0::13", "FRAMWRITER.INI", true);
    EXPECT_FALSE(writer.WriteFram("CARD1", 1));
    const std::string text = writer.TakeErrorText();
    // Some message must precede the resource suffix.
    EXPECT_GT(text.size(), std::string(" (GPIB0::13)").size());
    EXPECT_TRUE(text.ends_with(" (GPIB0::13)")) << text;
    std::array<std::uint8_t, CFramWriter::kCounterReplySize> reply{};
    // Later calls on the same writer fail too, and the error flag stays set after the text is
    // taken.
    EXPECT_FALSE(writer.ReadFram("CARD1", 1, reply, false));
    EXPECT_FALSE(writer.VerifyFram("CARD1", 1));
    EXPECT_TRUE(writer.HasError());
}

}  // namespace

namespace {

std::string SampleCards()
{
    // The path comes from the VANTREL_SAMPLE_CARDS macro; an unreadable file gives an empty
    // string.
    std::ifstream file(VANTREL_SAMPLE_CARDS, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(FramWriterTest, EverySampleCardWritesAndVerifies)
{
    Start({"--tcp", "0"}, SampleCards());
    std::string list;
    ASSERT_TRUE(CCardDefinitionFile("FRAMWRITER.INI").GetAllCards(list));
    auto writer = Writer();
    int cards = 0;
    // Splits the card list at commas, and for the last piece substr with npos − start takes the
    // rest. Card k goes to slot k % 5 + 1, so cards 0, 5 and 10 share slot 1.
    for (std::size_t start = 0, comma = 0; comma != std::string::npos; start = comma + 1, ++cards) {
        comma = list.find(',', start);
        const std::string card = list.substr(start, comma - start);
        const int slot = cards % 5 + 1;
        EXPECT_TRUE(writer->WriteFram(card, slot) && writer->VerifyFram(card, slot))
            << card << ": " << writer->GetErrorText();
    }
    // The sample file lists eleven cards.
    EXPECT_EQ(cards, 11);
    writer.reset();

    // QC101A went into slot 1 and was then overwritten by QC106A and QC111A: write it once more.
    ASSERT_TRUE(Writer()->WriteFram("QC101A", 1));
    const auto probe = bed->Probe();
    EXPECT_EQ(probe->Read(1, 256, 200), Image(200, {
        {0, Text("QC101A")}, {16, {101, 0, 1, 2, 0x01, 2, 0x11, 0, 20, 20, 0, 0}}, {28, Text("B.03")},
        {39, Text("40CH MUX 2-WIRE")},
        {72, {1, 0x10, 40, 0, 0, 2, 1, 0, 1, 0, 0x11, 0x12, 0, 0, 0, 0, 0, 0, 100, 30, 10, 0x01, 0xF4, 0x01,
              0xD0, 0x07, 0, 0x01, 1, 0, 0, 0}},
        {104, {2, 0x11, 2, 0, 0, 2, 0, 0, 2, 0, 0x13, 0, 0, 0, 0, 0, 0, 0, 100, 30, 10, 0x01, 0xF4, 0x01,
               0xD0, 0x07, 1, 0x01, 1, 0, 0, 0}},
    }));
    // QC101A's data parameters as they land at FRAM 512 and 640.
    EXPECT_EQ(probe->Read(1, 512, 8), Bytes({0x51, 0x43, 0x01, 0x01, 40, 0, 0x0A, 0x0D}));
    EXPECT_EQ(probe->Read(1, 640, 20), Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

}  // namespace
