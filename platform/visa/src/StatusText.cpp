/*
 * Maps statuses to fixed English descriptions and keeps, per thread, the status and detail of the
 * last failed open. StatusDescription searches a constant table, and CopyDescription fits a text
 * into the caller's description buffer. SetOpenFailure records a failure and ClearOpenFailure
 * resets it. OpenFailureDetail hands the detail back only for the same status.
 */
#include "StatusText.h"

#include <cstring>
#include <utility>

namespace visa {

namespace {

struct StatusEntry {
    ViStatus status;
    const char* text;
};

// Searched linearly; a status missing here has no fixed description and StatusDescription returns
// nullptr for it.
constexpr StatusEntry kDescriptions[] = {
    {VI_SUCCESS, "Operation completed successfully."},
    {VI_SUCCESS_TERM_CHAR, "The read ended at the termination character."},
    {VI_SUCCESS_MAX_CNT,
     "The read stopped at the number of bytes asked for; the instrument's message did not end there."},
    {VI_WARN_NULL_OBJECT, "No session was given, so nothing was closed."},
    {VI_WARN_NSUP_ATTR_STATE,
     "The attribute value was limited to the nearest one the interface supports."},
    {VI_WARN_UNKNOWN_STATUS, "The status code is not known."},
    {VI_ERROR_SYSTEM_ERROR, "The operating system reported an unexpected error."},
    {VI_ERROR_INV_OBJECT, "The session is not open: it was never opened or is already closed."},
    {VI_ERROR_RSRC_NFOUND,
     "Insufficient location information or the requested device or resource is not present in "
     "the system."},
    {VI_ERROR_INV_RSRC_NAME,
     "The resource name is not valid. Use ASRL<port>::INSTR, ASRL/dev/<device>::INSTR, "
     "TCPIP::<host>::<port>::SOCKET or GPIB<board>::<address>::INSTR."},
    {VI_ERROR_INV_ACC_MODE, "The access mode is not supported; only 0 (no lock) is."},
    {VI_ERROR_TMO, "Timeout expired before operation completed."},
    {VI_ERROR_NSUP_ATTR, "This interface does not have the attribute that was set."},
    {VI_ERROR_NSUP_ATTR_STATE, "This interface does not support the attribute value that was set."},
    {VI_ERROR_ALLOC, "Not enough memory to complete the operation."},
    {VI_ERROR_INV_MASK, "The flush mask names no buffer."},
    {VI_ERROR_IO, "An input/output error occurred while talking to the instrument."},
    {VI_ERROR_INV_FMT, "The format string is not supported."},
    {VI_ERROR_NSUP_OPER, "The session does not support this operation."},
    {VI_ERROR_USER_BUF, "A buffer or result pointer the operation needs was not given."},
    {VI_ERROR_LIBRARY_NFOUND, "The vendor VISA library could not be loaded."},
    {VI_ERROR_CONN_LOST, "The connection to the instrument was lost."},
};

struct OpenFailure {
    ViStatus status = VI_SUCCESS;
    std::string detail;
};

// thread_local, so a failure recorded on one thread is never seen by another; it starts as
// VI_SUCCESS with no detail.
thread_local OpenFailure lastOpenFailure;

}  // namespace

const char* StatusDescription(ViStatus status)
{
    for (const StatusEntry& entry : kDescriptions) {
        if (entry.status == status)
            return entry.text;
    }
    return nullptr;
}

void CopyDescription(const std::string& text, ViChar desc[])
{
    std::size_t length = text.size();
    // Text that fits is copied whole with its terminator; longer text is cut to VI_STATUS_DESC_LEN
    // - 1 bytes.
    if (length >= static_cast<std::size_t>(VI_STATUS_DESC_LEN)) {
        length = VI_STATUS_DESC_LEN - 1;
        // Do not leave half of a multi-byte character at the end.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(desc, text.data(), length);
    desc[length] = '\0';
}

void SetOpenFailure(ViStatus status, std::string detail)
{
    lastOpenFailure.status = status;
    lastOpenFailure.detail = std::move(detail);
}

void ClearOpenFailure()
{
    lastOpenFailure.status = VI_SUCCESS;
    lastOpenFailure.detail.clear();
}

bool OpenFailureDetail(ViStatus status, std::string& detail)
{
    // A detail recorded for another status, or an empty one, is not returned, so the caller falls
    // back on the fixed description.
    if (lastOpenFailure.status != status || lastOpenFailure.detail.empty())
        return false;
    detail = lastOpenFailure.detail;
    return true;
}

}  // namespace visa
