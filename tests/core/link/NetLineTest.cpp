// The network line: addresses, the Telnet COM-port client byte for byte, and
// the line against scripted servers on this machine's loopback (what a real
// device server cannot be made to do on demand: refuse options, stay silent,
// cut a packet in half). ser2net itself is in the ecrtool tests.

#include "core/link/LintelCommUnit.h"
#include "core/link/NetAddress.h"
#include "core/link/NetLine.h"
#include "core/link/Rfc2217.h"

#include "EcrSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Builds a string from small integers so Telnet commands with values above 127 can be written as
// numbers; each int is narrowed to char, so only 0 to 255 keep their value.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Telnet command codes as the expected wire bytes spell them: IAC starts every command, and a data
// byte equal to IAC travels doubled.
constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;

// What ser2net 4.3 sends as soon as a client connects to a telnet(rfc2217)
// accepter.
const std::string kSer2netOpening =
    Bytes({IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44});

// Wraps one COM-port subnegotiation as IAC SB, option 44, the command code, the value and IAC SE;
// the tests use codes 1 to 5 for the client's requests and 101 to 105 for the server's replies to
// them.
std::string ComPortReply(int command, const std::string& value)
{
    return Bytes({IAC, SB, 44, command}) + value + Bytes({IAC, SE});
}

// The five requests for 115200 bit/s 8N1 without flow control.
const std::string kSettingRequests = ComPortReply(1, Bytes({0, 1, 0xC2, 0})) + ComPortReply(2, Bytes({8}))
    + ComPortReply(3, Bytes({1})) + ComPortReply(4, Bytes({1})) + ComPortReply(5, Bytes({1}));

// A server on 127.0.0.1 that runs script with the first client's socket.
class TScriptedServer {
public:
    // Accepts only the first client and runs the script on its socket in a thread, closing that
    // socket when the script returns; the EXPECTs record a failed bind or listen without stopping
    // the test.
    explicit TScriptedServer(std::function<void(int)> script)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // sin_port is still 0 from the zero initialisation, so bind takes any free port and
        // getsockname below learns which one.
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listen_, 4), 0);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        // The thread copies script; if the listener is shut down before a client comes, accept
        // fails and the script never runs.
        thread_ = std::thread([this, script] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                return;
            script(fd);
            ::close(fd);
        });
    }
    // Shutting the listener down before Join makes an accept still waiting for a client return
    // with an error on Linux, so a test whose line never connected does not hang here; the
    // listener is closed only after the thread is done with it.
    ~TScriptedServer()
    {
        ::shutdown(listen_, SHUT_RDWR);
        Join();
        ::close(listen_);
    }
    // Waits for the script to end.
    void Join()
    {
        // The check lets a test call Join and the destructor call it again, since joining a thread
        // twice would throw std::system_error.
        if (thread_.joinable())
            thread_.join();
    }
    // The host is always the IPv4 loopback text; the caller picks the scheme, so one server can be
    // reached as raw TCP or as RFC 2217.
    TNetAddress Address(TNetScheme scheme) const { return {scheme, "127.0.0.1", port_}; }
    uint16_t Port() const { return port_; }

private:
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// Reads from fd until what came ends with tail (or 5 s pass).
std::string ReadUntil(int fd, const std::string& tail)
{
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The end of got is compared with tail after every byte, and bytes are read one at a time, so
    // nothing after the tail is taken from the socket; a caller compares the whole result to learn
    // what arrived before a stop.
    while (got.size() < tail.size() || got.compare(got.size() - tail.size(), tail.size(), tail) != 0) {
        pollfd p {fd, POLLIN, 0};
        // The 100 ms poll lets the deadline be checked while the peer stays silent; a poll that
        // times out leaves revents at 0 and the loop simply goes round.
        if (Clock::now() > deadline || ::poll(&p, 1, 100) < 0)
            break;
        char c;
        // revents set but recv not giving one byte means the peer closed or the socket failed, and
        // the loop ends with what came so far.
        if (p.revents && ::recv(fd, &c, 1, 0) == 1)
            got += c;
        else if (p.revents)
            break;
    }
    return got;
}

// MSG_NOSIGNAL keeps a send to a peer that already closed from raising SIGPIPE, which would end
// the whole test process.
void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

TComTimeouts LinkTimeouts() { return {100, 100, 100, 500, 2000}; }

} // namespace

// A good address must parse to the listed scheme, host and port; the scheme matches
// case-insensitively (RFC2217), and an IPv6 host loses its brackets when parsed and gets them back
// from NetworkAddressText.
TEST(NetAddress, ParsesTheTwoSchemesAndNamesWhatIsWrong)
{
    const struct {
        const char* text;
        TNetScheme scheme;
        const char* host;
        uint16_t port;
    } good[] = {
        {"tcp://192.168.1.77:4999", TNetScheme::Raw, "192.168.1.77", 4999},
        {"RFC2217://shop-ecr.local:1", TNetScheme::Rfc2217, "shop-ecr.local", 1},
        {"tcp://[::1]:65535", TNetScheme::Raw, "::1", 65535},
    };
    for (const auto& c : good) {
        std::string error;
        const auto a = ParseNetworkAddress(c.text, &error);
        ASSERT_TRUE(a) << c.text << ": " << error;
        EXPECT_EQ(*a, (TNetAddress {c.scheme, c.host, c.port})) << c.text;
        EXPECT_TRUE(IsNetworkAddress(c.text));
    }
    EXPECT_EQ(NetworkAddressText({TNetScheme::Rfc2217, "::1", 7000}), "rfc2217://[::1]:7000");

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"tcp://host", "The address has no port number: tcp://host"},
        {"tcp://host:", "The address has no port number: tcp://host:"},
        {"tcp://:4000", "The address has no host name: tcp://:4000"},
        {"tcp://host:0", "The address's port number is not within 1 to 65535: tcp://host:0"},
        {"tcp://host:65536", "The address's port number is not within 1 to 65535: tcp://host:65536"},
        {"tcp://host:4000/x", "The address's port number is not a number, or something follows it: tcp://host:4000/x"},
        {"tcp://ho st:4000", "The address's host name holds a character no host name has: tcp://ho st:4000"},
        {"rfc2217://[::1:4000", "The address has an IPv6 host without its closing bracket: rfc2217://[::1:4000"},
        {"rfc2217://[::g]:4000", "The address has an IPv6 host that is not valid: rfc2217://[::g]:4000"},
        {"/dev/ttyUSB0", "Not a network address (tcp://HOST:PORT or rfc2217://HOST:PORT): /dev/ttyUSB0"},
    };
    // Each bad text must return false and leave a message ending with the whole input in error;
    // the messages are compared exactly, so rewording one breaks its case.
    for (const auto& c : bad) {
        std::string error;
        EXPECT_FALSE(ParseNetworkAddress(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // IsNetworkAddress gives only a yes or no, and says no to device names, a single slash, an
    // unknown scheme and the empty string.
    for (const char* notAddress : {"/dev/ttyUSB0", "COM3", "tcp:/host:1", "telnet://host:1", ""})
        EXPECT_FALSE(IsNetworkAddress(notAddress)) << notAddress;
}

TEST(Rfc2217Client, AnswersSer2netsOpeningAndAsksForTheLineOnlyOnceTheOptionIsAgreed)
{
    TRfc2217Client client(115200);
    EXPECT_EQ(client.Opening(),
              Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44}));
    EXPECT_EQ(client.TakeAnswers(), "");
    // Before anything is received there is nothing to answer and the line cannot be settled yet.
    EXPECT_FALSE(client.Settled());

    // One byte at a time: every command may arrive split.
    std::string data;
    // Feeding one byte per call checks that the parser holds a partly received command across
    // calls; none of the opening is data, so data stays empty.
    for (char c : kSer2netOpening)
        client.Received(&c, 1, data);
    EXPECT_EQ(data, "");
    // The offers of binary and go-ahead were its answers to ours; echo is
    // refused; the COM-port option agreed brings the requests.
    EXPECT_EQ(client.TakeAnswers(), Bytes({IAC, DONT, 1}) + kSettingRequests);
    EXPECT_FALSE(client.Settled());

    const std::string confirmations = ComPortReply(101, Bytes({0, 1, 0xC2, 0})) + ComPortReply(102, Bytes({8}))
        + ComPortReply(103, Bytes({1})) + ComPortReply(104, Bytes({1})) + ComPortReply(105, Bytes({1}));
    // All five confirmations arrive in one chunk, each echoing the value asked for; only then is
    // the client settled, and it sums them up in a single note.
    client.Received(confirmations.data(), confirmations.size(), data);
    EXPECT_TRUE(client.Settled());
    EXPECT_EQ(data, "");
    EXPECT_EQ(client.TakeAnswers(), "");
    EXPECT_EQ(client.TakeNotes(false), std::vector<std::string>(
        {"the server confirmed 115200 bit/s, 8 data bits, no parity, 1 stop bit, no flow control"}));
    EXPECT_TRUE(client.TakeNotes(true).empty()) << "each note once";
}

TEST(Rfc2217Client, EscapesTheByteFFBothWaysAndStripsCommandsFromTheData)
{
    // Escape doubles each 0xFF among the first n bytes: the two FFs given become four.
    EXPECT_EQ(TRfc2217Client::Escape("a\xFF\xFF" "b", 4), "a\xFF\xFF\xFF\xFF" "b");

    TRfc2217Client client(115200);
    client.Opening();
    const std::string wire = "x" + Bytes({IAC, IAC}) + "y" + Bytes({IAC, 241}) + "z" + Bytes({IAC, WILL, 5})
        + Bytes({IAC, SB, 44, 107, 0x30, IAC, SE}) + Bytes({IAC, IAC, IAC, IAC}) + "\r\n";
    std::string data;
    client.Received(wire.data(), 7, data); // ends inside the NOP's IAC pair
    client.Received(wire.data() + 7, wire.size() - 7, data);
    // Traced: x, one FF from the doubled pair, y, z, two FFs from the four, then CRLF; the
    // two-byte command 241, the WILL 5 and the subnegotiation with code 107 are all dropped from
    // the data.
    EXPECT_EQ(data, "x\xFFyz\xFF\xFF\r\n");
    // An option nobody asked for is refused, once.
    EXPECT_EQ(client.TakeAnswers(), Bytes({IAC, DONT, 5}));
    const std::string again = Bytes({IAC, WONT, 5});
    client.Received(again.data(), again.size(), data);
    EXPECT_EQ(client.TakeAnswers(), "");
}

TEST(Rfc2217Client, WhatTheServerLeavesOpenOrRefusesIsANoteNotAFailure)
{
    TRfc2217Client partial(115200);
    partial.Opening();
    std::string data;
    // The server agrees to option 44 but answers only the speed, whose four bytes 00 00 25 80 read
    // as 9600 in the note below, and the flow control; data size, parity and stop bits stay
    // unanswered.
    const std::string wire = Bytes({IAC, DO, 44}) + ComPortReply(101, Bytes({0, 0, 0x25, 0x80}))
        + ComPortReply(105, Bytes({1}));
    partial.Received(wire.data(), wire.size(), data);
    EXPECT_FALSE(partial.Settled());
    EXPECT_TRUE(partial.TakeNotes(false).empty()) << "still waiting";
    // With true, the notes also report what is still unconfirmed, so a caller that stops waiting
    // can say which settings stayed open.
    EXPECT_EQ(partial.TakeNotes(true), std::vector<std::string>({
        "the server answered the speed request with 9600 bit/s (asked 115200 bit/s)",
        "the server did not confirm the data size (8 data bits)",
        "the server did not confirm the parity (no parity)",
        "the server did not confirm the stop bits (1 stop bit)",
        "the server confirmed no flow control",
    }));

    TRfc2217Client refused(115200);
    refused.Opening();
    const std::string dont = Bytes({IAC, DONT, 44});
    refused.Received(dont.data(), dont.size(), data);
    // A DONT 44 answering the client's WILL 44 ends the negotiation at once, so the client counts
    // as settled with nothing confirmed.
    EXPECT_TRUE(refused.Settled());
    EXPECT_EQ(refused.TakeAnswers(), "") << "a refusal of our request is not answered";
    EXPECT_EQ(refused.TakeNotes(true), std::vector<std::string>(
        {"the server refused the COM-port option: the line keeps the server's own settings"}));

    TRfc2217Client silent(115200);
    silent.Opening();
    // A server that says nothing about option 44 still yields one note once the caller asks with
    // true.
    EXPECT_EQ(silent.TakeNotes(true), std::vector<std::string>(
        {"the server did not take up the COM-port option: the line keeps the server's own settings"}));
}

TEST(NetLine, TelnetLineAgainstAScriptedServer)
{
    std::string seen;
    // The script plays the opening, waits for the last setting request, confirms all five, waits
    // for the escaped data, then sends data holding an escaped FF and an unasked option, recording
    // everything it read in seen with '|' between the stages.
    TScriptedServer server([&](int fd) {
        Send(fd, kSer2netOpening);
        seen = ReadUntil(fd, ComPortReply(5, Bytes({1})));
        Send(fd, ComPortReply(101, Bytes({0, 1, 0xC2, 0})) + ComPortReply(102, Bytes({8}))
                 + ComPortReply(103, Bytes({1})) + ComPortReply(104, Bytes({1})) + ComPortReply(105, Bytes({1})));
        seen += "|" + ReadUntil(fd, "\xFF\xFF" "b");
        Send(fd, "x" + Bytes({IAC, IAC, IAC, WILL, 5}) + "y");
        seen += "|" + ReadUntil(fd, Bytes({IAC, DONT, 5}));
    });
    std::vector<std::string> notes;
    TNetLine line;
    line.SetNoteSink([&](const std::string& n) { notes.push_back(n); });
    // Open finishes the negotiation before it returns, so by now both notes, the connection and
    // the confirmed settings, have reached the sink.
    line.Open(server.Address(TNetScheme::Rfc2217), LinkTimeouts());
    ASSERT_TRUE(line.Connected());
    ASSERT_EQ(notes.size(), 2u);
    // rfind at position 0 tests a prefix, since the time that follows "in" varies from run to run.
    EXPECT_EQ(notes[0].rfind("connected to 127.0.0.1 port " + std::to_string(server.Port()) + " (Telnet, RFC 2217) in ", 0), 0u);
    EXPECT_EQ(notes[1], "the server confirmed 115200 bit/s, 8 data bits, no parity, 1 stop bit, no flow control");

    // Write reports the 3 data bytes given, although four go on the wire with the FF doubled.
    EXPECT_EQ(line.Write("a\xFF" "b", 3), 3);
    char got[3] = {};
    // The server sent x, IAC IAC, IAC WILL 5, y: the doubled FF becomes one byte and the option
    // command is removed, leaving 3 data bytes.
    EXPECT_EQ(line.Read(got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "x\xFFy");
    // The server thread writes seen until its last ReadUntil returns, so it is joined before seen
    // is read.
    server.Join();
    line.Close();
    EXPECT_EQ(seen, Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44, IAC, DONT, 1})
                        + kSettingRequests + "|a\xFF\xFF" "b|" + Bytes({IAC, DONT, 5}));
}

TEST(NetLine, ATelnetServerThatNeverAnswersCostsTheNegotiationLimitOnly)
{
    // The script only reads and never answers; Open must still connect, giving up on the
    // negotiation after kNegotiationLimitMs and reporting that the option was not taken up.
    TScriptedServer server([](int fd) { ReadUntil(fd, "never"); });
    std::vector<std::string> notes;
    TNetLine line;
    line.SetNoteSink([&](const std::string& n) { notes.push_back(n); });
    const auto start = Clock::now();
    line.Open(server.Address(TNetScheme::Rfc2217), LinkTimeouts());
    const auto took = Clock::now() - start;
    EXPECT_TRUE(line.Connected());
    EXPECT_GE(took, std::chrono::milliseconds(TNetLine::kNegotiationLimitMs));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "the server did not take up the COM-port option: the line keeps the server's own settings");
    line.Close();
}

TEST(NetLine, ConnectFailuresSayWhy)
{
    // A port nobody listens on: bound, then let go.
    uint16_t closedPort = 0;
    {
        // The server's thread takes this one connection and its empty script returns; leaving the
        // block closes the listener, so nothing listens on the port afterwards.
        TScriptedServer gone([](int) {});
        closedPort = gone.Port();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(closedPort);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a); // lets the script end
        ::close(fd);
    }
    TNetLine line;
    try {
        // Open must throw ENetLine naming the host and port, and leave the line unconnected.
        line.Open({TNetScheme::Raw, "127.0.0.1", closedPort}, LinkTimeouts());
        ADD_FAILURE() << "connected to a closed port";
    } catch (const ENetLine& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Connection refused by 127.0.0.1 port " + std::to_string(closedPort) + ": no server listens there");
    }
    EXPECT_FALSE(line.Connected());

    // Whether the resolver says so at once or takes its time, the answer
    // names the host and comes within the limit.
    const auto start = Clock::now();
    try {
        // The .invalid top-level domain is reserved and never resolves, so either a quick
        // not-found or the lookup limit must end the attempt.
        line.Open({TNetScheme::Raw, "no-such-register.invalid", 4000}, LinkTimeouts());
        ADD_FAILURE() << "resolved a name that cannot exist";
    } catch (const ENetLine& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text == "Host not found: no-such-register.invalid"
                    || text == "No answer within 3 s while looking up the host no-such-register.invalid")
            << text;
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(TNetLine::kConnectLimitMs + 2000));
}

TEST(NetLine, AServerThatTakesNoConnectionTimesOutAfterTheLimit)
{
    // A listener that never accepts and whose queue is full drops further
    // connection requests, as a host that does not answer does.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A backlog of 0 with nothing accepting lets the four non-blocking connects below fill the
    // queue, after which the kernel drops further requests without refusing them.
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    const uint16_t port = ntohs(a.sin_port);
    TNetLine line;
    const auto start = Clock::now();
    try {
        line.Open({TNetScheme::Raw, "127.0.0.1", port}, LinkTimeouts());
        ADD_FAILURE() << "connected to a full queue";
    } catch (const ENetLine& e) {
        // Neither a connection nor a refusal comes, so Open waits out its connect limit and names
        // the address and the limit.
        EXPECT_EQ(std::string(e.what()), "No answer from 127.0.0.1 port " + std::to_string(port) + " within 3 s");
    }
    // Closing the fillers and the listener after the check keeps the queue full for the whole
    // wait.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(TNetLine::kConnectLimitMs));
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST(NetLine, TheLinkOverTheSimulatorsTcpPortAndACutReply)
{
    ecrsim::TEcrSim sim;
    // Port 0 lets the simulator choose a free port; DevicePath then gives the address OpenDevice
    // takes, as a device path would be given for a serial line.
    sim.ServeTcp("127.0.0.1", 0);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TLintelComm link;
    ASSERT_TRUE(link.OpenDevice(sim.DevicePath(), 2)) << link.LastError();
    EXPECT_TRUE(link.Unlock()) << link.LastError();
    std::string data;
    EXPECT_TRUE(link.ExecText("ping", {"111"}, data, 512, nullptr, nullptr)) << link.LastError();
    // After ClosePort the link is not open, so the second part starts with a fresh link.
    link.ClosePort();
    EXPECT_FALSE(link.IsOpen());

    // A reply cut in half by a connection that ends: the link fails at once
    // with the reason, rather than after its reply limit on a silent line.
    TScriptedServer cutter([](int fd) {
        // The script waits for the end of the first packet, sends a reply header and three bytes
        // of data, and returns, after which the server thread closes the socket.
        ReadUntil(fd, "CCC2");
        Send(fd, "\x1B\x1B" "1S0010abc");
    });
    const std::string address = "tcp://127.0.0.1:" + std::to_string(cutter.Port());
    TLintelComm fresh; // frame 1 again, whose packet ends in CCC2
    ASSERT_TRUE(fresh.OpenDevice(address, 2)) << fresh.LastError();
    const auto start = Clock::now();
    data.clear();
    EXPECT_FALSE(fresh.ExecText("ping", {"111"}, data, 512, nullptr, nullptr));
    // Failing before ReplyTimeout shows the closed connection is detected rather than waited out
    // on a silent line.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(fresh.ReplyTimeout()));
    EXPECT_EQ(data, "");
    // The bytes that came are the link's first (a packet cut short), then
    // the repeat finds the connection gone.
    EXPECT_EQ(fresh.LastError(), "Invalid responce from device. Timeout! (Read DATA [3/16]) [R]\r\n"
                                 "Unexpected system error! [sdta]The connection was closed by the other end (127.0.0.1 port "
                                     + std::to_string(cutter.Port()) + ")\r\n"
                                 "Communication error. [CMD:ping]Send command Fail");
}

TEST(NetLine, OpeningAnAddressThatFailsIsErrorTwoNamingIt)
{
    TLintelComm link;
    // An address without a port fails before any connection is tried; LastError joins the open
    // failure naming the address in brackets with ParseNetworkAddress's own message.
    EXPECT_FALSE(link.OpenDevice("tcp://127.0.0.1", 2));
    EXPECT_EQ(link.LastError(), "Fail opening com port:  [tcp://127.0.0.1]\r\nThe address has no port number: tcp://127.0.0.1");
    EXPECT_FALSE(link.IsOpen());
}
