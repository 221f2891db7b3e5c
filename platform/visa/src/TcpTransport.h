// TCPIP::<host>::<port>::SOCKET: a TCP connection with Nagle's delay off, since every exchange
// is a short command and a short reply. The socket blocks, so the first receive of a read waits
// in recv itself with the session's timeout as SO_RCVTIMEO: one call for a reply that arrives
// whole. Every other receive and send is non-blocking and waits with poll.
#pragma once

#include "FdTransport.h"

#include <memory>

namespace visa {

class TcpTransport final : public FdTransport {
public:
    // Connects within `timeoutMs`; on failure `detail` says what stood in the way.
    static ViStatus Open(const std::string& host, unsigned port, ViUInt32 timeoutMs,
                         std::unique_ptr<Transport>& transport, std::string& detail);

private:
    TcpTransport(int fd, std::string where);

    ViStatus SetLineAttribute(ViAttr attribute, ViAttrState value) override;
    ssize_t SendSome(const ViByte* data, std::size_t size) override;
    ssize_t ReceiveNow(ViByte* data, std::size_t size) override;
    ViStatus ReceiveFirst(ViByte* data, std::size_t size, const Deadline& deadline,
                          std::size_t& received) override;
    bool DiscardInput() override;
    bool DiscardOutput() override;

    // The timeout SO_RCVTIMEO holds; a new socket waits without end.
    ViUInt32 receiveTimeoutMs = VI_TMO_INFINITE;
};

}  // namespace visa
