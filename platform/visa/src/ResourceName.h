// The resource names this layer opens itself, and their canonical form, in which names that
// mean the same resource are equal ("GPIB::9", "GPIB0::9" and "gpib0::9::INSTR").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace visa {

struct ResourceName {
    enum class Interface { Serial, Tcp, Gpib };

    Interface interface = Interface::Serial;
    std::string device;      // Serial: the device path
    std::string host;        // Tcp
    unsigned port = 0;       // Tcp
    unsigned address = 0;    // Gpib: primary address
    std::string canonical;
};

// "ASRL<n>[::INSTR]" (the device /dev/ttyS<n-1>), "ASRL/dev/<path>[::INSTR]",
// "TCPIP[<board>]::<host>::<port>::SOCKET", "GPIB[<board>]::<address>[::<secondary>][::INSTR]";
// keywords in any case. Nothing for any other text.
std::optional<ResourceName> ParseResourceName(std::string_view text);

// The canonical form of a name this layer knows; other names (e.g. of a vendor library's
// interfaces) in upper case, so that they still match without regard to case.
std::string CanonicalResourceName(std::string_view text);

}  // namespace visa
