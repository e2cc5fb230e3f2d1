#pragma once
// A record of everything that happens on the line, for a service technician
// to send when a register misbehaves (ecrtool --trace FILE).
//
// TLinkTraceFile is a link's observer (LinkObserver.h) that writes what it
// observes as text lines, as it happens:
//
//        0 TX \x1B\x1B1S0008ping 111CCC2  [frame 1, type S, length 8, checksum CCC2 ok]
//       14 RX \x1B\x1B1S0002OK3A6B  [frame 1, type S, length 2, checksum 3A6B wrong, computed 9F21]
//     2016 ERR Device does not respond. Timeout! (Wait SYNC) [R]
//
// Milliseconds since the trace began, the direction (TX written, RX read,
// ERR an error line of the link, NET a network line's note), then the bytes:
// printable ASCII as it is, a backslash as \\ and every other byte as \xNN.
// Bytes in one direction are gathered until they form a whole packet or the
// direction changes, so one packet is one line, and so is the raw unlock
// text and its answer.

#include "core/base/SafeSave.h"
#include "core/link/LinkObserver.h"

#include <chrono>
#include <string>

// The bytes as the trace shows them: printable ASCII as it is, "\\" for a
// backslash, "\xNN" (upper-case hex) for everything else.
std::string TraceBytes(const std::string& bytes);

// What the trace says of bytes that hold a packet, or "" while they do not
// hold a whole one yet (a packet starts with ESC; the bytes before it and the
// control bytes after it are skipped as the link skips them).
// "frame 1, type S, length 8, checksum CCC2 ok"; "checksum 3A6B wrong,
// computed 9F21"; "invalid header 1Z00FF" when the header cannot be read.
std::string DescribePacket(const std::string& bytes);

// The file is saved like every other (SafeSave.h): the lines go to a
// temporary file beside it as they happen, and Close puts it in the file's
// place, so a disk that fills up during the run leaves an older trace as it
// was. A trace may hold cashiers' passwords (a cashier write sends them), so
// the file is rw------- (0600), new or replaced.
class TLinkTraceFile : public TLinkObserver {
public:
    TLinkTraceFile() = default;
    // Closes a trace that is still open, as Close does; a failure there has
    // nobody left to tell.
    ~TLinkTraceFile() override;
    TLinkTraceFile(const TLinkTraceFile&) = delete;
    TLinkTraceFile& operator=(const TLinkTraceFile&) = delete;

    // Starts the trace of path and writes a first line with the heading
    // given. False with errno set when it cannot be started (no such folder;
    // EACCES for a trace file marked read-only).
    bool Open(const std::string& path, const std::string& heading);

    void BytesWritten(const char* bytes, int count) override;
    void BytesRead(const char* bytes, int count) override;
    void ErrorRecorded(const std::string& line) override;
    void LineNote(const std::string& text) override;

    // Writes out the bytes gathered so far.
    void Flush();

    // Writes out what is gathered and puts the trace in place of the file.
    // False with the system's text in error ("No space left on device")
    // when any line could not be written or the file not be replaced; the
    // older file then stays as it was.
    bool Close(std::string& error);

    // While the trace is open: the temporary file the lines go to, and the
    // file it will replace. A program that is being killed may rename the
    // one over the other (rename is safe in a signal handler), so that a run
    // which hangs still leaves its trace where the user asked for it.
    const std::string& TempPath() const { return save_.TempPath(); }
    const std::string& TargetPath() const { return save_.Target(); }
    // False once a line could not be written.
    bool Ok() const { return save_.Ok(); }

private:
    void Gather(char direction, const char* bytes, int count);
    void WriteLine(long long ms, const char* tag, const std::string& text);
    long long ElapsedMs() const;

    TSafeSave save_ {TSaveAccess::OwnerOnly};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    char pendingDirection_ = 0; // 'T' or 'R' while bytes are gathered
    std::string pending_;
    long long pendingMs_ = 0;
};
