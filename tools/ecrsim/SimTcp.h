#pragma once
// The simulator served over raw TCP, as a register with its own network port
// or a device server in raw mode carries its line: the bytes as they are.
//
// One client at a time, as a serial line has one other end: a client that
// connects while another is still connected is closed at once (it sees the
// connection end before any answer); one that connects after the other has
// gone becomes the new other end. A client's connection and its leaving are
// the line's opens and closes. Replies go out with TCP_NODELAY, so that
// pacing decides when bytes travel, not Nagle's rule.
//
// The rest of the contract is the line's (SimLine.h).

#include "SimLine.h"

namespace ecrsim {

class TTcpLine : public TSimLine {
public:
    // host: a numeric IPv4 or IPv6 address or a name; port 0 takes a free
    // port, which Path() then names.
    TTcpLine(std::string host, uint16_t port);
    ~TTcpLine() override;
    TTcpLine(const TTcpLine&) = delete;
    TTcpLine& operator=(const TTcpLine&) = delete;

    // Listens on the address the first time; false with error when it
    // cannot (a port in use, a host not of this machine).
    bool Open(std::string& error) override;
    // "tcp://HOST:PORT" with the port listened on; empty before Open.
    const std::string& Path() const override { return path_; }

    // Ends a client's connection left from before: a register that was
    // switched off and on has lost it.
    void Restart() override;
    int Wait(int wakeFd, int64_t timeoutNs) override;
    ssize_t Take(char* buf, size_t size, TLineChange& change) override;
    // With no client connected the bytes go nowhere, as on a line that
    // nobody listens to.
    ssize_t Write(const char* bytes, size_t n) override;
    bool WaitRoom(int wakeFd, int64_t timeoutNs, TLineChange& change) override;

private:
    void Accept(TLineChange& change);
    void Drop(TLineChange& change);
    bool ClientGone();

    std::string host_;
    uint16_t port_;
    int listen_ = -1;
    int client_ = -1;
    std::string path_;
};

} // namespace ecrsim
