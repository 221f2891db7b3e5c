/*
 * Opens serial devices as transports and changes their line settings through termios. Open puts
 * the device in raw mode with fixed defaults and builds the transport. SetLineAttribute reads the
 * current termios, lets ApplyAttribute change the one setting and applies it. It then reads the
 * settings back and compares them with SameLineSettings, restoring the old settings when the
 * driver kept something else. OpenFailure turns the errno of a failed open into a status and a
 * detail for the user. The descriptor stays non-blocking from open onward, so the send and receive
 * calls here return at once.
 */
#include "SerialTransport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace visa {

namespace {

// Pairs a numeric baud rate, as an attribute value, with the termios speed constant that selects
// it.
struct BaudRate {
    ViAttrState rate;
    speed_t speed;
};

// Only these rates are accepted: ApplyAttribute searches the table linearly and refuses any other
// value, e.g. 14400, with VI_ERROR_NSUP_ATTR_STATE.
constexpr BaudRate kBaudRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// The group whose members may use the device, when joining it is sound advice.
std::string AccessGroup(const std::string& device)
{
    // An empty name comes back when the device cannot be examined, belongs to group 0, or its
    // group lacks either read or write permission, since joining such a group would not grant
    // access.
    struct stat status {};
    if (stat(device.c_str(), &status) != 0 || status.st_gid == 0 ||
        (status.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    char buffer[1024];
    group entry{};
    group* found = nullptr;
    // The group record's strings live in buffer; if they do not fit or the group has no entry, the
    // advice is dropped rather than failing anything.
    if (getgrgid_r(status.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
}

ViStatus OpenFailure(const std::string& device, int error, std::string& detail)
{
    switch (error) {
    // These errors mean the path names no usable device, so the resource counts as not found.
    case ENOENT: case ENXIO: case ENODEV:
        detail = "There is no serial device " + device + ".";
        return VI_ERROR_RSRC_NFOUND;
    case EACCES: case EPERM: {
        detail = "Permission denied for " + device + ".";
        // The group hint is added only when AccessGroup found a group worth joining.
        const std::string owner = AccessGroup(device);
        if (!owner.empty())
            detail += " Add your user to the group " + owner + ", then log in again.";
        return VI_ERROR_SYSTEM_ERROR;
    }
    default:
        detail = "Could not open the serial device " + device + ": " + std::strerror(error) + ".";
        return VI_ERROR_SYSTEM_ERROR;
    }
}

bool SameLineSettings(const termios& a, const termios& b)
{
    // Only the fields ApplyAttribute can change are compared: speeds, character size, stop bits,
    // parity bits and both flow controls, so other flags the driver adjusts do not count as a
    // refusal.
    constexpr tcflag_t kControl = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
    constexpr tcflag_t kInput = IXON | IXOFF;
    return cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
        (a.c_cflag & kControl) == (b.c_cflag & kControl) && (a.c_iflag & kInput) == (b.c_iflag & kInput);
}

const char* AttributeName(ViAttr attribute)
{
    switch (attribute) {
    case VI_ATTR_ASRL_BAUD: return "the baud rate";
    case VI_ATTR_ASRL_DATA_BITS: return "the data bits";
    case VI_ATTR_ASRL_STOP_BITS: return "the stop bits";
    case VI_ATTR_ASRL_PARITY: return "the parity";
    case VI_ATTR_ASRL_FLOW_CNTRL: return "the flow control";
    default: return "the line setting";
    }
}

// Changes `settings` for one attribute; the caller applies them on success.
ViStatus ApplyAttribute(termios& settings, ViAttr attribute, ViAttrState value)
{
    switch (attribute) {
    case VI_ATTR_ASRL_BAUD:
        for (const BaudRate& baud : kBaudRates) {
            if (baud.rate == value) {
                cfsetispeed(&settings, baud.speed);
                cfsetospeed(&settings, baud.speed);
                return VI_SUCCESS;
            }
        }
        return VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_ASRL_DATA_BITS: {
        // The index is the value minus 5: value 7 selects kSizes[2], CS7; the range check keeps
        // the index between 0 and 3.
        constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        if (value < 5 || value > 8)
            return VI_ERROR_NSUP_ATTR_STATE;
        settings.c_cflag = (settings.c_cflag & ~CSIZE) | kSizes[value - 5];
        return VI_SUCCESS;
    }
    case VI_ATTR_ASRL_STOP_BITS:
        if (value == VI_ASRL_STOP_ONE)
            settings.c_cflag &= ~CSTOPB;
        else if (value == VI_ASRL_STOP_TWO)
            settings.c_cflag |= CSTOPB;
        else
            return VI_ERROR_NSUP_ATTR_STATE;
        return VI_SUCCESS;
    case VI_ATTR_ASRL_PARITY: {
        tcflag_t parity = 0;
        switch (value) {
        case VI_ASRL_PAR_NONE: parity = 0; break;
        case VI_ASRL_PAR_ODD: parity = PARENB | PARODD; break;
        case VI_ASRL_PAR_EVEN: parity = PARENB; break;
        // CMSPAR makes the parity bit constant; with PARODD it is always 1 (mark), without it
        // always 0 (space).
        case VI_ASRL_PAR_MARK: parity = PARENB | CMSPAR | PARODD; break;
        case VI_ASRL_PAR_SPACE: parity = PARENB | CMSPAR; break;
        default: return VI_ERROR_NSUP_ATTR_STATE;
        }
        // All three parity bits are cleared first, so switching from mark to even leaves no CMSPAR
        // behind.
        settings.c_cflag = (settings.c_cflag & ~(PARENB | PARODD | CMSPAR)) | parity;
        return VI_SUCCESS;
    }
    case VI_ATTR_ASRL_FLOW_CNTRL:
        // Any bit outside the two known flow modes is refused; both bits together enable software
        // and hardware flow control at once, and zero disables both.
        if ((value & ~ViAttrState{VI_ASRL_FLOW_XON_XOFF | VI_ASRL_FLOW_RTS_CTS}) != 0)
            return VI_ERROR_NSUP_ATTR_STATE;
        // IXANY is cleared as well, so only an XON character restarts stopped output.
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
        settings.c_cflag &= ~CRTSCTS;
        if ((value & VI_ASRL_FLOW_XON_XOFF) != 0)
            settings.c_iflag |= IXON | IXOFF;
        if ((value & VI_ASRL_FLOW_RTS_CTS) != 0)
            settings.c_cflag |= CRTSCTS;
        return VI_SUCCESS;
    case VI_ATTR_ASRL_END_IN:
    case VI_ATTR_ASRL_END_OUT:
        // Reads end on their count and writes send the bytes as given: VI_ASRL_END_NONE is
        // the only end mode.
        return value == VI_ASRL_END_NONE ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    default:
        // Any other attribute is not a line setting of this interface.
        return VI_ERROR_NSUP_ATTR;
    }
}

}  // namespace

SerialTransport::SerialTransport(int fd, std::string device)
    : FdTransport(fd, std::move(device))
{
}

ViStatus SerialTransport::Open(const std::string& device, std::unique_ptr<Transport>& transport,
                               std::string& detail)
{
    // O_NONBLOCK keeps open from waiting on the modem lines and stays set for all later I/O;
    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(device, errno, detail);
    termios settings{};
    // A path that opens but is not a terminal, such as a regular file, is closed and reported as
    // not found.
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
        close(fd);
        detail = device + " is not a serial device.";
        return VI_ERROR_RSRC_NFOUND;
    }
    cfmakeraw(&settings);
    // cfmakeraw already selects 8 data bits without parity; this also clears two stop bits,
    // mark/space parity and hardware flow control, sets CLOCAL so the modem lines are ignored and
    // CREAD so the receiver is on.
    settings.c_cflag = (settings.c_cflag & ~(CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS)) | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 1 a non-blocking read without data fails with EAGAIN, so 0 means hang-up.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        close(fd);
        detail = "Could not set up the serial device " + device + ": " + std::strerror(error) + ".";
        return VI_ERROR_SYSTEM_ERROR;
    }
    transport.reset(new SerialTransport(fd, device));
    return VI_SUCCESS;
}

ViStatus SerialTransport::SetLineAttribute(ViAttr attribute, ViAttrState value)
{
    termios before{};
    if (tcgetattr(fd, &before) != 0)
        return Fail(VI_ERROR_IO, "Reading the settings of " + where + " failed: " + std::strerror(errno) + ".");
    // Changes are made on a copy so that before stays available for restoring.
    termios wanted = before;
    const ViStatus status = ApplyAttribute(wanted, attribute, value);
    if (status != VI_SUCCESS)
        return status;
    const std::string refused = "The serial device " + where + " cannot take the value " + std::to_string(value) +
        " for " + AttributeName(attribute) + ".";
    if (tcsetattr(fd, TCSANOW, &wanted) != 0) {
        // EINVAL means the driver rejected the settings themselves, reported as an unsupported
        // value rather than an I/O failure.
        if (errno == EINVAL)
            return Fail(VI_ERROR_NSUP_ATTR_STATE, refused);
        return Fail(VI_ERROR_IO, "Changing the settings of " + where + " failed: " + std::strerror(errno) + ".");
    }
    // Some drivers drop what their hardware cannot do without failing the call, so look at
    // what took effect.
    termios applied{};
    // If reading the settings back fails, the change is taken as applied.
    if (tcgetattr(fd, &applied) == 0 && !SameLineSettings(wanted, applied)) {
        // The earlier settings are put back, so a refused value leaves the line as it was.
        tcsetattr(fd, TCSANOW, &before);
        return Fail(VI_ERROR_NSUP_ATTR_STATE, refused);
    }
    return VI_SUCCESS;
}

ssize_t SerialTransport::SendSome(const ViByte* data, std::size_t size)
{
    // On the non-blocking descriptor this returns at once: a count, possibly below size, or -1
    // with EAGAIN when the output buffer is full.
    return write(fd, data, size);
}

ssize_t SerialTransport::ReceiveNow(ViByte* data, std::size_t size)
{
    // Returns -1 with EAGAIN at once when nothing has arrived.
    return read(fd, data, size);
}

bool SerialTransport::DiscardInput()
{
    // Drops bytes received by the device but not yet read.
    return tcflush(fd, TCIFLUSH) == 0;
}

bool SerialTransport::DiscardOutput()
{
    // Drops bytes written but not yet transmitted on the line.
    return tcflush(fd, TCOFLUSH) == 0;
}

}  // namespace visa
