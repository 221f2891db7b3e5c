// A vendor VISA library named under [Library] Path in visa.ini: the session is the library's,
// and every call on it is forwarded, the variadic ones through viVPrintf, viVScanf, viVQueryf.
#pragma once

#include "Transport.h"

#include <memory>

namespace visa {

class VendorTransport final : public Transport {
public:
    // Loads the library once per path (it stays loaded), opens its resource manager once, and
    // opens `resource` through it. On failure `detail` says what stood in the way.
    static ViStatus Open(const std::string& libraryPath, const std::string& resource, ViAccessMode mode,
                         ViUInt32 timeoutMs, std::unique_ptr<Transport>& transport, std::string& detail);

    ~VendorTransport() override;

    ViStatus SetAttribute(ViAttr attribute, ViAttrState value) override;
    ViStatus Flush(ViUInt16 mask) override;
    ViStatus Write(ViConstBuf buf, ViUInt32 count, ViUInt32& written) override;
    ViStatus Read(ViBuf buf, ViUInt32 count, ViUInt32& received) override;
    ViStatus Printf(ViConstString format, va_list args) override;
    ViStatus Scanf(ViConstString format, va_list args) override;
    ViStatus Queryf(ViConstString writeFormat, ViConstString readFormat, va_list args) override;
    bool Describe(ViStatus status, std::string& text) override;

    struct Library;

private:
    VendorTransport(const Library& library, ViSession session);

    const Library& library;
    const ViSession session;
};

}  // namespace visa
