/*
 * Wraps one VISA resource-manager session and one instrument session for a single resource string,
 * and sends text commands and reads replies through the VISA formatted I/O calls. Open and
 * EnsureOpen both go through OpenSession, which reopens the instrument and, for a serial resource,
 * sets the line parameters and turns off end-of-message handling; EnsureOpen also reuses an open
 * session and asks the instrument for its system mode. The scpiMode flag, set by Open, EnsureOpen
 * and SetSystemMode, picks the command words that SaveState and RecallState send. VISA failures go
 * through RecordError into an error text and flag guarded by a mutex, and waits go through a
 * replaceable Pause function.
 */
#include "InstrumentSession.h"

#include <strings.h>

#include <array>
#include <utility>

namespace {

// Sizes both the reply buffer of Query and the status description of RecordError; Query passes it
// to VISA as the most it may read.
constexpr ViUInt32 kReplyBufferSize = 1024;

bool SerialResource(const std::string& resource)
{
    return resource.find_first_of("ASRL") != std::string::npos;
}

}  // namespace

CInstrumentSession::CInstrumentSession(std::string resource)
    : resourceString(std::move(resource))
{
}

CInstrumentSession::~CInstrumentSession()
{
    if (instrSession != VI_NULL) {
        viClose(instrSession);
        instrSession = VI_NULL;
    }
}

bool CInstrumentSession::IsSerial() const
{
    return SerialResource(resourceString);
}

// Clears isOpen first, so a failed reopen leaves the session marked closed and the next EnsureOpen
// tries again. The resource manager is opened once and kept, while an instrument session that is
// already open is closed before viOpen, so a second call does not leave two sessions.
bool CInstrumentSession::OpenSession(ViStatus& sendEndStatus)
{
    isOpen = false;
    if (rmSession == VI_NULL) {
        const ViStatus status = viOpenDefaultRM(&rmSession);
        if (status != VI_SUCCESS) {
            rmSession = VI_NULL;
            return RecordError(status);
        }
    }
    if (instrSession != VI_NULL) {
        viClose(instrSession);
        instrSession = VI_NULL;
    }
    // timeoutMs is both viOpen's open timeout and, just below, the I/O timeout for later reads and
    // writes.
    const ViStatus status = viOpen(rmSession, resourceString.c_str(), 0, timeoutMs, &instrSession);
    if (status != VI_SUCCESS) {
        instrSession = VI_NULL;
        return RecordError(status);
    }
    viSetAttribute(instrSession, VI_ATTR_TMO_VALUE, timeoutMs);
    sendEndStatus = VI_SUCCESS;
    // Serial lines get the stored baud, framing and flow settings, with no termination-character
    // handling in either direction, so line ends come only from the newline that Write and Query
    // add.
    if (IsSerial()) {
        viSetAttribute(instrSession, VI_ATTR_ASRL_BAUD, baudRate);
        viSetAttribute(instrSession, VI_ATTR_ASRL_DATA_BITS, dataBits);
        viSetAttribute(instrSession, VI_ATTR_ASRL_STOP_BITS, stopBits);
        viSetAttribute(instrSession, VI_ATTR_ASRL_PARITY, parity);
        viSetAttribute(instrSession, VI_ATTR_ASRL_FLOW_CNTRL, flowControl);
        viSetAttribute(instrSession, VI_ATTR_ASRL_END_IN, VI_ASRL_END_NONE);
        viSetAttribute(instrSession, VI_ATTR_ASRL_END_OUT, VI_ASRL_END_NONE);
        sendEndStatus = viSetAttribute(instrSession, VI_ATTR_SEND_END_EN, VI_FALSE);
    }
    return true;
}

// Strict open: a failure to turn off send-end counts as an error, and the mode is taken to be SCPI
// without asking the instrument.
bool CInstrumentSession::Open()
{
    ViStatus sendEndStatus = VI_SUCCESS;
    if (!OpenSession(sendEndStatus))
        return false;
    if (sendEndStatus != VI_SUCCESS)
        return RecordError(sendEndStatus);
    scpiMode = true;
    isOpen = true;
    return true;
}

// Opens only when not already open. Unlike Open, it ignores the send-end status, discards stale
// bytes in a serial port's buffers, and asks SYSMODE? to learn the mode. If that query fails, the
// previous scpiMode stays and the error is recorded, but the session still counts as open.
bool CInstrumentSession::EnsureOpen()
{
    if (isOpen)
        return true;
    ViStatus ignored = VI_SUCCESS;
    if (!OpenSession(ignored))
        return false;
    if (IsSerial()) {
        const ViStatus status = viFlush(instrSession, VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD);
        if (status != VI_SUCCESS)
            return RecordError(status);
    }
    std::string mode;
    if (Query("SYSMODE?", mode))
        scpiMode = strcasecmp(mode.c_str(), "SCPI") == 0;
    isOpen = true;
    return true;
}

// Each command goes out with a newline appended; no reply is read.
bool CInstrumentSession::Write(const std::string& command)
{
    const ViStatus status = viPrintf(instrSession, "%s\n", command.c_str());
    if (status != VI_SUCCESS)
        return RecordError(status);
    return true;
}

// An empty command reads a pending reply without sending anything; size tells VISA how many bytes
// the buffer holds.
bool CInstrumentSession::Query(const std::string& command, std::string& reply)
{
    std::array<ViChar, kReplyBufferSize> buffer{};
    ViUInt32 size = kReplyBufferSize;
    const ViStatus status = command.empty()
        ? viScanf(instrSession, "%#t", &size, buffer.data())
        : viQueryf(instrSession, "%s\n", "%#t", command.c_str(), &size, buffer.data());
    if (status != VI_SUCCESS)
        return RecordError(status);
    std::string text(buffer.data());
    // A reply cut at the buffer's end has no terminator left to drop.
    const bool cut = text.size() == kReplyBufferSize - 1 && text.back() != '\n';
    // The last character is dropped as the terminator, e.g. "SCPI\n" becomes "SCPI"; an empty
    // reply stays empty.
    if (!text.empty() && !cut)
        text.pop_back();
    reply = std::move(text);
    return true;
}

// Only the first four letters are compared, ignoring case, so asking for "SCPI" when the
// instrument answers "scpi" sends nothing. A switch is followed by a 5-second wait, and scpiMode
// then follows the requested mode.
bool CInstrumentSession::SetSystemMode(const std::string& mode)
{
    std::string current;
    if (!Query("SYSMODE?", current))
        return false;
    if (strncasecmp(current.c_str(), mode.c_str(), 4) != 0) {
        Write("SYSMODE " + mode);
        Wait(std::chrono::milliseconds(5000));
    }
    scpiMode = strncasecmp(mode.c_str(), "SCPI", 4) == 0;
    return true;
}

// Resets with a diagnostic poke in SCPI mode, otherwise by switching to SCPI and back to QL2200A,
// waiting 3 seconds after each step. False comes only from a failed SYSMODE? query.
bool CInstrumentSession::ResetInstrument()
{
    std::string current;
    if (!Query("SYSMODE?", current))
        return false;
    if (current.compare(0, 4, "SCPI") == 0) {
        Write("DIAG:INT ON");
        Write("DIAG:INT:POKE 0,1");
        Wait(std::chrono::milliseconds(3000));
    } else {
        Write("SYSMODE SCPI");
        Wait(std::chrono::milliseconds(3000));
        Write("SYSMODE QL2200A");
        Wait(std::chrono::milliseconds(3000));
    }
    return true;
}

// The instrument numbers stored states from 1: index 0 sends "*SAV 1" in SCPI mode or "STORE 1"
// otherwise.
bool CInstrumentSession::SaveState(int index)
{
    return Write((scpiMode ? "*SAV " : "STORE ") + std::to_string(index + 1));
}

bool CInstrumentSession::RecallState(int index)
{
    return Write((scpiMode ? "*RCL " : "RECALL ") + std::to_string(index + 1));
}

// VISA warnings are positive and success is zero, so only negative codes fail. The stored timeout
// changes only when the attribute was set, and the next OpenSession reuses it.
bool CInstrumentSession::SetTimeout(ViUInt32 milliseconds)
{
    const ViStatus status = viSetAttribute(instrSession, VI_ATTR_TMO_VALUE, milliseconds);
    if (status < VI_SUCCESS)
        return RecordError(status);
    timeoutMs = milliseconds;
    return true;
}

bool CInstrumentSession::RecordError(ViStatus status)
{
    return RecordError(status, nullptr);
}

// Turns a VISA code into its description with the resource string appended in parentheses, and
// returns false so that callers can return it directly.
bool CInstrumentSession::RecordError(ViStatus status, const std::atomic<bool>* onlyWhile)
{
    std::array<ViChar, kReplyBufferSize> description{};
    viStatusDesc(instrSession, status, description.data());
    SetError(std::string(description.data()) + " (" + resourceString + ")", onlyWhile);
    return false;
}

// The flag test and both writes sit under the lock, so a clear on another thread cannot fall
// between the check and the write.
void CInstrumentSession::SetError(const std::string& text, const std::atomic<bool>* onlyWhile)
{
    std::lock_guard lock(errorMutex);
    if (onlyWhile != nullptr && !onlyWhile->load())
        return;
    errorText = text;
    errorFlag = true;
}

void CInstrumentSession::ClearError()
{
    std::lock_guard lock(errorMutex);
    errorText.clear();
    errorFlag = false;
}

// Lowers the flag but keeps the text for GetErrorText; errorFlag is atomic, so no lock is taken.
void CInstrumentSession::ClearErrorFlag()
{
    errorFlag = false;
}

bool CInstrumentSession::HasError() const
{
    return errorFlag;
}

std::string CInstrumentSession::GetErrorText() const
{
    std::lock_guard lock(errorMutex);
    return errorText;
}

// Like GetErrorText, but also lowers the flag, so HasError turns false while the text stays
// readable.
std::string CInstrumentSession::TakeErrorText()
{
    std::lock_guard lock(errorMutex);
    errorFlag = false;
    return errorText;
}

void CInstrumentSession::SetPause(Pause newPause)
{
    pause = std::move(newPause);
}

// Goes through the stored Pause, which sleeps unless SetPause replaced it.
void CInstrumentSession::Wait(std::chrono::milliseconds duration) const
{
    pause(duration);
}
