/*
 * Listens on one TCP socket and keeps at most one accepted client as the line's other end. Open
 * resolves and binds the listener once and records the address it actually got as the path. Take
 * accepts pending connections before reading, and it and Drop count each client's arrival and
 * departure in the caller's TLineChange. Wait and WaitRoom poll the wake descriptor beside the
 * sockets, so another thread can wake either wait.
 */
#include "SimTcp.h"
#include "SimPoll.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ecrsim {

TTcpLine::TTcpLine(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {}

TTcpLine::~TTcpLine()
{
    // Both descriptors start at -1, and only those actually opened are closed.
    for (int fd : {client_, listen_})
        if (fd >= 0)
            ::close(fd);
}

bool TTcpLine::Open(std::string& error)
{
    // A second Open keeps the listener already bound.
    if (listen_ >= 0)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port_);
    if (int rc = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &list); rc != 0) {
        error = "Cannot listen on " + host_ + ": " + ::gai_strerror(rc);
        return false;
    }
    int lastError = 0;
    // Each resolved address is tried in turn until one binds and listens; lastError keeps the
    // errno of the latest failure for the message.
    for (addrinfo* a = list; a && listen_ < 0; a = a->ai_next) {
        // The listener is non-blocking, so accept4 in Accept returns at once when no connection
        // waits.
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int on = 1;
        // A simulator started again at once must not wait for the old
        // connections' TIME_WAIT to end.
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        listen_ = fd;
    }
    ::freeaddrinfo(list);
    if (listen_ < 0) {
        error = "Cannot listen on " + host_ + " port " + service + ": " + std::strerror(lastError);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &size);
    char numeric[INET6_ADDRSTRLEN] = "";
    uint16_t port = 0;
    if (bound.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&bound);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, numeric, sizeof numeric);
        port = ntohs(in6->sin6_port);
        path_ = "tcp://[" + std::string(numeric) + "]:" + std::to_string(port);
    } else {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&bound);
        ::inet_ntop(AF_INET, &in4->sin_addr, numeric, sizeof numeric);
        port = ntohs(in4->sin_port);
        path_ = "tcp://" + std::string(numeric) + ":" + std::to_string(port);
    }
    return true;
}

void TTcpLine::Restart()
{
    TLineChange ignored;
    Drop(ignored);
}

int TTcpLine::Wait(int wakeFd, int64_t timeoutNs)
{
    pollfd p[3] = {{wakeFd, POLLIN, 0}, {listen_, POLLIN, 0}, {client_, POLLIN, 0}};
    // Without a client only the wake descriptor and the listener are watched; a new connection
    // ends the wait so Take can accept it.
    return PollNs(p, client_ >= 0 ? 3 : 2, timeoutNs);
}

void TTcpLine::Drop(TLineChange& change)
{
    if (client_ < 0)
        return;
    ::close(client_);
    client_ = -1;
    ++change.Closes;
    change.LastIsClose = true;
}

bool TTcpLine::ClientGone()
{
    char c;
    // Peeks one byte without taking it: 0 means the client ended its side; an error other than
    // would-block or interrupt means the connection broke. Waiting bytes keep the client.
    const ssize_t n = ::recv(client_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void TTcpLine::Accept(TLineChange& change)
{
    for (;;) {
        // Drains every pending connection; accept4 fails once none is left, which ends the loop.
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // The tool that left closed its end before the next one connected;
        // its end of file is there to be seen by now.
        if (client_ >= 0 && ClientGone())
            Drop(change);
        if (client_ >= 0) {
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        client_ = fd;
        ++change.Opens;
        change.LastIsClose = false;
    }
}

ssize_t TTcpLine::Take(char* buf, size_t size, TLineChange& change)
{
    // The counts start from zero on each call, so they tell only what this call saw.
    change = TLineChange{};
    Accept(change);
    if (client_ < 0) {
        errno = EAGAIN;
        return -1;
    }
    const ssize_t n = ::recv(client_, buf, size, MSG_DONTWAIT);
    if (n > 0)
        return n;
    const int error = errno;
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
        return -1;
    // End of file or a real error ends the client; the caller still gets would-block and learns of
    // the close through change.
    Drop(change);
    errno = EAGAIN;
    return -1;
}

ssize_t TTcpLine::Write(const char* bytes, size_t n)
{
    if (client_ < 0)
        return static_cast<ssize_t>(n);
    // MSG_NOSIGNAL makes a vanished peer return an error instead of raising SIGPIPE; MSG_DONTWAIT
    // may send fewer than n bytes.
    return ::send(client_, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool TTcpLine::WaitRoom(int wakeFd, int64_t timeoutNs, TLineChange& change)
{
    change = TLineChange{};
    if (client_ < 0)
        return false;
    pollfd p[2] = {{client_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    PollNs(p, 2, timeoutNs);
    // Only a hangup or error gives false; room, a wake or a timeout all give true.
    return !(p[0].revents & (POLLHUP | POLLERR));
}

} // namespace ecrsim
