/*
 * Reloads the VISA configuration on every open and swaps in the target of the first alias whose
 * canonical name matches. When a vendor library is configured, it receives the target as given,
 * even when this code cannot parse it. Otherwise the target must parse, and serial and TCP names
 * open native transports. GPIB names end in an explanatory VI_ERROR_RSRC_NFOUND.
 */
#include "OpenResource.h"

#include "ResourceName.h"
#include "SerialTransport.h"
#include "TcpTransport.h"
#include "VendorTransport.h"
#include "VisaConfig.h"

namespace visa {

ViStatus OpenResource(const char* name, ViAccessMode mode, ViUInt32 timeoutMs,
                      std::unique_ptr<Transport>& transport, std::string& detail)
{
    const VisaConfig config = LoadVisaConfig();
    std::string target = name;
    const std::string canonical = CanonicalResourceName(name);
    // Names are compared in canonical form, so "asrl01" finds an alias written as "ASRL1::INSTR".
    // The target is used as it stands and is not looked up again.
    for (const auto& [alias, aliasTarget] : config.aliases) {
        if (CanonicalResourceName(alias) == canonical) {
            target = aliasTarget;
            break;
        }
    }

    if (!config.libraryPath.empty())
        return VendorTransport::Open(config.libraryPath, target, mode, timeoutMs, transport, detail);

    const std::optional<ResourceName> resource = ParseResourceName(target);
    if (!resource) {
        // `detail` is set only when an alias produced the bad name; a bad name from the caller
        // leaves it empty.
        if (target != name)
            detail = "The alias of " + std::string(name) + " in " + DisplayPath(config.path) + " names \"" +
                target + "\", which is not a valid resource name.";
        return VI_ERROR_INV_RSRC_NAME;
    }
    // Native transports accept only access mode 0. The vendor library has already handled its own
    // modes above.
    if (mode != 0)
        return VI_ERROR_INV_ACC_MODE;
    switch (resource->interface) {
    case ResourceName::Interface::Serial:
        return SerialTransport::Open(resource->device, transport, detail);
    case ResourceName::Interface::Tcp:
        return TcpTransport::Open(resource->host, resource->port, timeoutMs, transport, detail);
    case ResourceName::Interface::Gpib:
        break;
    }
    detail = "No GPIB interface is configured. Map " + target + " to a TCPIP or ASRL resource under [Aliases] in " +
        DisplayPath(config.path) + ", or name a vendor VISA library under [Library] Path there.";
    return VI_ERROR_RSRC_NFOUND;
}

}  // namespace visa
