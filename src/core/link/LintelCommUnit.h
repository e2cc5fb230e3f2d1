#pragma once
// The framed link to the register: one object per device connection.
//
//   TLintelComm link(0);                // 0 English, 1 Bulgarian error texts
//   link.OpenPort(3, 2);                // COM3, 115200 bit/s
//   link.Unlock();
//   std::string data;                   // in: the command's data, out: the reply
//   if (!link.ExecText("cat", {"/sd0/db0/7"}, data, 512, nullptr, nullptr))
//       ... link.LastError() ...
//
// Every public operation returns false on failure and never raises; the
// account is in LastError(), one line per recorded error ("<text of the
// number> <detail>"), lines joined by CR LF. Texts and data are bytes
// (Windows-1251), passed through unchanged.
//
// The packets on the wire are described in LinkPacket.h; the frame number
// runs 1..15. Whoever watches the line (a trace) is the link's observer.

#include "core/link/LinkObserver.h"
#include "core/link/MyCPort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TNetLine;

// Link error numbers, counted from 0 in this order: each has its text in
// LinkErrorText, which the link checks at compile time.
enum : int {
    LE_None,            // 0
    LE_System,          // 1
    LE_OpenPort,        // 2
    LE_PortClosed,      // 3
    LE_Write,           // 4
    LE_NoResponse,      // 5
    LE_InvalidResponse, // 6
    LE_WrongFrame,      // 7
    LE_Cancelled,       // 8
    LE_Retry,           // 9
    LE_Busy,            // 10
    LE_Checksum,        // 11
    LE_Communication,   // 12
    LE_NumberCount      // no error: how many numbers there are
};

// The text of an error number: language 0 English, 1 Bulgarian, any other
// empty; numbers outside 0..12 give "Unspecified error! Code:<n>".
std::string LinkErrorText(uint8_t language, int number);

// direction 1: a data packet about to be sent; 2: a reply packet received.
// counter: 1-based packet number within its direction. Setting abort cancels
// the transfer (the register is told with an L packet, the reply is cut with
// a "ping").
using TLinkProgressEvent =
    std::function<void(int direction, int counter, const std::string& data, bool& abort)>;
// The register is busy: its progress percentage and text ("45% Writing" gives
// 45 and "Writing").
using TLinkBusyEvent = std::function<void(int percent, const std::string& text)>;

// Takes the first token of text: quote toggles quoting and is dropped, the
// delimiter outside quotes ends the token. With remove the token and its
// delimiter are cut from text (all of it when no delimiter ended the token).
std::string NextToken(std::string& text, char delimiter, char quote, bool remove);

// Lines to data: each line followed by CR LF. Data to lines: split at CR LF,
// CR or LF; a final line break adds no empty line; a zero byte ends the text.
std::string LinesToData(const std::vector<std::string>& lines);
std::vector<std::string> DataToLines(const std::string& data);

// The data packet size every caller uses (ExecLines passes it itself).
inline constexpr int kDataChunkSize = 512;

// What the link needs of its line and of time. The link normally runs on its
// own TComPort and the steady clock; tests and the fuzz target replace both,
// so that time limits are checked on simulated time and a byte stream goes
// through the real reception at machine speed. Read and Write keep the
// port's meaning: a read ends when count bytes are in, 100 ms after the last
// byte it received, or 100 + 100 x count ms after the call.
class TLinkLine {
public:
    virtual ~TLinkLine() = default;
    virtual bool Connected() = 0;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    virtual void Purge(bool input, bool output) = 0;
    virtual int BytesWaiting() = 0;
    // True as soon as a byte is there to be read, false once limitMs passed
    // without one. It must not sleep in steps: the next byte of a packet
    // comes some 87 us after the last at 115200 bit/s.
    virtual bool WaitForBytes(uint32_t limitMs) = 0;
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(unsigned ms) = 0;
};

class TLintelComm {
public:
    explicit TLintelComm(uint8_t language = 0);
    ~TLintelComm();
    TLintelComm(const TLintelComm&) = delete;
    TLintelComm& operator=(const TLintelComm&) = delete;

    // Opens "COM" + portNumber (speed index 0 9600, 1 19200, 2 115200; other
    // values keep the speed) and purges it. True when the port is open
    // afterwards; a failure is recorded as error 2.
    bool OpenPort(uint8_t portNumber, int speedIndex);
    // The same for a device path given as it is (the command line's --device),
    // or for a network address (NetAddress.h), which connects instead; a
    // failure to connect is error 2 too, with the reason on its second line.
    bool OpenDevice(const std::string& path, int speedIndex);
    void ClosePort();
    bool IsOpen() const;

    // Sends the unlock text and waits for "UNLOCKED" (or "ERROR", which also
    // counts) for up to one second. Adds to LastError without clearing it.
    bool Unlock();

    // One transaction: the command line (command and arguments joined by
    // blanks) with data sent in chunks of chunkSize bytes (0: one chunk), and
    // the whole reply collected into data. data is empty after a failure.
    bool ExecText(const std::string& command, const std::vector<std::string>& args,
                  std::string& data, int chunkSize,
                  TLinkProgressEvent progress, TLinkBusyEvent busy);
    // The lines are the data (chunks of 512 bytes); on return the reply lines.
    bool ExecLines(const std::string& commandLine, std::vector<std::string>& lines,
                   TLinkProgressEvent progress, TLinkBusyEvent busy);
    bool ExecLinesArgs(const std::string& command, const std::vector<std::string>& args,
                       std::vector<std::string>& lines,
                       TLinkProgressEvent progress, TLinkBusyEvent busy);
    bool Transact(const std::string& commandLine, std::string& data, int chunkSize,
                  TLinkProgressEvent progress, TLinkBusyEvent busy);

    std::string ErrorText(int number) const { return LinkErrorText(language_, number); }

    const std::string& LastError() const { return lastError_; }
    void ClearLastError() { lastError_.clear(); }
    uint32_t ReplyTimeout() const { return replyTimeout_; }
    void SetReplyTimeout(uint32_t ms) { replyTimeout_ = ms; }
    uint8_t Sequence() const { return sequence_; }
    const std::string& CommandName() const { return commandName_; }
    uint8_t Language() const { return language_; }
    TComPort& ComPort() { return comPort_; }

    // nullptr returns the link to its own port and clock.
    void SetLine(TLinkLine* line);

    // The observer told of everything on this link's line from now on, the
    // opening of the port included; nullptr for none. Not owned: it must
    // outlive the link or be taken back first.
    void SetObserver(TLinkObserver* observer) { observer_ = observer; }
    TLinkObserver* Observer() const { return observer_; }

private:
    // The link's own tests and fuzz target reach the steps below through it
    // (LintelCommProbe.h); callers of the link have no use for them.
    friend struct TLintelCommProbe;

    // One packet out and one accepted reply (O..S) back, with the repeats that
    // retry requests, busy replies, wrong frames and bad packets call for.
    // type and data are replaced by the reply's.
    bool ExchangePacket(char& type, std::string& data, const TLinkBusyEvent& busy);
    // Writes one packet; raises ECmdException(4) on a short write.
    void SendPacket(uint8_t sequence, char type, const std::string& data);
    // Reads one packet within timeoutMs (the SYNC wait; the rest is bounded by
    // the port's read time-outs). Returns 0 or the error number it recorded.
    int ReceivePacket(uint32_t timeoutMs, int& frame, char& type, std::string& data);
    // Adds the line "<text of number> <detail>" to LastError (a line without
    // any text adds nothing) and tells the observer.
    void AddError(int number, const std::string& detail);

    // Every byte the link sends or receives passes through these two.
    int ReadBytes(void* buffer, int count);
    int WriteBytes(const void* buffer, int count);
    // Reads the next count bytes of a packet whose first bytes have come;
    // 0 when none follows within one interval time-out.
    int ReadFollowing(char* buffer, int count);
    bool OpenNamed(const std::string& portName, int speedIndex);
    bool OpenNetwork(const std::string& address);
    void ReportBusy(const TLinkBusyEvent& busy, const std::string& data);
    std::string PortDetail() const { return "[" + comPort_.Port() + "]"; }

    uint8_t language_;
    TComPort comPort_;
    std::string lastError_;
    uint8_t sequence_ = 0;
    // A register answers within milliseconds; two seconds leave room for a
    // command that keeps it busy for a while without a busy report.
    uint32_t replyTimeout_ = 2000;
    std::string commandName_;
    TLinkLine* line_;
    std::unique_ptr<TLinkLine> ownLine_;
    // While a network address is open: the line in place of the port's.
    std::unique_ptr<TNetLine> netLine_;
    TLinkObserver* observer_ = nullptr;
};
