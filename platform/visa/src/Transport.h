// One open instrument session, whatever carries it: a serial device, a TCP socket or a vendor
// VISA library. The session table serialises the calls on one transport.
#pragma once

#include "visa.h"

#include <cstdarg>
#include <string>

namespace visa {

class Transport {
public:
    virtual ~Transport() = default;

    virtual ViStatus SetAttribute(ViAttr attribute, ViAttrState value) = 0;
    virtual ViStatus Flush(ViUInt16 mask) = 0;
    virtual ViStatus Write(ViConstBuf buf, ViUInt32 count, ViUInt32& written) = 0;
    virtual ViStatus Read(ViBuf buf, ViUInt32 count, ViUInt32& received) = 0;
    virtual ViStatus Printf(ViConstString format, va_list args) = 0;
    virtual ViStatus Scanf(ViConstString format, va_list args) = 0;
    virtual ViStatus Queryf(ViConstString writeFormat, ViConstString readFormat, va_list args) = 0;

    // This session's own words for `status` (e.g. which host dropped the connection); false
    // when the fixed description says it all. May run while another thread is in an I/O call.
    virtual bool Describe(ViStatus status, std::string& text) = 0;
};

}  // namespace visa
