// TCPIP::<host>::<port>::SOCKET: a TCP connection with Nagle's delay off, since every exchange
// is a short command and a short reply.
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
    bool DiscardInput() override;
    bool DiscardOutput() override;
};

}  // namespace visa
