#include "SimPty.h"
#include "SimPoll.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ecrsim {

TPtyLine::~TPtyLine()
{
    for (int fd : {master_, notify_, hold_})
        if (fd >= 0)
            ::close(fd);
}

bool TPtyLine::Open(std::string& error)
{
    if (master_ >= 0)
        return true;
    int m = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0) {
        error = std::string("Cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (m >= 0)
            ::close(m);
        return false;
    }
    char name[128];
    if (::ptsname_r(m, name, sizeof name) != 0) {
        error = std::string("Cannot name the pseudo-terminal: ") + std::strerror(errno);
        ::close(m);
        return false;
    }
    // Raw line from the start: no echo of what we write before the tool
    // has set up the port itself.
    int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s >= 0) {
        termios t{};
        if (::tcgetattr(s, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(s, TCSANOW, &t);
        }
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    master_ = m;
    path_ = name;
    // Watch after our own open, so that only the tool's opens and closes
    // are reported.
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ >= 0 && ::inotify_add_watch(notify_, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(notify_);
        notify_ = -1;
    }
    if (notify_ >= 0) {
        hold_ = s;
    } else if (s >= 0) {
        // Without word of closes a held slave would hide them; hangups
        // on the master must tell instead.
        ::close(s);
    }
    return true;
}

void TPtyLine::Restart()
{
    Notified();
    hungUp_ = true;
}

int TPtyLine::Wait(int wakeFd, int64_t timeoutNs)
{
    if (hungUp_) {
        // The master cannot say when a tool opens the slave: wait for
        // inotify's word, or look again shortly without it.
        int64_t idle = notify_ >= 0 ? 200'000'000 : 2'000'000;
        timeoutNs = timeoutNs < 0 ? idle : std::min(timeoutNs, idle);
    }
    pollfd p[3] = {{wakeFd, POLLIN, 0}, {notify_, POLLIN, 0}, {master_, hungUp_ ? short(0) : short(POLLIN), 0}};
    return PollNs(p, hungUp_ ? 2 : 3, timeoutNs);
}

ssize_t TPtyLine::Take(char* buf, size_t size, TLineChange& change)
{
    if (hungUp_) {
        pollfd m{master_, POLLIN, 0};
        ::poll(&m, 1, 0);
        if (!(m.revents & POLLHUP) || (m.revents & POLLIN))
            hungUp_ = false;
    }
    ssize_t r = hungUp_ ? -1 : ::read(master_, buf, size);
    int readError = errno;
    // The events are read after the bytes: a new tool opens before it
    // writes, so bytes of a new connection come with its open event and are
    // taken only after the old connection is forgotten.
    change = Notified();
    Settle(change);
    if (!hungUp_ && (r == 0 || (r < 0 && readError == EIO))) {
        hungUp_ = true;
        if (notify_ < 0) {
            change.Closes += 1;
            change.LastIsClose = true;
        }
    }
    errno = readError;
    return r;
}

ssize_t TPtyLine::Write(const char* bytes, size_t n) { return ::write(master_, bytes, n); }

bool TPtyLine::WaitRoom(int wakeFd, int64_t timeoutNs, TLineChange& change)
{
    change = TLineChange{};
    pollfd p[3] = {{master_, POLLOUT, 0}, {wakeFd, POLLIN, 0}, {notify_, POLLIN, 0}};
    PollNs(p, 3, timeoutNs);
    if (p[0].revents & (POLLHUP | POLLERR))
        return false;
    if (p[2].revents & POLLIN) {
        change = Notified();
        Settle(change);
        if (change.Closes > 0)
            return false;
    }
    return true;
}

TLineChange TPtyLine::Notified()
{
    TLineChange r;
    alignas(inotify_event) char buf[4096];
    while (notify_ >= 0) {
        ssize_t n = ::read(notify_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            auto* ev = reinterpret_cast<inotify_event*>(buf + off);
            if (ev->mask & IN_OPEN) {
                ++r.Opens;
                r.LastIsClose = false;
            }
            if (ev->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                ++r.Closes;
                r.LastIsClose = true;
            }
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    return r;
}

void TPtyLine::Settle(const TLineChange& change)
{
    if (hold_ >= 0 && change.LastIsClose) {
        ::ioctl(hold_, TIOCNXCL);
        // What was written for the tool that left is not for the next.
        ::tcflush(hold_, TCIFLUSH);
    }
}

} // namespace ecrsim
