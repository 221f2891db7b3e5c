/*
 * Runs the built program as a child process against the simulator. It checks that an unattended
 * write gives its outcome only through the exit status and standard error, whatever display setup
 * is present. It also checks that the simulator saw just the write, verification and reset of the
 * one successful run.
 */
#include "FramTestBed.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char* const kCards = R"([Config]
AllCards=CARD1
[CARD1]
CardInformation={"Card one",1,2,3}
NumberOfFunctions=1
CardFunction={4,5,6}
TotalDataParameter=1
Offset1=700
Data1=7,8,9
)";

// Reads the whole file; a file that is missing gives an empty string.
std::string Contents(const std::string& path)
{
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in the current directory, by default without a display, as a
// production-line script would.
Outcome RunVantrel(const std::string& arguments,
                   const std::string& environment = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM")
{
    // env -u removes each display variable before the program starts; its output goes to files in
    // the current directory, which Contents reads back.
    const std::string command = "env " + environment + " " VANTREL_PATH " " + arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    // A child that did not exit normally, for instance one killed by a signal, gives status -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Contents("out.txt"), Contents("err.txt")};
}

TEST(VantrelProgramTest, UnattendedWriteTellsItsOutcomeByExitStatus)
{
    FramTestBed bed(kCards, {"--tcp", "0"});

    const Outcome written = RunVantrel("-g 12 /c card1 /s 3");
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");

    // GPIB0::13 has no alias: the write fails. A message box nobody could see would wait for
    // ever, so the message goes to standard error.
    struct Case { const char* name; std::string environment; };
    // Each case removes or fakes the display in a different way; DISPLAY=:7391 stands for a
    // display that does not answer.
    const Case failures[] = {
        {"no display", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"},
        {"display that does not answer", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:7391"},
        {"offscreen platform", "-u WAYLAND_DISPLAY DISPLAY=:7391 QT_QPA_PLATFORM=offscreen"},
    };
    for (const Case& c : failures) {
        const Outcome failed = RunVantrel("/G 13 /C CARD1 /S 3", c.environment);
        EXPECT_EQ(failed.status, 1) << c.name;
        EXPECT_EQ(failed.out, "") << c.name;
        EXPECT_TRUE(failed.err.ends_with("Fram write Error!\n")) << c.name << ": " << failed.err;
        // Equal first and last positions mean the message was printed only once.
        EXPECT_EQ(failed.err.find("Fram write Error!"), failed.err.rfind("Fram write Error!")) << c.name;
    }

    const auto probe = bed.Probe();
    EXPECT_EQ(probe->Read(3, 256, 200), Image(200, {{0, Text("Card one")}, {16, {1, 0, 2, 3}}, {72, {4, 5, 6}}}));
    EXPECT_EQ(probe->Read(3, 700, 3), Bytes({7, 8, 9}));
    bed.Simulator().Stop();
    // The failed runs add no lines, so only the successful run's write, verification and reset
    // appear.
    EXPECT_EQ(bed.SessionLines(), Lines({
        "SYSMODE?", "SYSMODE?", "DIAG:INT ON", "Diag:int:wrfram 3,256, #3200<200 bytes>",
        "Diag:int:wrfram 3,0,#3256<256 bytes>", "Diag:int:wrfram 3,700,#13<3 bytes>", "SYSTEM:ERROR?",
        "DIAG:INT OFF", "SYSMODE?", "DIAG:INT ON", "DIAG:INT:RDFRAM? 3, 256, 200", "SYSTEM:ERROR?",
        "DIAG:INT OFF", "SYSMODE?", "DIAG:INT ON", "DIAG:INT:POKE 0,1"}));
}

}  // namespace
