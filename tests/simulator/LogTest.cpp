// The traffic log: one line per command line as received, blocks shown by their size.
#include "SimulatorClient.h"
#include "SimulatorProcess.h"

#include <gtest/gtest.h>

namespace {

// The query's text carries a CR LF and an empty line. The log shows neither, only "sysmode?" and
// "DIAG:INT ON".
TEST(LogTest, ShowsLinesAsReceivedAndBlocksBySize)
{
    SimulatorProcess simulator({"--tcp", "0"});
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("sysmode?\r\n\nDIAG:INT ON"), "SCPI");
    // sizeof - 1 drops the terminating NUL but keeps the one inside the block. The block's line
    // feed and NUL appear in the log only as "<5 bytes>", and the line feed after the block ends
    // the line.
    const char withBlock[] = "Diag:int:wrfram 3,256, #15a\nb\0c\n";
    client.Send(std::string(withBlock, sizeof withBlock - 1));
    client.Send("Diag:int:wrfram 3,0,#10\n");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "0,\"No error\"");
    EXPECT_EQ(simulator.LogLines(), (std::vector<std::string>{"sysmode?", "DIAG:INT ON",
                                                              "Diag:int:wrfram 3,256, #15<5 bytes>",
                                                              "Diag:int:wrfram 3,0,#10<0 bytes>", "SYSTEM:ERROR?"}));
}

}  // namespace
