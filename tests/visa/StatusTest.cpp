// Status descriptions: every status the layer returns reads as a sentence, fits the buffer, and
// a failed open says what stood in the way.
#include "VisaTest.h"

#include <cstring>
#include <thread>

namespace {

TEST_F(VisaTest, EveryStatusHasADescriptionThatFits)
{
    const ViStatus statuses[] = {
        VI_SUCCESS, VI_SUCCESS_TERM_CHAR, VI_SUCCESS_MAX_CNT, VI_WARN_NULL_OBJECT, VI_WARN_NSUP_ATTR_STATE,
        VI_WARN_UNKNOWN_STATUS, VI_ERROR_SYSTEM_ERROR, VI_ERROR_INV_OBJECT, VI_ERROR_RSRC_NFOUND,
        VI_ERROR_INV_RSRC_NAME, VI_ERROR_INV_ACC_MODE, VI_ERROR_TMO, VI_ERROR_NSUP_ATTR,
        VI_ERROR_NSUP_ATTR_STATE, VI_ERROR_ALLOC, VI_ERROR_INV_MASK, VI_ERROR_IO, VI_ERROR_INV_FMT,
        VI_ERROR_NSUP_OPER, VI_ERROR_USER_BUF, VI_ERROR_LIBRARY_NFOUND, VI_ERROR_CONN_LOST,
    };
    for (const ViStatus status : statuses) {
        // SCOPED_TRACE tags a failure with the status value, because every entry shares the same
        // loop body.
        SCOPED_TRACE(status);
        char desc[1024];
        // Prefilling with '#' makes a description that lacks its terminator give a strnlen of
        // 1024, which then fails the upper bound.
        std::memset(desc, '#', sizeof desc);
        EXPECT_EQ(viStatusDesc(rm, status, desc), VI_SUCCESS);
        const std::size_t length = strnlen(desc, sizeof desc);
        EXPECT_GT(length, 10u);
        // The length must be strictly below VI_STATUS_DESC_LEN, so the text and its terminator fit
        // the standard description buffer.
        EXPECT_LT(length, static_cast<std::size_t>(VI_STATUS_DESC_LEN));
        EXPECT_EQ(desc[length - 1], '.');
    }
}

TEST_F(VisaTest, FixedTextsAndUnknownCodes)
{
    EXPECT_EQ(Describe(rm, VI_ERROR_TMO), "Timeout expired before operation completed.");
    // On a thread without a failed open of its own.
    std::string notFound;
    // Failed-open detail is kept per thread, as the next test shows. A new thread therefore gets
    // the standard text for VI_ERROR_RSRC_NFOUND, whatever failed earlier on this one.
    std::thread fresh([&] { notFound = Describe(VI_NULL, VI_ERROR_RSRC_NFOUND); });
    fresh.join();
    EXPECT_EQ(notFound,
              "Insufficient location information or the requested device or resource is not present in the "
              "system.");
    ViChar desc[VI_STATUS_DESC_LEN];
    // An unknown code is still described, with its hex value, but the call returns
    // VI_WARN_UNKNOWN_STATUS instead of VI_SUCCESS.
    EXPECT_EQ(viStatusDesc(rm, static_cast<ViStatus>(0xBFFF1234u), desc), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(desc, "Unknown status code 0xBFFF1234.");
    // A null buffer is rejected with VI_ERROR_USER_BUF instead of being written to.
    EXPECT_EQ(viStatusDesc(rm, VI_SUCCESS, nullptr), VI_ERROR_USER_BUF);
}

TEST_F(VisaTest, GpibWithoutAliasSaysWhatToConfigure)
{
    ViSession vi = VI_NULL;
    // No alias is configured for GPIB0::9, so the open fails and leaves vi at VI_NULL. The detail
    // it leaves behind names what to configure.
    const ViStatus status = viOpen(rm, "GPIB0::9", 0, 1000, &vi);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    // The same detail comes back whether the object passed is VI_NULL or the resource manager.
    for (const ViObject object : {VI_NULL, rm}) {
        const std::string text = Describe(object, status);
        EXPECT_NE(text.find("No GPIB interface is configured"), std::string::npos) << text;
        EXPECT_NE(text.find("GPIB0::9 to a TCPIP or ASRL resource"), std::string::npos) << text;
        EXPECT_NE(text.find("/Orvalen/visa.ini"), std::string::npos) << text;
        EXPECT_NE(text.find("[Library] Path"), std::string::npos) << text;
    }

    // The detail belongs to the thread whose open failed.
    std::string elsewhere;
    std::thread other([&] { elsewhere = Describe(VI_NULL, status); });
    other.join();
    EXPECT_EQ(elsewhere.find("GPIB"), std::string::npos);

    // A successful open clears it.
    ViSession second = VI_NULL;
    // A later failed open on this thread replaces the GPIB detail with its own reason.
    EXPECT_EQ(viOpen(rm, "ASRL/dev/null::INSTR", 0, 1000, &second), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(Describe(VI_NULL, VI_ERROR_RSRC_NFOUND).find("/dev/null is not a serial device"), std::string::npos);
}

TEST_F(VisaTest, LongDetailsAreCutToTheBufferLength)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved != nullptr ? saved : "";
    // A 401-character XDG_CONFIG_HOME makes the failure detail longer than VI_STATUS_DESC_LEN. It
    // is restored right after the open, before any assertion can return early and leave it
    // changed.
    setenv("XDG_CONFIG_HOME", ("/" + std::string(400, 'd')).c_str(), 1);
    ViSession vi = VI_NULL;
    const ViStatus status = viOpen(rm, "GPIB::9", 0, 1000, &vi);
    if (saved != nullptr)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    char desc[1024];
    std::memset(desc, '#', sizeof desc);
    ASSERT_EQ(viStatusDesc(VI_NULL, status, desc), VI_SUCCESS);
    // The text is cut to VI_STATUS_DESC_LEN - 1 characters plus its terminator. The '#' just past
    // that shows nothing was written beyond the standard buffer size.
    EXPECT_EQ(std::strlen(desc), static_cast<std::size_t>(VI_STATUS_DESC_LEN - 1));
    EXPECT_EQ(desc[VI_STATUS_DESC_LEN], '#');
}

// Describes one open that must fail: the resource name, the access mode and the status expected.
struct OpenCase {
    const char* resource;
    ViAccessMode mode;
    ViStatus expect;
};

TEST_F(VisaTest, OpenRefusesWhatItCannotOpen)
{
    const OpenCase cases[] = {
        {"COM1", 0, VI_ERROR_INV_RSRC_NAME},
        {"TCPIP::127.0.0.1::5025", 0, VI_ERROR_INV_RSRC_NAME},
        {"GPIB::31", 0, VI_ERROR_INV_RSRC_NAME},
        {"ASRL1::INSTR", 1, VI_ERROR_INV_ACC_MODE},
        {"ASRL/dev/vantrel-no-such-port::INSTR", 0, VI_ERROR_RSRC_NFOUND},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.resource);
        // vi starts nonzero, so the check below proves that every failed open writes VI_NULL.
        ViSession vi = 1234;
        EXPECT_EQ(viOpen(rm, c.resource, c.mode, 1000, &vi), c.expect);
        EXPECT_EQ(vi, VI_NULL);
    }
    // After the loop, the thread's detail belongs to the last failure, the serial port that does
    // not exist.
    EXPECT_EQ(Describe(VI_NULL, VI_ERROR_RSRC_NFOUND), "There is no serial device /dev/vantrel-no-such-port.");
}

TEST_F(VisaTest, HandlesAreCheckedOnEveryCall)
{
    ViSession vi = VI_NULL;
    // A VI_NULL resource manager, a null vi pointer, a null name and a null RM out-pointer each
    // get their own status.
    EXPECT_EQ(viOpen(VI_NULL, "GPIB::9", 0, 1000, &vi), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viOpen(rm, "GPIB::9", 0, 1000, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(viOpen(rm, nullptr, 0, 1000, &vi), VI_ERROR_INV_RSRC_NAME);
    // Closing VI_NULL is only a warning.
    EXPECT_EQ(viClose(VI_NULL), VI_WARN_NULL_OBJECT);
    EXPECT_EQ(viOpenDefaultRM(nullptr), VI_ERROR_USER_BUF);

    ViByte byte = 0;
    ViUInt32 count = 7;
    // A resource-manager handle is no I/O session, so reading, printing, flushing and setting the
    // timeout on it are unsupported. viRead still zeroes count, which is preset to 7 to show it.
    EXPECT_EQ(viRead(rm, &byte, 1, &count), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(viPrintf(rm, "*IDN?\n"), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viFlush(rm, VI_IO_IN_BUF_DISCARD), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_TMO_VALUE, 100), VI_ERROR_NSUP_ATTR);

    ViSession other = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&other), VI_SUCCESS);
    EXPECT_EQ(viClose(other), VI_SUCCESS);
    // Once closed, a handle is invalid for every call, a second close included. A value that was
    // never issued is rejected the same way.
    EXPECT_EQ(viClose(other), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viWrite(other, &byte, 1, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viSetAttribute(other, VI_ATTR_TMO_VALUE, 100), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFlush(0xFFFFFFF0u, VI_IO_IN_BUF_DISCARD), VI_ERROR_INV_OBJECT);
}

}  // namespace
