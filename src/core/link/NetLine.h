#pragma once
// The link's line to a register over the network: a TCP connection that
// carries the serial line's bytes as they are (TNetScheme::Raw), or wrapped
// in Telnet with the COM-port option (TNetScheme::Rfc2217, see Rfc2217.h).
//
// Read, Write and the waits keep the serial port's meaning and time-outs
// (TComTimeouts), so the link above cannot tell the two apart. Two things
// differ, both for the better:
//  - a connection the other end closed or reset raises ENetLine from Read,
//    Write, BytesWaiting and WaitForBytes once the bytes that came before
//    are taken: it will never carry anything again, and the link fails at
//    once rather than waiting out its limits on a silent line;
//  - TCP_NODELAY is set and TCP_QUICKACK re-armed after every receive. The
//    link sends a short packet and waits for the answer; a device server
//    with Nagle's rule on (ser2net's default) holds its short reply until
//    the client acknowledges the packet before, which a delayed
//    acknowledgement postpones by some 40 ms on every exchange.

#include "core/link/LintelCommUnit.h"
#include "core/link/MyCPort.h"
#include "core/link/NetAddress.h"
#include "core/link/Rfc2217.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A failure to connect or of the connection; what() is the whole sentence
// ("Connection refused by 127.0.0.1 port 4000: no server listens there").
class ENetLine : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TNetLine : public TLinkLine {
public:
    // Name resolution and connecting together, and apart from that the
    // Telnet negotiation: more than these is not a device server answering.
    static constexpr uint32_t kConnectLimitMs = 3000;
    static constexpr uint32_t kNegotiationLimitMs = 1000;

    TNetLine() = default;
    ~TNetLine() override;
    TNetLine(const TNetLine&) = delete;
    TNetLine& operator=(const TNetLine&) = delete;

    // Told of what the line itself has to report that is no error of the
    // link: the connection made, what the server confirmed or left open.
    void SetNoteSink(std::function<void(const std::string&)> sink) { note_ = std::move(sink); }

    // Connects (closing any connection first) and, for Telnet, asks for
    // baud bit/s 8N1 without flow control, waiting for the confirmations at
    // most kNegotiationLimitMs. Raises ENetLine, leaving the line closed,
    // when the host is not found, refuses, does not answer within
    // kConnectLimitMs, or the system fails otherwise.
    void Open(const TNetAddress& address, const TComTimeouts& timeouts, uint32_t baud = 115200);
    void Close();

    bool Connected() override { return fd_ >= 0; }
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // Input: what has come is read and dropped. Output: nothing to do, the
    // bytes are with the system already.
    void Purge(bool input, bool output) override;
    int BytesWaiting() override;
    bool WaitForBytes(uint32_t limitMs) override;
    uint64_t NowMs() override;
    void SleepMs(unsigned ms) override;

private:
    // Takes whatever the socket holds now without waiting, through the
    // Telnet filter into pending_. False when nothing new came.
    bool Fill();
    // Waits until the socket is readable or waitMs passed; then Fill.
    void WaitAndFill(int waitMs);
    // Sends all of bytes by the deadline (steady-clock ms); returns how many
    // went out.
    size_t SendAll(const std::string& bytes, uint64_t deadlineMs);
    void SendAnswers();
    void Negotiate();
    void PassNotes(bool final);
    // When pending_ is empty and the other end has gone, raises.
    void CheckGone();
    void Note(const std::string& text);

    int fd_ = -1;
    std::string where_;           // "127.0.0.1 port 4000", for the texts
    TComTimeouts timeouts_;
    std::unique_ptr<TRfc2217Client> telnet_;
    std::string pending_;         // data received and not yet read
    std::string gone_;            // why the connection ended, once it has
    std::function<void(const std::string&)> note_;
};
