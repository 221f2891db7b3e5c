/*
 * Runs RunUnattendedWrite in this process against a simulator from FramTestBed. It checks the FRAM
 * written, the lines the simulator logged, the pauses recorded and the point at which the failure
 * report comes. The VISA trace sink and the report callback append to the same events list, so a
 * test can tell whether the reset's mode query came after the report. A successful run writes,
 * verifies and resets with no report; a failed verification or write reports once, and the reset
 * still follows.
 */
#include "FramTestBed.h"
#include "UnattendedWrite.h"
#include "VisaTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

const char* const kCards = R"([Config]
AllCards=CARD1,INRANGE
[CARD1]
CardInformation={"Card one",1,2,3}
NumberOfFunctions=1
CardFunction={4,5,6}
TotalDataParameter=1
Offset1=700
Data1=7,8,9
[INRANGE]
CardInformation={"In range"}
TotalDataParameter=1
Offset1=300
Data1=0xEE
)";

// The session lines expected when CARD1 is written to slot 3, with block bytes shown as "<N
// bytes>".
const Lines kWriteCard1 = {
    "SYSMODE?", "SYSMODE?", "DIAG:INT ON", "Diag:int:wrfram 3,256, #3200<200 bytes>",
    "Diag:int:wrfram 3,0,#3256<256 bytes>", "Diag:int:wrfram 3,700,#13<3 bytes>", "SYSTEM:ERROR?",
    "DIAG:INT OFF"};
// kVerified is kept apart from kVerify because a failed verification does not send those two
// lines.
const Lines kVerify = {"SYSMODE?", "DIAG:INT ON", "DIAG:INT:RDFRAM? 3, 256, 200"};
const Lines kVerified = {"SYSTEM:ERROR?", "DIAG:INT OFF"};
const Lines kReset = {"SYSMODE?", "DIAG:INT ON", "DIAG:INT:POKE 0,1"};

Lines Concatenated(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The unattended write runs in this process; the failure report and the VISA calls are
// recorded in one list, so their order shows.
class UnattendedWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every traced VISA call lands in events beside the "report" marks.
        visa::SetTraceSink([this](const std::string& line) { events.push_back(line); });
    }
    // Removing the sink keeps later VISA calls from writing into a fixture that is gone.
    void TearDown() override { visa::SetTraceSink(nullptr); }

    bool Run(const std::string& resource, const std::string& card, int slot)
    {
        return RunUnattendedWrite(resource, card, slot, bed.RecordingPause(), [this] { events.push_back("report"); });
    }
    long Reports() const { return std::count(events.begin(), events.end(), "report"); }
    // Whether the reset's mode query came after the report.
    bool ResetAfterReport() const
    {
        const auto report = std::find(events.begin(), events.end(), "report");
        // The search starts at the first report, so a SYSMODE? query sent before it does not
        // count.
        return report != events.end() && std::find(report, events.end(), "viQueryf SYSMODE?") != events.end();
    }

    FramTestBed bed{kCards, {"--tcp", "0"}};
    Lines events;
};

TEST_F(UnattendedWriteTest, WritesVerifiesAndResetsWithoutReporting)
{
    EXPECT_TRUE(Run("GPIB0::12", "CARD1", 3));
    EXPECT_EQ(Reports(), 0);
    const auto probe = bed.Probe();
    // The 200-byte image at offset 256 is expected to hold the card name at 0 and the numbers from
    // kCards at 16 and 72; Data1 is read back at its Offset1, 700.
    EXPECT_EQ(probe->Read(3, 256, 200), Image(200, {{0, Text("Card one")}, {16, {1, 0, 2, 3}}, {72, {4, 5, 6}}}));
    EXPECT_EQ(probe->Read(3, 700, 3), Bytes({7, 8, 9}));
    bed.Simulator().Stop();
    EXPECT_EQ(bed.SessionLines(), Concatenated({kWriteCard1, kVerify, kVerified, kReset}));
    // The successful run records one 3000 ms pause; the failing cases below record none.
    EXPECT_EQ(bed.Pauses(), std::vector<milliseconds>({milliseconds(3000)}));
}

TEST_F(UnattendedWriteTest, FailedVerificationIsReportedOnceBeforeTheReset)
{
    // INRANGE is written but fails verification, so the session has no kVerified lines.
    EXPECT_FALSE(Run("GPIB0::12", "INRANGE", 3));
    EXPECT_EQ(Reports(), 1);
    EXPECT_TRUE(ResetAfterReport());
    bed.Simulator().Stop();
    EXPECT_EQ(bed.SessionLines(), Concatenated({
        {"SYSMODE?", "SYSMODE?", "DIAG:INT ON", "Diag:int:wrfram 3,256, #3200<200 bytes>",
         "Diag:int:wrfram 3,0,#3256<256 bytes>", "Diag:int:wrfram 3,300,#11<1 bytes>", "SYSTEM:ERROR?",
         "DIAG:INT OFF"},
        kVerify, kReset}));
}

TEST_F(UnattendedWriteTest, FailedWriteSkipsTheVerificationAndStillResets)
{
    struct Case { const char* name; std::vector<std::string> simulator; std::string resource; Lines sent; };
    const Case cases[] = {
        // No alias: the open fails, and so does the reset's mode query.
        {"no instrument", {"--tcp", "0"}, "GPIB0::13", {}},
        // The instrument drops the line in the middle of the write.
        {"dropped line", {"--tcp", "0", "--close-after", "4"}, "GPIB0::12",
         {"SYSMODE?", "SYSMODE?", "DIAG:INT ON", "Diag:int:wrfram 3,256, #3200<200 bytes>"}},
    };
    for (const Case& c : cases) {
        // Each case uses its own simulator; the shared events list is cleared first so the counts
        // cover this case alone.
        FramTestBed local(kCards, c.simulator);
        events.clear();
        EXPECT_FALSE(RunUnattendedWrite(c.resource, "CARD1", 3, local.RecordingPause(),
                                        [this] { events.push_back("report"); })) << c.name;
        EXPECT_EQ(Reports(), 1) << c.name;
        EXPECT_TRUE(ResetAfterReport()) << c.name;
        // The read-back command never appears, which shows the verification was skipped.
        EXPECT_EQ(std::count(events.begin(), events.end(), "viPrintf DIAG:INT:RDFRAM? 3, 256, 200"), 0) << c.name;
        local.Simulator().Stop();
        EXPECT_EQ(local.SessionLines(), c.sent) << c.name;
        EXPECT_TRUE(local.Pauses().empty()) << c.name;
    }
}

}  // namespace
