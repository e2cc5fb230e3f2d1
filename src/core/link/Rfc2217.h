#pragma once
// The client's half of Telnet with the COM-port option (RFC 2217), as far as
// a register's line needs it: bytes in and out with 0xFF escaped, the
// server's option negotiation stripped from the data and answered, and one
// request each for speed, data size, parity, stop bits and flow control.
//
// No socket here: the network line feeds what it receives into Received and
// sends what Opening, Escape and TakeAnswers hand out, so the protocol can
// be checked byte for byte against a scripted server.
//
// What the client agrees to: binary transmission and suppressed go-ahead in
// both directions, and the COM-port option on its own side; every other
// option is refused. Nothing else is asked of the server: in particular no
// DTR or RTS, which a server whose line has no modem-control signals leaves
// unanswered. An answer that never comes costs the caller a time limit of
// its own choosing (Settled), never a failure: what the server did not
// confirm becomes a note.

#include <cstdint>
#include <string>
#include <vector>

class TRfc2217Client {
public:
    // The line the server is asked to set up: baud bit/s, 8 data bits, no
    // parity, one stop bit, no flow control.
    explicit TRfc2217Client(uint32_t baud);

    // What the client sends as soon as the connection stands: its offers
    // and requests of options. The COM-port settings follow once the server
    // accepts the option (they come out of TakeAnswers then).
    std::string Opening();

    // Data to send, with every 0xFF doubled.
    static std::string Escape(const char* data, size_t count);

    // Bytes as they came from the server: the data in them is appended to
    // data, the commands are taken out and answered. A command may be split
    // across calls.
    void Received(const char* bytes, size_t count, std::string& data);

    // Replies to the server's commands and requests due since the last call;
    // to be sent before any further data.
    std::string TakeAnswers();

    // True once the server has either refused the COM-port option or
    // answered every setting request.
    bool Settled() const;

    // What a trace should say about the negotiation so far, each line once:
    // settings confirmed, settings answered with other values, the option
    // refused. Called with final = true when the caller stops waiting, it
    // also names every request left without an answer.
    std::vector<std::string> TakeNotes(bool final);

private:
    enum class TState { Data, Iac, Option, Sub, SubIac };
    // One side of one option, as RFC 1143 keeps it: a request of ours is
    // pending until the other side answers it, and only a change of state
    // is ever answered, so two sides cannot bounce a refusal for ever.
    enum TOptionState : uint8_t { kNo, kWantYes, kYes };
    struct TSetting {
        uint8_t Command;       // the client's command number (1..5)
        std::string Value;     // the value requested, unescaped
        bool Answered = false;
        std::string Answer;
    };

    void Command(uint8_t verb, uint8_t option);
    void SubNegotiation(const std::string& body);
    void SendSettings();
    void Note(std::string text);

    std::vector<TSetting> settings_;
    TState state_ = TState::Data;
    uint8_t verb_ = 0;
    std::string sub_;
    std::string answers_;
    std::vector<std::string> notes_;
    TOptionState us_[256] = {};  // options of this side (WILL / WONT)
    TOptionState his_[256] = {}; // options of the server's side (DO / DONT)
    bool settingsSent_ = false;
    bool comPortRefused_ = false;
    bool summarised_ = false;
};
