// The trace: one line for every call while a sink is set, none after it is taken away.
#include "PeerEnd.h"
#include "VisaTest.h"
#include "VisaTrace.h"

#include <string_view>

using namespace std::string_view_literals;

namespace {

TEST_F(VisaTest, TraceHasOneLineForEveryCall)
{
    LoopbackListener listener;
    std::vector<std::string> lines;
    // The sink is set after SetUp's viOpenDefaultRM, so that call leaves no line.
    visa::SetTraceSink([&](const std::string& line) { lines.push_back(line); });

    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, listener.Resource().c_str(), 0, 2000, &vi), VI_SUCCESS);
    PeerEnd peer = listener.Accept();
    // The sv literal keeps the final zero byte, so the two-byte read gets E and a zero.
    peer.Send("SCPI\nQL2200A\nE\0"sv);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
    viPrintf(vi, "SYSMODE %s\n", "SCPI");
    // This is traced with tab and backslash escaped, other unprintable bytes written as \x and two
    // hex digits, and the final line feed dropped, while \r stays visible.
    viPrintf(vi, "A\tB\\\x01\xFF\r\n");
    ViChar buffer[64];
    ViUInt32 size = sizeof buffer;
    viQueryf(vi, "%s\n", "%#t", "SYSMODE?", &size, buffer);
    size = sizeof buffer;
    viScanf(vi, "%#t", &size, buffer);
    ViUInt32 count = 0;
    viWrite(vi, reinterpret_cast<ViConstBuf>("abc"), 3, &count);
    viRead(vi, reinterpret_cast<ViBuf>(buffer), 2, &count);
    viFlush(vi, VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD);
    Describe(vi, VI_ERROR_TMO);
    viClose(vi);
    ViSession other = VI_NULL;
    viOpenDefaultRM(&other);
    viClose(other);

    // Once the sink is removed, the two calls below add no lines.
    visa::SetTraceSink(nullptr);
    viOpenDefaultRM(&other);
    viClose(other);

    const std::vector<std::string> expected = {
        "viOpen " + listener.Resource(),
        "viSetAttribute 0x3FFF001A 2000",
        "viPrintf SYSMODE SCPI",
        "viPrintf A\\tB\\\\\\x01\\xFF\\r",
        "viQueryf SYSMODE?",
        "viScanf",
        "viWrite 3",
        "viRead 2",
        "viFlush 0xC0",
        "viStatusDesc 0xBFFF0015",
        "viClose",
        "viOpenDefaultRM",
        "viClose",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
