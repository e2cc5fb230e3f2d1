#pragma once
// The line the simulator serves: the master side of a pseudo-terminal.
//
// The tool opens the slave (Path()) exactly as it opens a serial port,
// exclusively if it likes, and may close and reopen it any number of times.
// The tool's opens and closes are learnt from inotify; the line then keeps a
// descriptor of the slave itself, only to clear an exclusive flag (TIOCEXCL)
// that a tool left behind (a crash closes without clearing it, and on a pty
// the flag outlives the close), so that the next open by a normal user does
// not fail. Where inotify is missing the slave is not held and hangups on
// the master tell of closes.
//
// The rest of the contract is the line's (SimLine.h).

#include "SimLine.h"

namespace ecrsim {

class TPtyLine : public TSimLine {
public:
    TPtyLine() = default;
    ~TPtyLine() override;
    TPtyLine(const TPtyLine&) = delete;
    TPtyLine& operator=(const TPtyLine&) = delete;

    // Makes the pty the first time; later calls keep it. False with error.
    bool Open(std::string& error) override;
    // The slave's path such as "/dev/pts/7"; empty before Open.
    const std::string& Path() const override { return path_; }

    // Before serving (again): opens and closes seen while nobody served are
    // forgotten, and the line is taken as unheld until it shows otherwise.
    void Restart() override;
    // Waits up to timeoutNs (negative: no limit) until bytes or word of the
    // tool may have come, or wakeFd is readable. As poll(2): -1 on error.
    int Wait(int wakeFd, int64_t timeoutNs) override;
    // Reads what has come into buf (as read(2)); change tells of opens and
    // closes since the last look. A departed tool's exclusive flag and
    // unread bytes are cleared before this returns.
    ssize_t Take(char* buf, size_t size, TLineChange& change) override;

    ssize_t Write(const char* bytes, size_t n) override;
    // Waits up to timeoutNs for room after a write found none. False when
    // the reader has gone; change as for Take.
    bool WaitRoom(int wakeFd, int64_t timeoutNs, TLineChange& change) override;

private:
    TLineChange Notified();
    void Settle(const TLineChange& change);

    int master_ = -1;
    int notify_ = -1;
    int hold_ = -1;
    std::string path_;
    // Nobody has the slave open: the master reports POLLHUP without end.
    bool hungUp_ = true;
};

} // namespace ecrsim
