#pragma once
// The register's side of the line: a thread that reads the line, finds the
// unlock text and the packets in it, answers each packet through the command
// interpreter with faults worked in, and writes the replies at wire speed.
//
// What it speaks, byte for byte:
//  - Unlock: raw text CR LF "kteviz7u" CR LF outside any packet is answered
//    with UnlockAnswer (default "UNLOCKED\r\n"; empty = no answer). A register
//    gone silent (TSimFaults::GoSilent) answers neither it nor any packet.
//  - Packets: ESC ESC, FRAME (hex digit), TYPE, LEN (4 hex), DATA, CRC (4 hex,
//    CRC-16/BUYPASS over FRAME..DATA). On receipt one or more ESC are
//    accepted, bytes below 0x20 between ESC and FRAME are skipped, and the
//    CRC is read in either case. Replies are sent with two ESC and uppercase
//    hex; FRAME repeats the FRAME of the packet answered.
//  - A packet with a bad checksum is answered with N (retry request); a
//    malformed header is dropped and the receiver looks for the next ESC; a
//    packet left incomplete for 500 ms is dropped.
//  - A packet repeating the last processed packet (same FRAME, type and data,
//    as the tool does after a wrong frame, bad checksum or cut reply) is not
//    processed again: the reply sent for it is sent again.
//  - S: a command line without data: executed, the reply's first part is
//    sent. R: a command line whose data follows: answered O; then P data
//    packets are answered O and the Q packet completes the data, executes the
//    command and is answered with the reply's first part. L (the tool
//    cancels its data) drops the pending command and is answered S, empty.
//  - O: asks for the next part of a multi-part reply; with nothing pending it
//    is answered S, empty. A new command line drops a pending reply.
//  - P or Q without a preceding R is answered L "No command"; M or N (never
//    sent by the tool) is answered L "Unexpected packet".
//
// Every close of the line ends a connection: pending replies, pending
// multi-packet requests, repeat detection and the current folder are
// forgotten, and bytes not yet read by the departed tool are discarded.
//
// Pacing: with BaudRate > 0 every byte costs 10 bit times in both directions:
// a received byte is handled only once its time on the wire has passed, and
// replies are written at wire speed, in slices of 64 bytes or (TPacing::Bytes)
// byte by byte, each when its last bit is on the wire. CommandDelayMs is
// added before each command's first reply packet.
//
// Locking: the server shares the simulator's (recursive) lock. Its setters
// and logs are used with that lock held; the server thread takes it while it
// handles input, so the command interpreter, the store and the faults run
// under it too.

#include "SimCommands.h"
#include "SimFaults.h"
#include "SimLine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ecrsim {

// How paced replies reach the line.
enum class TPacing {
    Slices, // 64 bytes a write, each once its bytes' wire time has passed
    Bytes,  // one byte a write, as a UART delivers them
};

// A packet as the simulator read it.
struct TPacketLog {
    char Frame = 0;     // the FRAME character as received
    char Type = 0;
    std::string Data;
    bool CrcOk = true;
    bool Repeat = false; // recognised as a repeat of the packet before
};

// A packet as the simulator wrote it (before faults that damage bytes).
struct TSentLog {
    char Frame = 0;
    char Type = 0;
    std::string Data;
    std::string Fault; // name of the fault applied, empty when none
};

// What the server saw and did, for tests.
struct TSimLogs {
    std::vector<TPacketLog> Received;
    // With logging off only the latest reply is kept.
    std::vector<TSentLog> Sent;
    std::string RawIn, RawOut;
    // Texts such as "expected 3, got 5" when a new packet's FRAME does not
    // follow the one before (1 after a fresh connection, 15 -> 1).
    std::vector<std::string> SequenceProblems;
    int Unlocks = 0;
    int Connections = 0; // closes of the line seen so far
    bool On = true;      // off: nothing is gathered (a long-running simulator)

    void Clear();
};

class TSimServer {
public:
    TSimServer(std::recursive_mutex& mu, TSimCommands& commands, TSimFaults& faults);
    ~TSimServer(); // Stop()s; the line closes with it
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    // Makes the line if not yet done and starts serving; false with error
    // when the line cannot be made. Start after Stop serves the same line.
    bool Start(std::string& error);
    // Serve raw TCP on host and port (0: a free one) instead of a pty. Only
    // before the first Start; DevicePath() then is "tcp://HOST:PORT".
    void ServeTcp(const std::string& host, uint16_t port);
    void Stop();
    bool Running() const { return thread_.joinable(); }
    // The line's device path; empty before Start.
    std::string DevicePath() const;

    // With the lock held.
    void SetUnlockAnswer(const std::string& answer) { unlockAnswer_ = answer; }
    void SetBaudRate(int baud) { baud_ = baud; }
    void SetPacing(TPacing pacing) { pacing_ = pacing; }
    void SetCommandDelay(int ms) { commandDelayMs_ = ms; }
    TSimLogs& Logs() { return logs_; }
    const TSimLogs& Logs() const { return logs_; }

    // Takes the lock itself. False when fewer than n packets have been
    // received after timeoutMs.
    bool WaitForPackets(size_t n, int timeoutMs) const;

private:
    // What to send for one piece of input, and after how long.
    struct TOutgoing {
        std::string bytes;
        int delayMs = 0;
    };

    // What the receiver does after looking at its bytes: wait for more (or
    // for wakeAt), look again, or send out.
    enum class TStep { Wait, Again, Send };

    void Serve();
    void ProcessInput(int64_t& wakeAt);
    TStep TakeText(int64_t now, int64_t& wakeAt, TOutgoing& out);
    TStep TakePacket(int64_t now, int64_t& wakeAt, TOutgoing& out);
    void Receive(const char* p, size_t n);
    void Changed(const TLineChange& change);
    void ResetConnection();
    TOutgoing HandlePacket(char frameChar, char type, const std::string& data, bool crcOk);
    std::optional<TReplyPart> Answer(char type, const std::string& data, bool& isCommand);
    std::string Reply(int frame, const TReplyPart& part, const std::optional<TFault>& fault);
    void LogSent(int frame, const TReplyPart& part, const char* fault);
    bool SleepUntil(int64_t deadline);
    void WriteOut(const std::string& bytes);
    int64_t ByteNs() const { return baud_ > 0 ? 10'000'000'000LL / baud_ : 0; }

    std::recursive_mutex& mu_;
    mutable std::condition_variable_any packetArrived_;
    TSimCommands& commands_;
    TSimFaults& faults_;

    // The line and the thread serving it.
    std::unique_ptr<TSimLine> line_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    // Behaviour.
    std::string unlockAnswer_ = "UNLOCKED\r\n";
    int baud_ = 0;
    TPacing pacing_ = TPacing::Slices;
    int commandDelayMs_ = 0;

    // Receiver (server thread).
    std::string rx_;
    std::deque<int64_t> rxTimes_; // when each byte of rx_ has fully arrived
    int64_t rxWireFreeAt_ = 0;
    int64_t txWireFreeAt_ = 0;
    int64_t lastRxAt_ = 0;
    std::string text_; // bytes outside packets, for the unlock code

    // Connection state.
    bool pendingCommand_ = false;
    std::string pendingLine_, pendingData_;
    std::deque<TReplyPart> pendingParts_;
    bool haveLast_ = false;
    int lastFrame_ = -1;
    char lastType_ = 0;
    std::string lastData_;
    std::optional<TReplyPart> lastReply_;
    int lastSeenFrame_ = -1;
    int expectedFrame_ = 1;

    TSimLogs logs_;
};

} // namespace ecrsim
