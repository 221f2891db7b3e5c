// Fixture for tests that talk through the VISA layer: a home of its own (so visa.ini is the
// test's), a resource manager, and the sessions a test opened, closed at its end.
#pragma once

#include "TestHome.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class VisaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens `resource` and asserts success; sets the I/O timeout.
    ViSession Open(const std::string& resource, ViUInt32 timeoutMs = 2000);
    // One "%#t" reply read with a buffer of `size` bytes; `status` receives the status.
    std::string Scan(ViSession vi, ViStatus& status, ViUInt32 size = 1024);
    std::string Describe(ViObject vi, ViStatus status);

    TestHome home;
    ViSession rm = VI_NULL;
    std::vector<ViSession> opened;
};
