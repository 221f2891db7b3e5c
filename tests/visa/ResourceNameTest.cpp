// Which names the layer opens itself, and which names mean the same resource.
#include "ResourceName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* text;
    const char* canonical;  // nullptr: not a name the layer opens itself
    const char* device;     // serial device, when it is one
};

TEST(ResourceName, ParsesAndCanonicalises)
{
    // Rules the cases pin: ASRLn maps to /dev/ttyS(n-1), so ASRL5 is ttyS4 and ASRL0 is refused.
    // Serial paths must lie under /dev and name something there, and ::INSTR is added when
    // missing. Board numbers default to 0, and TCPIP hosts are lower-cased with ports from 1 to
    // 65535. GPIB primary 30 passes and 31 fails, secondary 2 passes and 32 fails, and leading
    // zeros are dropped. Letter case is ignored, but a leading space or a space in the host is
    // refused.
    const NameCase cases[] = {
        {"ASRL1", "ASRL1::INSTR", "/dev/ttyS0"},
        {"ASRL1::INSTR", "ASRL1::INSTR", "/dev/ttyS0"},
        {"asrl5::instr", "ASRL5::INSTR", "/dev/ttyS4"},
        {"ASRL/dev/pts/7::INSTR", "ASRL/dev/pts/7::INSTR", "/dev/pts/7"},
        {"ASRL/dev/ttyUSB0", "ASRL/dev/ttyUSB0::INSTR", "/dev/ttyUSB0"},
        {"TCPIP::127.0.0.1::5025::SOCKET", "TCPIP0::127.0.0.1::5025::SOCKET", nullptr},
        {"tcpip1::Scope.Lab::80::socket", "TCPIP1::scope.lab::80::SOCKET", nullptr},
        {"GPIB::9", "GPIB0::9::INSTR", nullptr},
        {"GPIB0::9", "GPIB0::9::INSTR", nullptr},
        {"gpib0::9::INSTR", "GPIB0::9::INSTR", nullptr},
        {"GPIB::30", "GPIB0::30::INSTR", nullptr},
        {"GPIB1::009::INSTR", "GPIB1::9::INSTR", nullptr},
        {"GPIB0::9::2::INSTR", "GPIB0::9::2::INSTR", nullptr},
        {"ASRL0", nullptr, nullptr},
        {"ASRL", nullptr, nullptr},
        {"ASRLx::INSTR", nullptr, nullptr},
        {"ASRL1::SOCKET", nullptr, nullptr},
        {"ASRL1::INSTR::INSTR", nullptr, nullptr},
        {"ASRL/dev/", nullptr, nullptr},
        {"ASRL/dev/pts/7:", nullptr, nullptr},
        {"ASRL/etc/passwd::INSTR", nullptr, nullptr},
        {"TCPIP::127.0.0.1::SOCKET", nullptr, nullptr},
        {"TCPIP::127.0.0.1::0::SOCKET", nullptr, nullptr},
        {"TCPIP::127.0.0.1::65536::SOCKET", nullptr, nullptr},
        {"TCPIP::127.0.0.1::5025::INSTR", nullptr, nullptr},
        {"TCPIP::bad host::5025::SOCKET", nullptr, nullptr},
        {"TCPIP::::5025::SOCKET", nullptr, nullptr},
        {"GPIB::31", nullptr, nullptr},
        {"GPIB::", nullptr, nullptr},
        {"GPIB::9::32::INSTR", nullptr, nullptr},
        {"GPIB::9::INSTR::INSTR", nullptr, nullptr},
        {"GPIBX::9", nullptr, nullptr},
        {"GPIB::99999999999", nullptr, nullptr},
        {"USB0::0x1234::0x5678::SN::INSTR", nullptr, nullptr},
        {"", nullptr, nullptr},
        {" GPIB::9", nullptr, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto name = visa::ParseResourceName(c.text);
        // ASSERT rather than EXPECT: a wrong parse result ends the test before any field of a
        // missing name could be read.
        ASSERT_EQ(name.has_value(), c.canonical != nullptr);
        if (!name)
            continue;
        EXPECT_EQ(name->canonical, c.canonical);
        // Only serial names carry a device, so the others leave it unchecked.
        if (c.device != nullptr) {
            EXPECT_EQ(name->device, c.device);
        }
    }
}

TEST(ResourceName, TcpAndGpibPartsAreKept)
{
    // The host field keeps the case it was written in, while the canonical name lower-cases the
    // host, as the Scope.Lab case shows.
    const auto tcp = visa::ParseResourceName("TCPIP::Host-1::5025::SOCKET");
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->host, "Host-1");
    EXPECT_EQ(tcp->port, 5025u);
    const auto gpib = visa::ParseResourceName("GPIB::9");
    ASSERT_TRUE(gpib);
    EXPECT_EQ(gpib->address, 9u);
}

TEST(ResourceName, NamesOfOtherInterfacesStillMatchWithoutRegardToCase)
{
    // USB names are not parsed, yet CanonicalResourceName still folds their case, so aliases for
    // them can match; names with different boards stay different.
    EXPECT_EQ(visa::CanonicalResourceName("usb0::0x1234::INSTR"), visa::CanonicalResourceName("USB0::0x1234::instr"));
    EXPECT_EQ(visa::CanonicalResourceName("GPIB::9"), visa::CanonicalResourceName("gpib0::9::INSTR"));
    EXPECT_NE(visa::CanonicalResourceName("GPIB::9"), visa::CanonicalResourceName("GPIB1::9"));
}

}  // namespace
