/*
 * Implements the shared transport behaviour over one non-blocking descriptor, leaving the line
 * attributes and the single send and receive attempts to subclasses. Write and every read build a
 * Deadline from `timeoutMs` when they start, so the timeout bounds the whole call rather than each
 * chunk. Bytes received past a reply's line feed go to `pending` and are handed out first by the
 * next Read or ReadReply. Each failure records its text under `failureMutex` through Fail, and
 * Describe returns that text only for the status that was recorded last.
 */
#include "FdTransport.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace visa {

namespace {

// Timeouts are kept as a signed 32-bit count of milliseconds (about 24.8 days); a longer finite
// timeout is limited to that and reported with VI_WARN_NSUP_ATTR_STATE.
constexpr ViAttrState kLongestTimeoutMs = INT32_MAX;

// Input bits drop both `pending` and what the system holds, and output discard bits drop the
// system's output. VI_WRITE_BUF and VI_IO_OUT_BUF belong only to the accepted mask.
constexpr ViUInt16 kInputMask = VI_READ_BUF | VI_READ_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD;
constexpr ViUInt16 kOutputMask = VI_WRITE_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD;
constexpr ViUInt16 kAllMask = kInputMask | kOutputMask | VI_WRITE_BUF | VI_IO_OUT_BUF;

// Errors that mean the far end has gone; SystemFailure reports these as VI_ERROR_CONN_LOST instead
// of VI_ERROR_IO.
bool ConnectionLost(int error)
{
    switch (error) {
    case ECONNRESET: case ECONNABORTED: case EPIPE: case EIO: case ENXIO: case ENODEV:
    case ETIMEDOUT: case EHOSTUNREACH: case ENETUNREACH: case ENETDOWN: case ENOTCONN:
        return true;
    default:
        return false;
    }
}

}  // namespace

FdTransport::FdTransport(int fd, std::string where)
    : fd(fd), where(std::move(where))
{
}

FdTransport::~FdTransport()
{
    close(fd);
}

ViStatus FdTransport::SetAttribute(ViAttr attribute, ViAttrState value)
{
    switch (attribute) {
    case VI_ATTR_TMO_VALUE:
        // Values above VI_TMO_INFINITE are rejected. A finite value above INT32_MAX is stored as
        // 2147483647 and reported with a warning, so the timeout still takes effect.
        if (value > VI_TMO_INFINITE)
            return VI_ERROR_NSUP_ATTR_STATE;
        if (value != VI_TMO_INFINITE && value > kLongestTimeoutMs) {
            timeoutMs = static_cast<ViUInt32>(kLongestTimeoutMs);
            return VI_WARN_NSUP_ATTR_STATE;
        }
        timeoutMs = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        // A byte stream has no end signal of its own; either value is honoured by sending the
        // bytes as given.
        return value == VI_TRUE || value == VI_FALSE ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    default:
        // Every other attribute goes to the subclass, which can reject it.
        return SetLineAttribute(attribute, value);
    }
}

ViStatus FdTransport::Flush(ViUInt16 mask)
{
    // A zero mask or any unknown bit is rejected before anything is discarded.
    if (mask == 0 || (mask & ~kAllMask) != 0)
        return VI_ERROR_INV_MASK;
    if ((mask & kInputMask) != 0) {
        // `pending` is cleared first, so leftover reply bytes are gone even when DiscardInput then
        // fails.
        pending.clear();
        pendingStart = 0;
        if (!DiscardInput())
            return SystemFailure("Discarding the input from", errno);
    }
    if ((mask & kOutputMask) != 0 && !DiscardOutput())
        return SystemFailure("Discarding the output to", errno);
    // Writes are never held back here, so flushing the output buffer has nothing to send.
    return VI_SUCCESS;
}

ViStatus FdTransport::Write(ViConstBuf buf, ViUInt32 count, ViUInt32& written)
{
    const Deadline deadline(timeoutMs);
    std::size_t sent = 0;
    ViStatus status = VI_SUCCESS;
    while (sent < count) {
        const ssize_t n = SendSome(buf + sent, count - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // An interrupted send is retried at once. A zero return or EAGAIN falls through to wait
        // for POLLOUT.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            status = SystemFailure("Writing to", errno);
            break;
        }
        const int events = deadline.Wait(fd, POLLOUT);
        if (events == 0) {
            status = VI_ERROR_TMO;
            break;
        }
        if (events < 0) {
            status = SystemFailure("Waiting for", errno);
            break;
        }
    }
    // The count sent so far is reported even on a timeout or failure, so the caller can see a
    // partial write.
    written = static_cast<ViUInt32>(sent);
    return status;
}

// By default the first receive is the same as any later one.
ViStatus FdTransport::ReceiveFirst(ViByte* data, std::size_t size, const Deadline& deadline,
                                   std::size_t& received)
{
    return ReceiveSome(data, size, deadline, received);
}

ViStatus FdTransport::ReceiveSome(ViByte* data, std::size_t size, const Deadline& deadline,
                                  std::size_t& received)
{
    for (;;) {
        const int events = deadline.Wait(fd, POLLIN);
        if (events == 0)
            return VI_ERROR_TMO;
        if (events < 0)
            return SystemFailure("Waiting for", errno);
        const ssize_t n = ReceiveNow(data, size);
        // Poll can report readiness and the read can still find nothing, so EAGAIN or EINTR goes
        // back to waiting. Data, a zero return (the peer closed) and real errors are all settled
        // by Received.
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return Received(n, received);
    }
}

ViStatus FdTransport::Received(ssize_t n, std::size_t& received)
{
    if (n > 0) {
        received = static_cast<std::size_t>(n);
        return VI_SUCCESS;
    }
    if (n == 0)
        return Fail(VI_ERROR_CONN_LOST, "Lost the connection to " + where + ": the other side closed it.");
    return SystemFailure("Reading from", errno);
}

ViStatus FdTransport::Read(ViBuf buf, ViUInt32 count, ViUInt32& received)
{
    const Deadline deadline(timeoutMs);
    // Bytes left over from an earlier reply come first; if they fill `count`, nothing is received
    // at all.
    std::size_t got = TakePending(buf, count);
    ViStatus status = VI_SUCCESS;
    bool first = true;
    // Each receive returns whatever has arrived, so the loop keeps going until `count` is filled
    // or a status stops it. A timeout part way through still reports the bytes gathered.
    while (got < count && status == VI_SUCCESS) {
        std::size_t n = 0;
        status = first ? ReceiveFirst(buf + got, count - got, deadline, n)
                       : ReceiveSome(buf + got, count - got, deadline, n);
        first = false;
        got += n;
    }
    received = static_cast<ViUInt32>(got);
    if (status != VI_SUCCESS)
        return status;
    // Full reads give VI_SUCCESS only when the buffer's last byte is a line feed, and
    // VI_SUCCESS_MAX_CNT otherwise, including when `count` is 0.
    return count > 0 && buf[count - 1] == '\n' ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

ViStatus FdTransport::ReadReply(const ReplyTarget& target)
{
    const Deadline deadline(timeoutMs);
    // One byte is kept back for the terminating zero; a size of 8 allows 7 characters. A size of 0
    // stores nothing and writes no terminator, though the reply is still read to its line feed.
    const bool hasRoom = *target.size != 0;
    const std::size_t capacity = hasRoom ? *target.size - 1 : 0;
    auto* out = reinterpret_cast<ViByte*>(target.buffer);
    std::size_t stored = 0;
    bool complete = false;

    // Leftovers are consumed up to and including the first line feed, even when they do not fit.
    // With pending "OK\nNEXT" and a capacity of 10, "OK\n" is stored and "NEXT" stays pending.
    // With a capacity of 1, only "O" is stored and "K\n" is dropped.
    if (pendingStart < pending.size()) {
        const ViByte* begin = pending.data() + pendingStart;
        const std::size_t available = pending.size() - pendingStart;
        const auto* lineFeed = static_cast<const ViByte*>(std::memchr(begin, '\n', available));
        const std::size_t take = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - begin) + 1 : available;
        stored = std::min(take, capacity);
        if (stored > 0)
            std::memcpy(out, begin, stored);
        DropPending(take);
        complete = lineFeed != nullptr;
    }

    ViStatus status = VI_SUCCESS;
    ViByte overflow[512];
    bool first = true;
    while (!complete) {
        // The reply goes straight into the caller's buffer; once that is full, the rest of the
        // reply is read into `overflow` and dropped.
        const bool full = stored == capacity;
        ViByte* chunk = full ? overflow : out + stored;
        std::size_t n = 0;
        const std::size_t room = full ? sizeof overflow : capacity - stored;
        status = first ? ReceiveFirst(chunk, room, deadline, n) : ReceiveSome(chunk, room, deadline, n);
        first = false;
        // On an error or timeout, the characters stored so far are still terminated and counted
        // below.
        if (status != VI_SUCCESS)
            break;
        // Bytes after the line feed belong to the next reply and are kept in `pending`. This
        // happens even when the chunk went to `overflow`.
        const auto* lineFeed = static_cast<const ViByte*>(std::memchr(chunk, '\n', n));
        const std::size_t used = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - chunk) + 1 : n;
        KeepPending(chunk + used, n - used);
        // `stored` grows only while the chunk went into the caller's buffer; overflow bytes are
        // counted nowhere.
        if (!full)
            stored += used;
        complete = lineFeed != nullptr;
    }
    // `stored` never exceeds `capacity`, so the zero always lands inside the caller's buffer.
    if (hasRoom)
        target.buffer[stored] = '\0';
    *target.size = static_cast<ViUInt32>(stored);
    return status;
}

// The text is formatted in full before anything is sent. A format error therefore writes nothing,
// and the sent count is not passed back.
ViStatus FdTransport::Printf(ViConstString format, va_list args)
{
    FormattedText text;
    const ViStatus status = text.Format(format, args);
    if (status != VI_SUCCESS)
        return status;
    ViUInt32 written = 0;
    return Write(reinterpret_cast<ViConstBuf>(text.Data()), static_cast<ViUInt32>(text.Size()), written);
}

ViStatus FdTransport::Scanf(ViConstString format, va_list args)
{
    // The copy leaves the caller's list untouched. The reply target is the first two arguments:
    // the size pointer, then the buffer.
    va_list readArgs;
    va_copy(readArgs, args);
    ReplyTarget target;
    const ViStatus status = TakeReplyTarget(format, &readArgs, target);
    va_end(readArgs);
    return status == VI_SUCCESS ? ReadReply(target) : status;
}

ViStatus FdTransport::Queryf(ViConstString writeFormat, ViConstString readFormat, va_list args)
{
    FormattedText text;
    ViStatus status = text.Format(writeFormat, args);
    if (status != VI_SUCCESS)
        return status;
    // The read arguments follow the write arguments; take them before anything goes out, so a
    // bad read format does not leave an unread reply behind.
    va_list readArgs;
    // Format has already accepted the write format, so this call only steps `readArgs` past the
    // write arguments to reach the size pointer and buffer.
    va_copy(readArgs, args);
    CheckWriteFormat(writeFormat, &readArgs);
    ReplyTarget target;
    status = TakeReplyTarget(readFormat, &readArgs, target);
    va_end(readArgs);
    if (status != VI_SUCCESS)
        return status;
    ViUInt32 written = 0;
    status = Write(reinterpret_cast<ViConstBuf>(text.Data()), static_cast<ViUInt32>(text.Size()), written);
    // The reply is read only after the whole query has been written; a failed or timed-out write
    // returns its status without reading.
    return status == VI_SUCCESS ? ReadReply(target) : status;
}

bool FdTransport::Describe(ViStatus status, std::string& text)
{
    std::lock_guard lock(failureMutex);
    // Text is returned only when `status` matches the last recorded failure, so a stale message
    // never describes another error.
    if (failureStatus != status || failureText.empty())
        return false;
    text = failureText;
    return true;
}

ViStatus FdTransport::Fail(ViStatus status, std::string text)
{
    std::lock_guard lock(failureMutex);
    failureStatus = status;
    failureText = std::move(text);
    return status;
}

ViStatus FdTransport::SystemFailure(const char* action, int error)
{
    if (ConnectionLost(error))
        return Fail(VI_ERROR_CONN_LOST, "Lost the connection to " + where + ": " + std::strerror(error) + ".");
    return Fail(VI_ERROR_IO, std::string(action) + " " + where + " failed: " + std::strerror(error) + ".");
}

std::size_t FdTransport::TakePending(ViByte* data, std::size_t size)
{
    // `pending.size() - pendingStart` is the number of unread leftover bytes.
    const std::size_t take = std::min(size, pending.size() - pendingStart);
    if (take == 0)
        return 0;
    std::memcpy(data, pending.data() + pendingStart, take);
    DropPending(take);
    return take;
}

void FdTransport::KeepPending(const ViByte* data, std::size_t size)
{
    // New bytes are appended behind any unread ones, so the order of arrival is preserved.
    pending.insert(pending.end(), data, data + size);
}

void FdTransport::DropPending(std::size_t size)
{
    pendingStart += size;
    // The buffer is reset once it is fully read, so it does not grow from one reply to the next.
    if (pendingStart == pending.size()) {
        pending.clear();
        pendingStart = 0;
    }
}

}  // namespace visa
