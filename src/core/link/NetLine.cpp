/*
 * Carries the link's bytes over TCP, either raw or through the RFC 2217 Telnet filter. Open
 * resolves the host and tries each of its addresses within one deadline, then, for Telnet,
 * negotiates before it returns. Incoming bytes flow from recv through Fill (and the filter) into
 * pending_. Read, BytesWaiting and WaitForBytes take them from there. gone_ records why the
 * connection ended once Fill or SendAll sees it, and CheckGone raises that reason only after
 * pending_ is drained. Writes go through SendAll under steady-clock deadlines derived from
 * TComTimeouts, with any Telnet answers sent ahead of the data.
 */
#include "core/link/NetLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Integer milliseconds on the steady clock, used by SendAll and Write for deadlines that
// wall-clock changes cannot move.
uint64_t SteadyMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// poll() takes whole milliseconds; rounded up so that a deadline is never
// missed by a fraction and turned into a spin.
int PollMs(Clock::time_point deadline)
{
    // Example: 1.2 ms remaining is 1200 us, which becomes 2 ms. Anything already past gives 0, and
    // callers treat 0 as the end of their wait.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (us <= 0)
        return 0;
    // Capped at 2^30 so that the value fits poll's int.
    return static_cast<int>(std::min<int64_t>((us + 999) / 1000, 1 << 30));
}

std::string SystemText(int error) { return std::string(std::strerror(error)) + " (system error " + std::to_string(error) + ")"; }

// Truncates: 3000 ms gives "3 s" and 1500 ms gives "1 s".
std::string SecondsText(uint32_t ms) { return std::to_string(ms / 1000) + " s"; }

// The outcome of a name lookup, shared with the thread that makes it: the
// resolver has no time limit of its own, so a lookup that overruns ours is
// left to finish on its own and clean up after itself.
struct TLookup {
    // Held through a shared_ptr by both the waiter and the thread. Whichever lets go last destroys
    // it, and the destructor frees a list that the waiter, having timed out, never took.
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    int Result = 0;
    int Errno = 0;
    addrinfo* List = nullptr;
    ~TLookup()
    {
        if (List)
            ::freeaddrinfo(List);
    }
};

using TAddressList = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// Name-not-found codes become one plain sentence; EAI_SYSTEM carries its reason in errno, which
// the thread saved.
std::string LookupFailure(const std::string& host, int result, int error)
{
    switch (result) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAIL:
        return "Host not found: " + host;
    case EAI_SYSTEM:
        return "Cannot look up the host " + host + ": " + SystemText(error);
    default:
        return "Cannot look up the host " + host + ": " + ::gai_strerror(result);
    }
}

// Addresses of host for a stream connection to port; an address given as
// numbers needs no resolver, and no thread.
TAddressList Resolve(const std::string& host, uint16_t port, Clock::time_point deadline, uint32_t limitMs)
{
    const std::string service = std::to_string(port);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The first try accepts only numeric hosts, so it answers at once without the resolver; for a
    // name it fails and the threaded lookup follows.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0)
        return TAddressList(list, &::freeaddrinfo);

    // Shared ownership keeps the result alive for the detached thread after this function has
    // thrown on a time-out.
    auto lookup = std::make_shared<TLookup>();
    hints.ai_flags = AI_NUMERICSERV;
    // host, service and hints are captured by copy, so the thread refers to nothing in this frame
    // once it returns.
    std::thread([lookup, host, service, hints] {
        addrinfo* found = nullptr;
        const int result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        // errno is saved at once, before locking; it only matters for EAI_SYSTEM.
        const int error = errno;
        std::lock_guard lock(lookup->Mutex);
        lookup->Result = result;
        lookup->Errno = error;
        lookup->List = found;
        lookup->Finished = true;
        lookup->Done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->Mutex);
    // The predicate covers a result that came before the wait started, as well as spurious
    // wake-ups.
    if (!lookup->Done.wait_until(lock, deadline, [&] { return lookup->Finished; }))
        throw ENetLine("No answer within " + SecondsText(limitMs) + " while looking up the host " + host);
    if (lookup->Result != 0)
        throw ENetLine(LookupFailure(host, lookup->Result, lookup->Errno));
    // The list is taken out of lookup so that TLookup's destructor does not free what the caller
    // now owns.
    list = lookup->List;
    lookup->List = nullptr;
    return TAddressList(list, &::freeaddrinfo);
}

std::string NumericHost(const addrinfo& address)
{
    // Large enough for either family; it stays empty if inet_ntop fails.
    char text[INET6_ADDRSTRLEN] = "";
    const void* raw = address.ai_family == AF_INET6
        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address.ai_addr)->sin6_addr)
        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address.ai_addr)->sin_addr);
    ::inet_ntop(address.ai_family, raw, text, sizeof text);
    return text;
}

// Failures are ignored, because these options only tune latency.
void SetOption(int fd, int level, int name)
{
    const int on = 1;
    ::setsockopt(fd, level, name, &on, sizeof on);
}

// One connection attempt with the deadline; the socket, or -1 with error
// set (ETIMEDOUT when the deadline came first).
int ConnectOne(const addrinfo& address, Clock::time_point deadline, int& error)
{
    // Non-blocking so that connect can be bounded by the deadline. The socket stays non-blocking
    // afterwards, and all later I/O uses poll and MSG_DONTWAIT.
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // An immediate success (common on loopback) skips the wait.
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            return -1;
        }
        for (;;) {
            const int wait = PollMs(deadline);
            if (wait <= 0) {
                error = ETIMEDOUT;
                ::close(fd);
                return -1;
            }
            pollfd p {fd, POLLOUT, 0};
            // EINTR retries with the remaining time recomputed. r == 0 means the wait ran out, and
            // the next PollMs turns that into ETIMEDOUT.
            const int r = ::poll(&p, 1, wait);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                error = errno;
                ::close(fd);
                return -1;
            }
            if (r > 0)
                break;
        }
        // A writable socket means connect finished, well or not; SO_ERROR tells which.
        int result = 0;
        socklen_t size = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0)
            result = errno;
        if (result != 0) {
            error = result;
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

TNetLine::~TNetLine() { Close(); }

void TNetLine::Note(const std::string& text)
{
    if (note_)
        note_(text);
}

void TNetLine::Open(const TNetAddress& address, const TComTimeouts& timeouts, uint32_t baud)
{
    // Closing first drops any old state, and it leaves the line closed if anything below raises.
    Close();
    timeouts_ = timeouts;
    const auto start = Clock::now();
    // One deadline covers the lookup and every connection attempt: 3000 ms in all, not per
    // address.
    const auto deadline = start + std::chrono::milliseconds(kConnectLimitMs);
    const std::string port = " port " + std::to_string(address.Port);
    TAddressList list = Resolve(address.Host, address.Port, deadline, kConnectLimitMs);

    // Every address the name has, in the resolver's order, until one takes
    // the connection: a name with an IPv6 and an IPv4 address may listen on
    // one of them only. The failure told is the first one's, unless a later
    // address got further (it answered, if only to refuse).
    int firstError = 0;
    std::string firstWhere;
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        const std::string numeric = NumericHost(*a);
        const std::string where = (numeric == address.Host ? address.Host : address.Host + " (" + numeric + ")") + port;
        int error = 0;
        const int fd = ConnectOne(*a, deadline, error);
        if (fd >= 0) {
            fd_ = fd;
            where_ = where;
            break;
        }
        // The first error is kept, and it is replaced only by a refusal. Example: the IPv6 address
        // fails as unreachable and the IPv4 address refuses, so the refusal at the IPv4 address is
        // reported.
        if (firstError == 0 || (firstError != ECONNREFUSED && error == ECONNREFUSED)) {
            firstError = error;
            firstWhere = where;
        }
        // The deadline is spent, and later addresses would get no time.
        if (error == ETIMEDOUT)
            break;
    }
    if (fd_ < 0) {
        if (firstError == ECONNREFUSED)
            throw ENetLine("Connection refused by " + firstWhere + ": no server listens there");
        if (firstError == ETIMEDOUT)
            throw ENetLine("No answer from " + firstWhere + " within " + SecondsText(kConnectLimitMs));
        // The host's own name stands in when no attempt recorded a place.
        throw ENetLine("Cannot connect to " + (firstWhere.empty() ? address.Host + port : firstWhere) + ": "
                       + SystemText(firstError));
    }
    SetOption(fd_, IPPROTO_TCP, TCP_NODELAY);
    SetOption(fd_, IPPROTO_TCP, TCP_QUICKACK);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const bool telnet = address.Scheme == TNetScheme::Rfc2217;
    Note("connected to " + where_ + (telnet ? " (Telnet, RFC 2217)" : " (raw TCP)") + " in " + std::to_string(ms) + " ms");
    if (telnet) {
        // The Telnet client exists only once connected. A failed negotiation closes the line so
        // that it is not left half open.
        telnet_ = std::make_unique<TRfc2217Client>(baud);
        try {
            Negotiate();
        } catch (...) {
            Close();
            throw;
        }
    }
}

// Sends the opening request, then reads until the client is settled. Running out of time is not an
// error here; the final PassNotes reports whatever stayed open. CheckGone raises if the server
// hung up during the negotiation.
void TNetLine::Negotiate()
{
    const std::string opening = telnet_->Opening();
    const uint64_t deadlineMs = SteadyMs() + kNegotiationLimitMs;
    if (SendAll(opening, deadlineMs) < opening.size())
        throw ENetLine("The server at " + where_ + " takes no data");
    const auto deadline = Clock::now() + std::chrono::milliseconds(kNegotiationLimitMs);
    while (!telnet_->Settled()) {
        CheckGone();
        const int wait = PollMs(deadline);
        if (wait <= 0)
            break;
        WaitAndFill(wait);
    }
    PassNotes(true);
}

// final goes unchanged to TakeNotes: Negotiate passes true once at its end, and Fill passes false.
void TNetLine::PassNotes(bool final)
{
    for (const std::string& note : telnet_->TakeNotes(final))
        Note(note);
}

// Safe to repeat. pending_ and gone_ are cleared so that nothing of an old connection reaches the
// next one.
void TNetLine::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    telnet_.reset();
    pending_.clear();
    gone_.clear();
}

bool TNetLine::Fill()
{
    // After the end has been seen, nothing more is read; the remaining pending_ is still served.
    if (fd_ < 0 || !gone_.empty())
        return false;
    const size_t before = pending_.size();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            // Quick acknowledgement falls back to delayed after a while; only
            // setting it again after each receive keeps it.
            SetOption(fd_, IPPROTO_TCP, TCP_QUICKACK);
            if (telnet_)
                telnet_->Received(buffer, static_cast<size_t>(n), pending_);
            else
                pending_.append(buffer, static_cast<size_t>(n));
            // A full 4096-byte buffer may mean more is queued, so recv runs again; a short read
            // empties the socket.
            if (static_cast<size_t>(n) < sizeof buffer)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // recv returning 0 is the peer's orderly close; any other error is a failure of the
        // connection.
        gone_ = n == 0 ? "The connection was closed by the other end" : "The connection failed: " + SystemText(errno);
        break;
    }
    // Answers the filter produced go out only while the connection lives; notes are passed either
    // way.
    if (telnet_) {
        if (gone_.empty())
            SendAnswers();
        PassNotes(false);
    }
    // Compares sizes, so Telnet-only traffic counts as nothing new.
    return pending_.size() > before;
}

void TNetLine::WaitAndFill(int waitMs)
{
    pollfd p {fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, waitMs);
    // EINTR counts as a wait that found nothing, and the caller recomputes its time. Hang-up and
    // error events also give r > 0, and Fill's recv then records the end.
    if (r < 0 && errno != EINTR)
        throw ENetLine("Waiting for the network failed: " + SystemText(errno));
    if (r > 0)
        Fill();
}

void TNetLine::SendAnswers()
{
    const std::string answers = telnet_->TakeAnswers();
    // Answers get WriteTotalConstant as their limit. A short send goes unreported, because the
    // data path has no room for it.
    if (!answers.empty())
        SendAll(answers, SteadyMs() + timeouts_.WriteTotalConstant);
}

// Returns short only when the deadline strikes. A hard error sets gone_ and raises instead.
// MSG_NOSIGNAL turns a closed peer into EPIPE rather than a signal.
size_t TNetLine::SendAll(const std::string& bytes, uint64_t deadlineMs)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            // Sending right after receiving makes the system take the
            // connection for an interactive one and hold back acknowledgements
            // again, to send them with data that, here, does not come.
            SetOption(fd_, IPPROTO_TCP, TCP_QUICKACK);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            gone_ = error == EPIPE || error == ECONNRESET ? "The connection was closed by the other end"
                                                          : "The connection failed: " + SystemText(error);
            throw ENetLine(gone_ + " (" + where_ + ")");
        }
        const uint64_t now = SteadyMs();
        if (now >= deadlineMs)
            break;
        pollfd p {fd_, POLLOUT, 0};
        // A timed-out or interrupted poll simply loops, and the deadline check above ends the
        // loop.
        if (::poll(&p, 1, static_cast<int>(deadlineMs - now)) < 0 && errno != EINTR)
            throw ENetLine("Waiting for the network failed: " + SystemText(errno));
    }
    return done;
}

void TNetLine::CheckGone()
{
    if (pending_.empty() && !gone_.empty())
        throw ENetLine(gone_ + " (" + where_ + ")");
}

static void RequireOpen(int fd)
{
    if (fd < 0)
        throw ENetLine("The network connection is not open");
}

int TNetLine::Read(void* buffer, int count)
{
    RequireOpen(fd_);
    if (count <= 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    // Example with the default time-outs and count 10: 100 * 10 + 100 = 1100 ms in all.
    const auto total = Clock::now() + std::chrono::milliseconds(
        static_cast<int64_t>(timeouts_.ReadTotalMultiplier) * count + timeouts_.ReadTotalConstant);
    const auto interval = std::chrono::milliseconds(timeouts_.ReadInterval);
    Clock::time_point lastByte {};
    int got = 0;
    for (;;) {
        const size_t take = std::min(pending_.size(), static_cast<size_t>(count - got));
        if (take > 0) {
            std::memcpy(out + got, pending_.data(), take);
            pending_.erase(0, take);
            got += static_cast<int>(take);
            lastByte = Clock::now();
        }
        if (got == count)
            break;
        // Bytes that came before the end are the caller's first; the end
        // itself is told by the next call.
        if (got == 0)
            CheckGone();
        else if (!gone_.empty())
            break;
        auto deadline = total;
        // The gap limit runs only once a byte has come, measured from the latest byte; a
        // ReadInterval of 0 turns it off.
        if (got > 0 && timeouts_.ReadInterval > 0)
            deadline = std::min(deadline, lastByte + interval);
        const int wait = PollMs(deadline);
        if (wait <= 0)
            break;
        WaitAndFill(wait);
    }
    return got;
}

int TNetLine::Write(const void* buffer, int count)
{
    RequireOpen(fd_);
    if (count <= 0)
        return 0;
    if (!gone_.empty())
        throw ENetLine(gone_ + " (" + where_ + ")");
    const char* in = static_cast<const char*>(buffer);
    // Example with the default time-outs and count 4: 500 * 4 + 2000 = 4000 ms.
    const uint64_t deadline = SteadyMs() + static_cast<uint64_t>(timeouts_.WriteTotalMultiplier) * count
        + timeouts_.WriteTotalConstant;
    if (!telnet_)
        return static_cast<int>(SendAll(std::string(in, static_cast<size_t>(count)), deadline));
    // Pending Telnet answers go out first, so they are not queued behind the data.
    SendAnswers();
    const std::string escaped = TRfc2217Client::Escape(in, static_cast<size_t>(count));
    const size_t sent = SendAll(escaped, deadline);
    if (sent == escaped.size())
        return count;
    // A short write: the data bytes that went out whole.
    size_t wire = 0;
    int whole = 0;
    // Example: the bytes 0x41 0xFF 0x42 go out as 4 on the wire. With 2 sent, the running count is
    // 1 after 0x41 and 3 after 0xFF, which passes 2, so 1 is returned. A half-sent doubled 0xFF
    // counts as not sent.
    for (; whole < count; ++whole) {
        wire += static_cast<uint8_t>(in[whole]) == 0xFF ? 2 : 1;
        if (wire > sent)
            break;
    }
    return whole;
}

void TNetLine::Purge(bool input, bool /*output*/)
{
    RequireOpen(fd_);
    if (!input)
        return;
    // Filling first drops bytes still waiting in the socket as well, not only those already in
    // pending_.
    Fill();
    pending_.clear();
}

int TNetLine::BytesWaiting()
{
    RequireOpen(fd_);
    Fill();
    // Raises only when nothing is pending, so bytes that came before the end are still counted.
    CheckGone();
    return static_cast<int>(std::min<size_t>(pending_.size(), 1 << 30));
}

bool TNetLine::WaitForBytes(uint32_t limitMs)
{
    RequireOpen(fd_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (!pending_.empty())
            return true;
        CheckGone();
        const int wait = PollMs(deadline);
        if (wait <= 0) {
            // One last Fill at the deadline catches bytes that came at the final moment; with
            // limitMs 0, this is the only look taken.
            Fill();
            CheckGone();
            return !pending_.empty();
        }
        WaitAndFill(wait);
    }
}

uint64_t TNetLine::NowMs() { return SteadyMs(); }

void TNetLine::SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
