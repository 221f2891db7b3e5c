// Whatever bytes a client sends, the simulator keeps serving the next client.
#include "SimulatorClient.h"
#include "SimulatorProcess.h"

#include <gtest/gtest.h>
#include <random>

using namespace std::chrono_literals;

namespace {

TEST(GarbageTest, RandomBytesNeverBringItDown)
{
    SimulatorProcess simulator({"--tcp", "0"});
    std::mt19937 random(880);
    // Skewed toward the bytes that switch the reader's state.
    const std::string interesting = "\n#9na b\x63\x05:,?";
    for (int round = 0; round < 8; ++round) {
        SimulatorClient client(simulator.Resource());
        for (int chunk = 0; chunk < 16; ++chunk) {
            std::string bytes(4096, '\0');
            for (char& c : bytes)
                c = random() % 4 == 0 ? interesting[random() % interesting.size()] : static_cast<char>(random());
            client.Send(bytes);
            client.Read(1 << 20, 1ms);  // keep replies flowing
        }
    }
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("SYSMODE?", 5s).has_value(), true);
    EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
