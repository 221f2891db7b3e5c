/*
 * Holds the shared fixture. SetUp opens a default resource manager into rm. Open records each
 * session it gets in opened and uses the same value as that session's I/O timeout. TearDown closes
 * those sessions before rm. Scan and Describe turn viScanf and viStatusDesc results into strings
 * for assertions.
 */
#include "VisaTest.h"

void VisaTest::SetUp()
{
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
}

void VisaTest::TearDown()
{
    for (const ViSession vi : opened)
        viClose(vi);
    viClose(rm);
}

ViSession VisaTest::Open(const std::string& resource, ViUInt32 timeoutMs)
{
    ViSession vi = VI_NULL;
    const ViStatus status = viOpen(rm, resource.c_str(), 0, timeoutMs, &vi);
    EXPECT_EQ(status, VI_SUCCESS) << resource << ": " << Describe(VI_NULL, status);
    if (vi != VI_NULL) {
        opened.push_back(vi);
        EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs), VI_SUCCESS);
    }
    return vi;
}

std::string VisaTest::Scan(ViSession vi, ViStatus& status, ViUInt32 size)
{
    // The '\x7F' fill is never returned, because only the first count bytes are kept.
    std::string buffer(size, '\x7F');
    ViUInt32 count = size;
    status = viScanf(vi, "%#t", &count, buffer.data());
    return buffer.substr(0, count);
}

std::string VisaTest::Describe(ViObject vi, ViStatus status)
{
    ViChar text[VI_STATUS_DESC_LEN] = {};
    viStatusDesc(vi, status, text);
    return text;
}
