// Serial sessions on a pseudo-terminal: raw bytes both ways, line settings that reach the
// terminal, flush, and a far end that goes away.
#include "PeerEnd.h"
#include "VisaTest.h"

#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

class SerialTest : public VisaTest {
protected:
    // The base SetUp runs first, then the session is opened on the pty slave; pty, being a member,
    // is already open by then.
    void SetUp() override
    {
        VisaTest::SetUp();
        vi = Open(pty.Resource());
    }

    // Reads the line settings from the slave descriptor, where settings applied by the session
    // show up.
    termios Settings() const
    {
        termios settings{};
        tcgetattr(pty.slave, &settings);
        return settings;
    }

    PtyPair pty;
    ViSession vi = VI_NULL;
};

TEST_F(SerialTest, EveryByteValuePassesBothWays)
{
    std::string all;
    // All 256 values, including NUL, newline and the flow-control characters.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(all.data()), 256, &count), VI_SUCCESS);
    EXPECT_EQ(pty.master.Receive(256), all);

    pty.master.Send(all);
    std::string back(256, '\0');
    // A full buffer with no end condition gives VI_SUCCESS_MAX_CNT; the newline inside the data
    // did not end the read.
    EXPECT_EQ(viRead(vi, reinterpret_cast<ViBuf>(back.data()), 256, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(count, 256u);
    EXPECT_EQ(back, all);
}

TEST_F(SerialTest, QueryAndReplyBound)
{
    // The replies are queued before the query; the 2000-character line tests the bound on a single
    // read.
    pty.master.Send("SCPI\n" + std::string(2000, 'x') + "\nNEXT\n");
    ViChar buffer[1024];
    ViUInt32 size = sizeof buffer;
    // %#t with a size of 1024 reads up to and including the first newline.
    ASSERT_EQ(viQueryf(vi, "%s\n", "%#t", "SYSMODE?", &size, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "SCPI\n");
    EXPECT_EQ(pty.master.Receive(9), "SYSMODE?\n");

    ViStatus status = VI_SUCCESS;
    // The long line comes back as 1023 characters, and the next read starts at NEXT, so neither
    // read returns the rest of the long line.
    EXPECT_EQ(Scan(vi, status), std::string(1023, 'x'));
    EXPECT_EQ(Scan(vi, status), "NEXT\n");
}

// The defaults are checked on the slave: 9600 baud, 8 data bits, one stop bit, no parity, and no
// hardware or software flow control. Line editing, echo, signals, CR translation and output
// processing are all off.
TEST_F(SerialTest, OpensRawAt9600EightNoneOne)
{
    const termios settings = Settings();
    EXPECT_EQ(cfgetospeed(&settings), B9600);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (CSTOPB | PARENB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

// One attribute and value for the parameterised test; when took is null, the terminal must not
// change.
struct LineCase {
    const char* name;
    ViAttr attribute;
    ViAttrState value;
    ViStatus expect;
    std::function<bool(const termios&)> took;  // the terminal shows the setting
    friend std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }
};

class SerialLine : public SerialTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SerialLine, SettingReachesTheTerminalOrIsRefused)
{
    const LineCase& c = GetParam();
    const termios before = Settings();
    EXPECT_EQ(viSetAttribute(vi, c.attribute, c.value), c.expect);
    const termios after = Settings();
    // With no check given, the terminal's control flags, input flags and speed must be as before,
    // whether the call succeeded or was refused.
    if (c.took) {
        EXPECT_TRUE(c.took(after));
    } else {
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    }
}

// Successful cases name the termios bits they must set. Refused values expect
// VI_ERROR_NSUP_ATTR_STATE and the unknown attribute VI_ERROR_NSUP_ATTR, each with the terminal
// unchanged. The last argument makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(Lines, SerialLine, ::testing::Values(
    LineCase{"Baud19200", VI_ATTR_ASRL_BAUD, 19200, VI_SUCCESS,
             [](const termios& t) { return cfgetospeed(&t) == B19200 && cfgetispeed(&t) == B19200; }},
    LineCase{"Baud115200", VI_ATTR_ASRL_BAUD, 115200, VI_SUCCESS,
             [](const termios& t) { return cfgetospeed(&t) == B115200; }},
    LineCase{"DataBits8", VI_ATTR_ASRL_DATA_BITS, 8, VI_SUCCESS,
             [](const termios& t) { return (t.c_cflag & CSIZE) == CS8; }},
    LineCase{"StopTwo", VI_ATTR_ASRL_STOP_BITS, VI_ASRL_STOP_TWO, VI_SUCCESS,
             [](const termios& t) { return (t.c_cflag & CSTOPB) != 0; }},
    LineCase{"StopOne", VI_ATTR_ASRL_STOP_BITS, VI_ASRL_STOP_ONE, VI_SUCCESS,
             [](const termios& t) { return (t.c_cflag & CSTOPB) == 0; }},
    LineCase{"ParityNone", VI_ATTR_ASRL_PARITY, VI_ASRL_PAR_NONE, VI_SUCCESS,
             [](const termios& t) { return (t.c_cflag & PARENB) == 0; }},
    LineCase{"FlowRtsCts", VI_ATTR_ASRL_FLOW_CNTRL, VI_ASRL_FLOW_RTS_CTS, VI_SUCCESS,
             [](const termios& t) { return (t.c_cflag & CRTSCTS) != 0 && (t.c_iflag & IXON) == 0; }},
    LineCase{"FlowXonXoff", VI_ATTR_ASRL_FLOW_CNTRL, VI_ASRL_FLOW_XON_XOFF, VI_SUCCESS,
             [](const termios& t) { return (t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF) && (t.c_cflag & CRTSCTS) == 0; }},
    LineCase{"FlowNone", VI_ATTR_ASRL_FLOW_CNTRL, VI_ASRL_FLOW_NONE, VI_SUCCESS,
             [](const termios& t) { return (t.c_cflag & CRTSCTS) == 0 && (t.c_iflag & IXON) == 0; }},
    LineCase{"EndInNone", VI_ATTR_ASRL_END_IN, VI_ASRL_END_NONE, VI_SUCCESS, nullptr},
    LineCase{"EndOutNone", VI_ATTR_ASRL_END_OUT, VI_ASRL_END_NONE, VI_SUCCESS, nullptr},
    LineCase{"SendEndOff", VI_ATTR_SEND_END_EN, VI_FALSE, VI_SUCCESS, nullptr},
    // A pseudo-terminal keeps 8 data bits and no parity; the layer says so instead of
    // pretending.
    LineCase{"DataBits7OnPty", VI_ATTR_ASRL_DATA_BITS, 7, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"ParityEvenOnPty", VI_ATTR_ASRL_PARITY, VI_ASRL_PAR_EVEN, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"BaudOdd", VI_ATTR_ASRL_BAUD, 12345, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"DataBits9", VI_ATTR_ASRL_DATA_BITS, 9, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"StopOneAndHalf", VI_ATTR_ASRL_STOP_BITS, VI_ASRL_STOP_ONE5, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"ParityBad", VI_ATTR_ASRL_PARITY, 9, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"FlowDtrDsr", VI_ATTR_ASRL_FLOW_CNTRL, 8, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"EndInTermChar", VI_ATTR_ASRL_END_IN, VI_ASRL_END_TERMCHAR, VI_ERROR_NSUP_ATTR_STATE, nullptr},
    LineCase{"Unknown", 0x3FFF0999, 1, VI_ERROR_NSUP_ATTR, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialTest, RefusedLineSettingIsDescribed)
{
    const ViStatus status = viSetAttribute(vi, VI_ATTR_ASRL_DATA_BITS, 7);
    ASSERT_EQ(status, VI_ERROR_NSUP_ATTR_STATE);
    // The description names the slave path, the refused value and the setting.
    EXPECT_EQ(Describe(vi, status), "The serial device " + pty.slavePath + " cannot take the value 7 for the data bits.");
}

TEST_F(SerialTest, FlushDiscardsInputThatArrived)
{
    pty.master.Send("STALE\n");
    // Waits until STALE is readable on the slave, so the flush has input to discard rather than
    // racing its arrival.
    pollfd entry{pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 2000), 1);
    ASSERT_EQ(viFlush(vi, VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD), VI_SUCCESS);
    pty.master.Send("FRESH\n");
    ViStatus status = VI_SUCCESS;
    // Only what was sent after the flush is read.
    EXPECT_EQ(Scan(vi, status), "FRESH\n");
}

TEST_F(SerialTest, TimeoutCountsTheBytesThatArrived)
{
    // The timeout is 200 ms; one byte is sent and two are asked for.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    pty.master.Send("E");
    ViByte buffer[2];
    ViUInt32 count = 0;
    const auto start = std::chrono::steady_clock::now();
    // The read times out but reports the one byte that came. The elapsed time must be at least the
    // timeout and under 2.2 s.
    EXPECT_EQ(viRead(vi, buffer, 2, &count), VI_ERROR_TMO);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(count, 1u);
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 2200ms);
}

TEST_F(SerialTest, FarEndGoingAwayDuringAReadEndsItPromptly)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    // After 50 ms the master closes, while the scan on this thread is blocked with a 10 s timeout.
    std::thread instrument([this] {
        std::this_thread::sleep_for(50ms);
        pty.master.Close();
    });
    const auto start = std::chrono::steady_clock::now();
    ViStatus status = VI_SUCCESS;
    Scan(vi, status);
    // Ending well before the 10 s timeout shows that the hang-up was noticed rather than waited
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    instrument.join();
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    EXPECT_NE(Describe(vi, status).find(pty.slavePath), std::string::npos) << Describe(vi, status);

    const ViByte byte = 'x';
    ViUInt32 count = 0;
    // The connection stays lost: a later write reports it too.
    EXPECT_EQ(viWrite(vi, &byte, 1, &count), VI_ERROR_CONN_LOST);
}

// Opens `resource` in a child without privileges (root would be let in anywhere) and returns
// the description of the failed open.
std::string DescribeOpenWithoutPrivileges(const std::string& resource)
{
    // The child writes the description into this pipe, and the parent reads it from the other end.
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // As root, the child first drops to group and user 65534; exit code 2 marks a failed drop.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        ViSession manager = VI_NULL;
        ViSession vi = VI_NULL;
        viOpenDefaultRM(&manager);
        const ViStatus status = viOpen(manager, resource.c_str(), 0, 1000, &vi);
        ViChar text[VI_STATUS_DESC_LEN] = {};
        viStatusDesc(VI_NULL, status, text);
        const ssize_t written = write(channel[1], text, std::strlen(text));
        // _exit skips the atexit handlers and stream flushes the forked child inherited. Exit code
        // 0 means the open failed and its description was sent.
        _exit(status < VI_SUCCESS && written > 0 ? 0 : 1);
    }
    close(channel[1]);
    // Receive stops at end of file when the child exits, or after two seconds.
    const std::string text = PeerEnd(channel[0]).Receive(VI_STATUS_DESC_LEN);
    int childStatus = -1;
    waitpid(child, &childStatus, 0);
    // A childStatus of 0 means the child exited normally with code 0.
    EXPECT_EQ(childStatus, 0);
    return text;
}

TEST_F(VisaTest, PermissionDeniedNamesTheDeviceAndTheGroupToJoin)
{
    PtyPair pty;
    const std::string denied = "Permission denied for " + pty.slavePath + ".";
    // Mode 0 lets no unprivileged user open the slave.
    ASSERT_EQ(chmod(pty.slavePath.c_str(), 0), 0);
    EXPECT_EQ(DescribeOpenWithoutPrivileges(pty.Resource()), denied);

    // A device its group may use, as /dev/ttyUSB0 for dialout (changing the group needs root).
    const group* dialout = getgrnam("dialout");
    if (geteuid() != 0 || dialout == nullptr)
        GTEST_SKIP() << "needs root and a dialout group";
    // Owner root, group dialout, mode 0660: the unprivileged child is not in that group, so the
    // hint to join it is added.
    ASSERT_EQ(chown(pty.slavePath.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(pty.slavePath.c_str(), 0660), 0);
    EXPECT_EQ(DescribeOpenWithoutPrivileges(pty.Resource()),
              denied + " Add your user to the group dialout, then log in again.");
}

TEST_F(VisaTest, NumberedPortIsTtyS)
{
    ViSession vi = VI_NULL;
    // ASRL200 maps to /dev/ttyS199; the open fails, and its description names that device.
    const ViStatus status = viOpen(rm, "ASRL200::INSTR", 0, 1000, &vi);
    EXPECT_LT(status, VI_SUCCESS);
    EXPECT_NE(Describe(VI_NULL, status).find("/dev/ttyS199"), std::string::npos) << Describe(VI_NULL, status);
}

}  // namespace
