// The listening socket on 127.0.0.1.
#pragma once

#include <string>

class CTcpListener {
public:
    CTcpListener() = default;
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;
    ~CTcpListener();

    // Listens on the port (0: a free one); an error text, empty on success.
    std::string Listen(int port);
    int Fd() const { return fd; }
    std::string Resource() const;
    // A new connection with TCP_NODELAY set, or -1. It blocks: callers say per call when not.
    int Accept();

private:
    int fd = -1;
    int port = 0;
};
