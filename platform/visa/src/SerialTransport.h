// ASRL resources: a serial device in raw mode, its line settings applied through termios.
#pragma once

#include "FdTransport.h"

#include <memory>

namespace visa {

class SerialTransport final : public FdTransport {
public:
    // Opens `device` at 9600 baud, 8 data bits, no parity, one stop bit, no flow control; on
    // failure `detail` says what stood in the way.
    static ViStatus Open(const std::string& device, std::unique_ptr<Transport>& transport,
                         std::string& detail);

private:
    SerialTransport(int fd, std::string device);

    ViStatus SetLineAttribute(ViAttr attribute, ViAttrState value) override;
    ssize_t SendSome(const ViByte* data, std::size_t size) override;
    ssize_t ReceiveNow(ViByte* data, std::size_t size) override;
    bool DiscardInput() override;
    bool DiscardOutput() override;
};

}  // namespace visa
