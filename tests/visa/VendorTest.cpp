// With [Library] Path set, every call goes to the vendor library, aliases applied first.
#include "VisaTest.h"

#include <dlfcn.h>

namespace {

// Writes visa.ini with two aliases and a library path pointing at the recording library. SetUp
// also opens that library here to reach its record, and StandInReset empties the record, so each
// test sees only its own calls.
class VendorTest : public VisaTest {
protected:
    void SetUp() override
    {
        VisaTest::SetUp();
        home.WriteVisaIni({{"GPIB::9", "GPIB0::7::INSTR"}, {"GPIB::8", "GPIB0::8::MISSING"}}, VISA_STANDIN_PATH);
        library = dlopen(VISA_STANDIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        reinterpret_cast<void (*)()>(dlsym(library, "StandInReset"))();
    }

    // Sessions are closed through the layer before the library handle is released.
    void TearDown() override
    {
        VisaTest::TearDown();
        dlclose(library);
    }

    // The calls the library received since the test began, one a line.
    std::string Calls() const
    {
        // The returned pointer is the library's snapshot string, copied into the result at once.
        return reinterpret_cast<const char* (*)()>(dlsym(library, "StandInCalls"))();
    }

    void* library = nullptr;
};

TEST_F(VendorTest, EveryCallIsForwarded)
{
    ViSession vi = VI_NULL;
    // Although it is in lower case with board 0 and ::INSTR, the name still matches the GPIB::9
    // alias, since the library records an open of GPIB0::7::INSTR.
    ASSERT_EQ(viOpen(rm, "gpib0::9::INSTR", 0, 5000, &vi), VI_SUCCESS);
    // 12345 is the value for which the library answers VI_WARN_NSUP_ATTR_STATE, so this shows that
    // the library's status comes back unchanged.
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 12345), VI_WARN_NSUP_ATTR_STATE);
    EXPECT_EQ(viPrintf(vi, "%s;%d;%.1f\n", "CMD", 5, 2.5), VI_SUCCESS);
    ViChar buffer[16];
    ViUInt32 size = sizeof buffer;
    EXPECT_EQ(viQueryf(vi, "%s\n", "%#t", "Q?", &size, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "ANSWER\n");
    // With size 6, only the five characters STAND fit before the terminator.
    size = 6;
    EXPECT_EQ(viScanf(vi, "%#t", &size, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "STAND");
    EXPECT_EQ(size, 5u);
    const ViByte bytes[] = {'a', 'b'};
    ViUInt32 count = 0;
    EXPECT_EQ(viWrite(vi, bytes, 2, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    ViByte reply[2];
    EXPECT_EQ(viRead(vi, reply, 2, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(viFlush(vi, VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(Describe(vi, VI_ERROR_TMO).substr(0, 30), "Stand-in status 0xBFFF0015 on ");
    EXPECT_EQ(viClose(vi), VI_SUCCESS);

    // The library's resource manager is opened once per process, so the record is compared
    // from the open on; the session number is the library's own.
    std::string calls = Calls();
    calls.erase(0, calls.find("viOpen "));
    // The offset 15 skips "viSetAttribute ". The four characters after it are the session number
    // the library gave, which starts at 2001.
    const std::string own = calls.substr(calls.find("viSetAttribute ") + 15, 4);
    // The printf and query lines end in a doubled line feed, because the recorded text carries its
    // own and the record adds one. The flush mask is recorded in decimal, as 192.
    EXPECT_EQ(calls,
              "viOpen 1000 GPIB0::7::INSTR 0 5000\n"
              "viSetAttribute " + own + " 0x3FFF001A 12345\n"
              "viVPrintf " + own + " CMD;5;2.5\n\n"
              "viVQueryf " + own + " Q?\n\n"
              "viVScanf " + own + " %#t\n"
              "viWrite " + own + " ab\n"
              "viRead " + own + " 2\n"
              "viFlush " + own + " 192\n"
              "viStatusDesc " + own + "\n"
              "viClose " + own + "\n");
}

TEST_F(VendorTest, WriteThatStopsEarlyIsAFailure)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm, "GPIB::9", 0, 5000, &vi), VI_SUCCESS);
    const std::string message(20, 'x');
    ViUInt32 count = 0;
    // The library reports 16 of 20 bytes written along with VI_SUCCESS. The layer turns that short
    // write into VI_ERROR_IO and passes the count on.
    EXPECT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(message.data()), 20, &count), VI_ERROR_IO);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(VendorTest, FailedOpenKeepsTheVendorsDescription)
{
    ViSession vi = VI_NULL;
    // GPIB0::8 matches the GPIB::8 alias, whose target contains MISSING, so the library refuses
    // it. The description is then the library's own, given for its resource-manager handle.
    const ViStatus status = viOpen(rm, "GPIB0::8", 0, 5000, &vi);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    EXPECT_EQ(Describe(VI_NULL, status), "Stand-in status 0xBFFF0011 on 1000.");
}

struct LibraryCase {
    const char* path;
    const char* expectInDescription;
};

TEST_F(VisaTest, UnusableVendorLibraryIsNamed)
{
    // A path that does not load is named as it is. libm.so.6 loads but lacks viOpenDefaultRM, and
    // the description says so. Both cases give VI_ERROR_LIBRARY_NFOUND.
    const LibraryCase cases[] = {
        {"/nonexistent/libvendorvisa.so", "/nonexistent/libvendorvisa.so"},
        {"libm.so.6", "libm.so.6 has no function viOpenDefaultRM"},
    };
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.path);
        home.WriteVisaIni({}, c.path);
        ViSession vi = VI_NULL;
        const ViStatus status = viOpen(rm, "GPIB::9", 0, 1000, &vi);
        EXPECT_EQ(status, VI_ERROR_LIBRARY_NFOUND);
        EXPECT_NE(Describe(VI_NULL, status).find(c.expectInDescription), std::string::npos)
            << Describe(VI_NULL, status);
    }
}

}  // namespace
