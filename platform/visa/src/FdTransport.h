// What serial devices and TCP sockets share: non-blocking reads and writes waited on with poll,
// the session's timeout, and the input read past the end of a reply, kept for the next read.
#pragma once

#include "Deadline.h"
#include "FormattedIo.h"
#include "Transport.h"

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace visa {

class FdTransport : public Transport {
public:
    ~FdTransport() override;

    ViStatus SetAttribute(ViAttr attribute, ViAttrState value) override;
    ViStatus Flush(ViUInt16 mask) override;
    ViStatus Write(ViConstBuf buf, ViUInt32 count, ViUInt32& written) override;
    ViStatus Read(ViBuf buf, ViUInt32 count, ViUInt32& received) override;
    ViStatus Printf(ViConstString format, va_list args) override;
    ViStatus Scanf(ViConstString format, va_list args) override;
    ViStatus Queryf(ViConstString writeFormat, ViConstString readFormat, va_list args) override;
    bool Describe(ViStatus status, std::string& text) override;

protected:
    // Takes ownership of `fd`; `where` names the far end in messages ("/dev/ttyUSB0",
    // "10.0.0.5:5025").
    FdTransport(int fd, std::string where);

    // Attributes of the line itself; the timeout and VI_ATTR_SEND_END_EN are handled here.
    virtual ViStatus SetLineAttribute(ViAttr attribute, ViAttrState value) = 0;
    // One non-blocking write attempt, as write(2).
    virtual ssize_t SendSome(const ViByte* data, std::size_t size) = 0;
    // One non-blocking read attempt, as read(2).
    virtual ssize_t ReceiveNow(ViByte* data, std::size_t size) = 0;
    // The first receive of a read. By default it waits with poll like any other; a descriptor
    // that can wait out the timeout by itself saves that call for a reply that arrives whole.
    virtual ViStatus ReceiveFirst(ViByte* data, std::size_t size, const Deadline& deadline,
                                  std::size_t& received);
    // Drop what the system holds; false with errno set on failure.
    virtual bool DiscardInput() = 0;
    virtual bool DiscardOutput() = 0;

    // Waits for input until `deadline`, then takes what has come.
    ViStatus ReceiveSome(ViByte* data, std::size_t size, const Deadline& deadline,
                         std::size_t& received);
    // The status of a read attempt that returned `n` (not EAGAIN or EINTR).
    ViStatus Received(ssize_t n, std::size_t& received);

    // Keeps `text` as this session's description of `status` and returns the status.
    ViStatus Fail(ViStatus status, std::string text);

    ViUInt32 TimeoutMs() const { return timeoutMs; }

    const int fd;
    const std::string where;

private:
    ViStatus ReadReply(const ReplyTarget& target);
    ViStatus SystemFailure(const char* action, int error);

    std::size_t TakePending(ViByte* data, std::size_t size);
    void KeepPending(const ViByte* data, std::size_t size);
    void DropPending(std::size_t size);

    ViUInt32 timeoutMs = 2000;
    std::vector<ViByte> pending;
    std::size_t pendingStart = 0;

    std::mutex failureMutex;
    ViStatus failureStatus = VI_SUCCESS;
    std::string failureText;
};

}  // namespace visa
