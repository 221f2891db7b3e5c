// The two ways the tests reach the simulator, for tests that run over both.
#pragma once

#include <string>
#include <vector>

enum class Transport { Tcp, Pty };

inline std::vector<std::string> WithTransport(Transport transport, std::vector<std::string> args = {})
{
    if (transport == Transport::Tcp)
        args.insert(args.begin(), {"--tcp", "0"});
    else
        args.insert(args.begin(), "--pty");
    return args;
}

inline std::string TransportName(Transport transport)
{
    return transport == Transport::Tcp ? "Tcp" : "Pty";
}
