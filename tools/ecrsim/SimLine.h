#pragma once
// What the simulator's server needs of the line it serves: a pseudo-terminal
// (SimPty.h) that the tool opens as a serial port, or a TCP port (SimTcp.h)
// that the tool connects to as to a register's own network port.
//
// Reads and writes behave as read(2) and write(2) on a non-blocking
// descriptor (-1 with errno EAGAIN when nothing can be done now). Used from
// the server thread only, after Open.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace ecrsim {

// Opens and closes of the line by the tool since the last look.
struct TLineChange {
    int Opens = 0;
    int Closes = 0;
    bool LastIsClose = false; // no tool holds the line now
    bool Any() const { return Opens + Closes > 0; }
};

class TSimLine {
public:
    virtual ~TSimLine() = default;

    // Makes the line the first time; later calls keep it. False with error.
    virtual bool Open(std::string& error) = 0;
    // What the tool opens: a device path such as "/dev/pts/7", or a network
    // address such as "tcp://127.0.0.1:4000"; empty before Open.
    virtual const std::string& Path() const = 0;

    // Before serving (again): opens and closes seen while nobody served are
    // forgotten, and the line is taken as unheld until it shows otherwise.
    virtual void Restart() = 0;
    // Waits up to timeoutNs (negative: no limit) until bytes or word of the
    // tool may have come, or wakeFd is readable. As poll(2): -1 on error.
    virtual int Wait(int wakeFd, int64_t timeoutNs) = 0;
    // Reads what has come into buf (as read(2)); change tells of opens and
    // closes since the last look. Bytes of a tool that has left are never
    // handed out after word of its leaving.
    virtual ssize_t Take(char* buf, size_t size, TLineChange& change) = 0;

    virtual ssize_t Write(const char* bytes, size_t n) = 0;
    // Waits up to timeoutNs for room after a write found none. False when
    // the reader has gone; change as for Take.
    virtual bool WaitRoom(int wakeFd, int64_t timeoutNs, TLineChange& change) = 0;
};

} // namespace ecrsim
