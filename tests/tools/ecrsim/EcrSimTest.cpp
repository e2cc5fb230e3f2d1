// The simulator seen from the line: a bare client of its own speaks to it
// over the real pty, byte by byte, without any of the tool's link code.

#include "ecrsim/EcrSim.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace ecrsim;

namespace {

const std::string kEsc2 = "\x1b\x1b";

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct TPkt {
    int Frame = -1;
    char Type = 0;
    std::string Data;
    bool CrcOk = false;
};

// The tool's side reduced to what the tests need.
class TClient {
public:
    explicit TClient(const std::string& path, bool clearExclusive = true) : clearExclusive_(clearExclusive)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd_ >= 0) {
            ::ioctl(fd_, TIOCEXCL);
            termios t{};
            ::tcgetattr(fd_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~TClient()
    {
        if (fd_ >= 0) {
            if (clearExclusive_)
                ::ioctl(fd_, TIOCNXCL);
            ::close(fd_);
        }
    }
    bool Ok() const { return fd_ >= 0; }

    void Send(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // Exactly n bytes, or what came of them in timeoutMs.
    std::string ReadExactly(size_t n, int timeoutMs = 5000)
    {
        int64_t end = NowMs() + timeoutMs;
        std::string out;
        int c;
        while (out.size() < n && (c = Byte(end)) >= 0)
            out += char(c);
        return out;
    }

    // What comes in one go: up to firstMs for its first byte, then whatever
    // follows within quietMs.
    std::string ReadReply(int quietMs, int firstMs)
    {
        std::string out;
        char buf[4096];
        while (true) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, out.empty() ? firstMs : quietMs) <= 0)
                return out;
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                return out;
            out.append(buf, size_t(n));
        }
    }

    // One packet, read the way the tool reads: ESC, bytes below 0x20 skipped,
    // header, data, CRC in either case.
    std::optional<TPkt> ReadPacket(int timeoutMs = 2000)
    {
        int64_t end = NowMs() + timeoutMs;
        int c;
        do {
            c = Byte(end);
            if (c < 0)
                return std::nullopt;
        } while (c != 0x1b);
        do {
            c = Byte(end);
            if (c < 0)
                return std::nullopt;
        } while (c < 0x20);
        std::string hdr(1, char(c));
        for (int i = 0; i < 5; ++i) {
            if ((c = Byte(end)) < 0)
                return std::nullopt;
            hdr += char(c);
        }
        TPkt p;
        p.Frame = int(std::stoul(hdr.substr(0, 1), nullptr, 16));
        p.Type = hdr[1];
        size_t len = std::stoul(hdr.substr(2, 4), nullptr, 16);
        for (size_t i = 0; i < len; ++i) {
            if ((c = Byte(end)) < 0)
                return std::nullopt;
            p.Data += char(c);
        }
        std::string crc;
        for (int i = 0; i < 4; ++i) {
            if ((c = Byte(end)) < 0)
                return std::nullopt;
            crc += char(c);
        }
        p.CrcOk = std::stoul(crc, nullptr, 16) == Crc16(hdr + p.Data);
        return p;
    }

    TPkt Exchange(int frame, char type, const std::string& data)
    {
        Send(EncodePacket(frame, type, data));
        auto p = ReadPacket();
        return p ? *p : TPkt{};
    }

    // A whole command as the tool runs it: S or R + P/Q chunks of 512, then O
    // until S or Q. Returns the reply data, or "<L:text>" on a refusal.
    std::string Transact(const std::string& line, const std::string& data = "")
    {
        TPkt r = Exchange(NextSeq(), data.empty() ? 'S' : 'R', line);
        if (r.Type == 'L')
            return "<L:" + r.Data + ">";
        if (!data.empty()) {
            for (size_t pos = 0; pos < data.size(); pos += 512) {
                bool last = pos + 512 >= data.size();
                r = Exchange(NextSeq(), last ? 'Q' : 'P', data.substr(pos, 512));
                if (r.Type == 'L')
                    return "<L:" + r.Data + ">";
            }
        }
        std::string out = r.Data;
        while (r.Type != 'S' && r.Type != 'Q') {
            r = Exchange(NextSeq(), 'O', "");
            if (r.Type == 0)
                return "<no reply>";
            out += r.Data;
        }
        return out;
    }

    int Exclusive() const
    {
        int excl = -1;
        ::ioctl(fd_, TIOCGEXCL, &excl);
        return excl;
    }

    int NextSeq()
    {
        seq_ = seq_ % 15 + 1;
        return seq_;
    }

private:
    int Byte(int64_t end)
    {
        int left = int(end - NowMs());
        if (left < 0)
            return -1;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            return -1;
        unsigned char b;
        return ::read(fd_, &b, 1) == 1 ? b : -1;
    }

    int fd_ = -1;
    int seq_ = 0;
    bool clearExclusive_ = true;
};

// Polls what the simulator offers no wait for, until it holds or 5 s have
// passed.
bool Eventually(const std::function<bool()>& holds)
{
    for (int64_t end = NowMs() + 5000; !holds();) {
        if (NowMs() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class EcrSimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.Start()) << sim.Error(); }

    // Sends bytes and reads what the simulator writes first in answer: its
    // log of what it wrote says how much (an unpaced reply goes out in one
    // write), so a damaged reply needs no quiet time to end it.
    std::string Ask(TClient& c, const std::string& bytes)
    {
        const size_t before = sim.RawSent().size();
        c.Send(bytes);
        if (!Eventually([&] { return sim.RawSent().size() > before; }))
            return "<nothing written>";
        return c.ReadExactly(sim.RawSent().size() - before);
    }

    // Counts in runs the command lines starting with word that reach the
    // interpreter; reply, when given, answers every command.
    void CountRuns(const std::string& word, std::optional<TCommandReply> reply = std::nullopt)
    {
        sim.SetCommandHandler([this, word, reply](const std::string& line, const std::string&) {
            if (line.rfind(word, 0) == 0)
                ++runs;
            return reply;
        });
    }

    std::atomic<int> runs{0}; // before the simulator, whose thread counts into it
    TEcrSim sim;
};

} // namespace

TEST(EcrSimPacket, ChecksumAndLayout)
{
    EXPECT_EQ(Crc16("123456789"), 0xFEE8);
    EXPECT_EQ(EncodePacket(1, 'S', "ping 111"), kEsc2 + "1S0008ping 111CCC2");
    EXPECT_EQ(EncodePacket(2, 'O', ""), kEsc2 + "2O00008FF1");
    auto parts = SplitReply(std::string(1025, 'x'), 512);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(std::string() + parts[0].Type + parts[1].Type + parts[2].Type, "PPQ");
    EXPECT_EQ(parts[2].Data.size(), 1u);
    EXPECT_EQ(SplitReply("", 512).front().Type, 'S');
}

TEST_F(EcrSimTest, UnlockAnswers)
{
    const std::string unlock = "\r\nkteviz7u\r\n";
    const std::string ping = EncodePacket(1, 'S', "ping 111");
    for (std::string answer : {"UNLOCKED\r\n", "error", "", "HELLO"}) {
        sim.SetUnlockAnswer(answer);
        TClient c(sim.DevicePath());
        ASSERT_TRUE(c.Ok());
        // Without an answer the ping's reply is the first thing written.
        if (answer.empty())
            EXPECT_EQ(Ask(c, unlock + ping), EncodePacket(1, 'S', ""));
        else
            EXPECT_EQ(Ask(c, unlock), answer);
    }
    EXPECT_EQ(sim.UnlockCount(), 4);
}

TEST_F(EcrSimTest, PingPacketBytesAndLog)
{
    TClient c(sim.DevicePath());
    EXPECT_EQ(Ask(c, EncodePacket(1, 'S', "ping 111")), EncodePacket(1, 'S', ""));
    auto log = sim.ReceivedPackets();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Frame, '1');
    EXPECT_EQ(log[0].Type, 'S');
    EXPECT_EQ(log[0].Data, "ping 111");
    EXPECT_EQ(sim.RawReceived(), kEsc2 + "1S0008ping 111CCC2");
}

TEST_F(EcrSimTest, ReceiverAcceptsWhatTheLinkAllows)
{
    TClient c(sim.DevicePath());
    // Lower-case CRC, extra ESC and control bytes before FRAME, noise before.
    std::string pkt = EncodePacket(1, 'S', "ping 222");
    std::string lower = pkt;
    for (size_t i = lower.size() - 4; i < lower.size(); ++i)
        lower[i] = char(std::tolower(lower[i]));
    c.Send("noise" + std::string("\x1b\x1b\x1b\x01\r\n") + lower.substr(2));
    auto r = c.ReadPacket();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Frame, 1);
    EXPECT_EQ(r->Type, 'S');
    // A damaged packet is asked for again.
    std::string bad = EncodePacket(2, 'S', "ping 111");
    bad.back() = bad.back() == '0' ? '1' : '0';
    c.Send(bad);
    r = c.ReadPacket();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Type, 'N');
    EXPECT_FALSE(sim.ReceivedPackets().back().CrcOk);
}

TEST_F(EcrSimTest, NoiseOnTheLineIsSurvived)
{
    TClient c(sim.DevicePath());
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 65536; ++i) {
        x = x * 1103515245 + 12345;
        noise += char(x >> 24);
    }
    // Headers that promise more than ever comes, and a bare ESC at the end.
    noise += kEsc2 + "1SFFFF" + "\x1b";
    const std::string ping = EncodePacket(1, 'S', "ping 111");
    c.Send(noise);
    c.Send(ping);
    // The ping waits behind the header that promised more until that is given
    // up; the packets the noise happened to hold are answered before it.
    auto r = c.ReadPacket(5000);
    while (r && r->Type == 'N')
        r = c.ReadPacket(5000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Type, 'S');
    EXPECT_EQ(r->Frame, 1);
    EXPECT_TRUE(r->CrcOk);
    EXPECT_EQ(sim.RawReceived().size(), noise.size() + ping.size());
    ASSERT_FALSE(sim.ReceivedPackets().empty());
    EXPECT_EQ(sim.ReceivedPackets().back().Data, "ping 111");
}

TEST_F(EcrSimTest, InfoWithData)
{
    TClient c(sim.DevicePath());
    // As the tool sends it when the ping reply left lines behind.
    sim.SetInfo("MOD", "X1");
    EXPECT_EQ(c.Transact("info MOD", "OK\r\n"), "MOD=X1\r\n");
    auto log = sim.ReceivedPackets();
    EXPECT_EQ(log[log.size() - 2].Type, 'R');
    EXPECT_EQ(log.back().Type, 'Q');
}

TEST_F(EcrSimTest, MultiPacketRequestAndReply)
{
    TClient c(sim.DevicePath());
    std::string content;
    for (int i = 0; i < 1100; ++i)
        content += char('A' + i % 26);
    content[7] = '\x1b'; // no escaping on the line
    content[8] = '\0';
    EXPECT_EQ(c.Transact("put /sd0/db0/5", content), "");
    EXPECT_EQ(sim.GetFile("/sd0/db0/5"), content);
    std::string types;
    for (const auto& p : sim.ReceivedPackets())
        types += p.Type;
    EXPECT_EQ(types, "RPPQ");

    sim.ClearLogs();
    EXPECT_EQ(c.Transact("cat /sd0/db0/5"), content);
    std::string sent;
    for (const auto& p : sim.SentPackets())
        sent += p.Type;
    EXPECT_EQ(sent, "PPQ");
    for (const auto& p : sim.SentPackets())
        EXPECT_LE(p.Data.size(), 512u);
}

TEST_F(EcrSimTest, ScriptedRepliesOfEveryType)
{
    sim.SetCommandReply("exec", TCommandReply{{{'P', "a"}, {'O', ""}, {'R', "b"}, {'Q', "c"}}, false});
    sim.SetCommandHandler([](const std::string& line, const std::string& data) -> std::optional<TCommandReply> {
        if (line == "echo")
            return TCommandReply{{{'S', "got:" + data}}, false};
        return std::nullopt;
    });
    TClient c(sim.DevicePath());
    EXPECT_EQ(c.Transact("exec"), "abc");
    EXPECT_EQ(c.Transact("echo", "xyz"), "got:xyz");
    EXPECT_EQ(c.Transact("ping 111"), ""); // the handler let it through
    EXPECT_EQ(c.Transact("frobnicate 1"), "<L:Unknown command: frobnicate>");
}

TEST_F(EcrSimTest, ReplacingFaultsDoNotRunTheCommand)
{
    CountRuns("put");
    sim.QueueFault({TFaultKind::Retry, 2});
    sim.QueueFault({TFaultKind::Busy, 1, -1, "45% Writing"});
    sim.QueueFault({TFaultKind::Refuse, 1, -1, "No paper"});
    TClient c(sim.DevicePath());
    const std::string put = EncodePacket(1, 'S', "put /fd0/4/alte/9");
    std::string replies;
    for (int i = 0; i < 5; ++i) {
        c.Send(put);
        auto r = c.ReadPacket();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Frame, 1);
        replies += r->Type;
        if (r->Type == 'M') {
            EXPECT_EQ(r->Data, "45% Writing");
        }
        if (r->Type == 'L') {
            EXPECT_EQ(r->Data, "No paper");
        }
    }
    EXPECT_EQ(replies, "NNMLS");
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sim.PendingFaults(), 0u);
}

// A register gone silent hears the line but answers nothing, the unlock
// text included, and runs no command; cleared, it answers the next packet
// and nothing of what came before.
TEST_F(EcrSimTest, GoneSilentAnswersNothingUntilCleared)
{
    CountRuns("ping");
    sim.GoSilent(1);
    TClient c(sim.DevicePath());
    EXPECT_EQ(Ask(c, EncodePacket(1, 'S', "ping 111")), EncodePacket(1, 'S', ""));
    c.Send(EncodePacket(2, 'S', "ping 222"));
    c.Send("\r\nkteviz7u\r\n");
    ASSERT_TRUE(sim.WaitForPackets(2, 5000));
    ASSERT_TRUE(Eventually([&] { return sim.UnlockCount() == 1; }));
    sim.ClearFaults();
    EXPECT_EQ(Ask(c, EncodePacket(1, 'S', "ping 333")), EncodePacket(1, 'S', ""));
    EXPECT_EQ(sim.RawSent(), EncodePacket(1, 'S', "") + EncodePacket(1, 'S', ""));
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(EcrSimTest, DamagingFaultsAnswerTheRepeatWithoutRunningAgain)
{
    CountRuns("put");
    TClient c(sim.DevicePath());
    const std::string put = EncodePacket(1, 'S', "put /fd0/4/alte/9");

    sim.QueueFault({TFaultKind::WrongFrame});
    c.Send(put);
    auto r = c.ReadPacket();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Frame, 2);

    sim.QueueFault({TFaultKind::BadChecksum});
    c.Send(put);
    r = c.ReadPacket();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->CrcOk);

    sim.QueueFault({TFaultKind::Truncate, 1, 5});
    EXPECT_EQ(Ask(c, put), EncodePacket(1, 'S', "").substr(0, 5));

    // A reply would be in the sent log by the time the packet is in the
    // received one.
    sim.QueueFault({TFaultKind::Silence});
    const size_t sent = sim.SentPackets().size();
    const size_t received = sim.ReceivedPackets().size();
    c.Send(put);
    ASSERT_TRUE(sim.WaitForPackets(received + 1, 5000));
    EXPECT_EQ(sim.SentPackets().size(), sent);

    c.Send(put);
    r = c.ReadPacket();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->CrcOk);
    EXPECT_EQ(r->Frame, 1);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(sim.ReceivedPackets().back().Repeat);
}

TEST_F(EcrSimTest, CutRepliesStopAtVaryingPointsInsideThePacket)
{
    CountRuns("cat", TCommandReply{{{'S', "0123456789"}}});
    TClient c(sim.DevicePath());
    const std::string cat = EncodePacket(1, 'S', "cat x");
    const std::string whole = EncodePacket(1, 'S', "0123456789");
    std::set<size_t> lengths;
    for (int i = 0; i < 12; ++i) {
        sim.QueueFault({TFaultKind::Cut});
        const std::string got = Ask(c, cat);
        // SYNC and at least one more byte, never the whole packet.
        EXPECT_GE(got.size(), 3u);
        EXPECT_LT(got.size(), whole.size());
        EXPECT_EQ(got, whole.substr(0, got.size()));
        lengths.insert(got.size());
    }
    EXPECT_GT(lengths.size(), 3u);
    EXPECT_EQ(Ask(c, cat), whole);
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(EcrSimTest, PrefixFaultsKeepThePacketReadable)
{
    TClient c(sim.DevicePath());
    sim.QueueFault({TFaultKind::Garbage});
    sim.QueueFault({TFaultKind::ExtraEsc, 3});
    sim.QueueFault({TFaultKind::ControlBytes});
    sim.QueueFault({TFaultKind::LowerCaseChecksum});
    for (int i = 0; i < 4; ++i) {
        std::string raw = Ask(c, EncodePacket(i + 1, 'S', "ping 111"));
        const std::string clean = EncodePacket(i + 1, 'S', "");
        EXPECT_NE(raw, clean) << i;
        // What the tool's receiver makes of it: the same packet.
        size_t start = raw.find('\x1b');
        ASSERT_NE(start, std::string::npos);
        std::string rest = raw.substr(start);
        size_t h = rest.find_first_not_of(std::string("\x1b\x01\x02\r\n", 5));
        EXPECT_EQ(rest.substr(h, 6), clean.substr(2, 6)) << i;
        EXPECT_EQ(Upper(rest.substr(h + 6)), clean.substr(8)) << i;
    }
}

TEST_F(EcrSimTest, RandomFaultsFollowTheSeed)
{
    auto run = [&](uint32_t seed) {
        sim.ClearLogs();
        sim.SetRandomFaults(0.5, seed);
        TClient c(sim.DevicePath());
        for (int i = 1; i <= 12; ++i)
            Ask(c, EncodePacket(i, 'S', "ping 111"));
        std::string faults;
        for (const auto& s : sim.SentPackets())
            faults += s.Fault + ";";
        return faults;
    };
    std::string a = run(7);
    EXPECT_EQ(a, run(7));
    EXPECT_NE(a, std::string(12, ';'));
}

TEST_F(EcrSimTest, SurvivesReopenAndStartsEachConnectionAfresh)
{
    std::string big(1500, 'z');
    sim.PutFile("/sd0/db0/1", big);
    for (int round = 0; round < 4; ++round) {
        TClient c(sim.DevicePath());
        ASSERT_TRUE(c.Ok()) << round;
        EXPECT_EQ(Ask(c, "\r\nkteviz7u\r\n"), "UNLOCKED\r\n");
        // Leave a multi-part reply half read: the next connection must not
        // get its rest.
        EXPECT_EQ(c.Exchange(1, 'S', "cat /sd0/db0/1").Type, 'P');
        TPkt r = c.Exchange(2, 'O', "");
        EXPECT_EQ(r.Type, 'P') << round;
    }
    TClient c(sim.DevicePath());
    c.Send(EncodePacket(1, 'O', ""));
    auto r = c.ReadPacket();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Type, 'S');
    EXPECT_EQ(r->Data, "");
    EXPECT_GE(sim.ConnectionCount(), 4);
    EXPECT_TRUE(sim.SequenceProblems().empty());
}

TEST_F(EcrSimTest, ExclusiveFlagLeftBehindIsCleared)
{
    {
        TClient crashed(sim.DevicePath(), false);
        ASSERT_EQ(crashed.Exclusive(), 1);
        EXPECT_EQ(crashed.Transact("ping 111"), "");
    }
    // The close is seen on the simulator's thread.
    ASSERT_TRUE(Eventually([&] { return sim.ConnectionCount() >= 1; }));
    // Root opens an exclusive tty anyway; the flag itself tells.
    int fd = ::open(sim.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    int excl = -1;
    ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    ::close(fd);
    TClient next(sim.DevicePath());
    ASSERT_TRUE(next.Ok());
    EXPECT_EQ(next.Transact("ping 111"), "");
}

TEST_F(EcrSimTest, SequenceProblemsAreLogged)
{
    TClient c(sim.DevicePath());
    c.Exchange(1, 'S', "ping 111");
    c.Exchange(1, 'S', "ping 111"); // a repeat, not a problem
    c.Exchange(3, 'S', "ping 111");
    EXPECT_EQ(sim.SequenceProblems(), (std::vector<std::string>{"expected 2, got 3"}));
}

TEST_F(EcrSimTest, PacingAndCommandDelay)
{
    sim.SetBaudRate(9600);
    sim.PutFile("/fd0/4/alte/1", std::string(200, 'q'));
    TClient c(sim.DevicePath());
    // About 232 bytes both ways at 960 bytes/s: at least 240 ms.
    int64_t t0 = NowMs();
    EXPECT_EQ(c.Transact("cat /fd0/4/alte/1"), std::string(200, 'q'));
    int64_t took = NowMs() - t0;
    EXPECT_GE(took, 220);
    EXPECT_LE(took, 3000);

    sim.SetBaudRate(0);
    sim.SetCommandDelay(300);
    t0 = NowMs();
    EXPECT_EQ(c.Transact("ping 111"), "");
    took = NowMs() - t0;
    EXPECT_GE(took, 280);
    EXPECT_LE(took, 3000);
}

// Byte pacing hands each byte to the line on its own, at 1200 bit/s one
// every 8.3 ms: a reader waiting on the line wakes for nearly every one of
// them, where slices hand over a 60-byte reply in one piece. (Ten pieces
// leave the reader 50 ms per wake on a busy machine.)
TEST_F(EcrSimTest, BytePacingHandsOverTheBytesOneByOne)
{
    sim.SetBaudRate(1200);
    sim.PutFile("/fd0/4/alte/1", std::string(48, 'q'));
    const std::string reply = EncodePacket(1, 'S', std::string(48, 'q'));
    for (TPacing pacing : {TPacing::Bytes, TPacing::Slices}) {
        sim.SetPacing(pacing);
        TClient c(sim.DevicePath());
        c.Send(EncodePacket(1, 'S', "cat /fd0/4/alte/1"));
        std::string got;
        int pieces = 0;
        while (got.size() < reply.size()) {
            const std::string piece = c.ReadReply(0, 3000);
            if (piece.empty())
                break;
            got += piece;
            ++pieces;
        }
        EXPECT_EQ(got, reply);
        if (pacing == TPacing::Bytes)
            EXPECT_GE(pieces, 10);
        else
            EXPECT_LE(pieces, 2);
    }
}

TEST_F(EcrSimTest, RefusedPings)
{
    sim.SetRefusal("ping 111", TRefusal::Reject);
    sim.SetRefusal("ping 222", TRefusal::Silent);
    TClient c(sim.DevicePath());
    EXPECT_EQ(c.Transact("ping 111"), "<L:Refused>");
    // Nothing for the silent one: the next command's reply comes first.
    EXPECT_EQ(Ask(c, EncodePacket(2, 'S', "ping 222") + EncodePacket(3, 'S', "ping 333")), EncodePacket(3, 'S', ""));
}

TEST_F(EcrSimTest, LinkAndStateFolder)
{
    TempDir tmp;
    ASSERT_TRUE(sim.LinkAs(tmp.File("dosdevices/com7")));
    {
        TClient c(tmp.File("dosdevices/com7"));
        ASSERT_TRUE(c.Ok());
        EXPECT_EQ(c.Transact("ping 111"), "");
    }
    sim.FillSample(3);
    sim.PutFile("/fd0/4/oper/9", "x");
    std::string error;
    ASSERT_TRUE(sim.SaveState(tmp.File("state"), error)) << error;
    EXPECT_EQ(tmp.Read("state/sd0/db0/2"), *sim.GetFile("/sd0/db0/2"));
    sim.DeleteFile("/fd0/4/oper/9");
    ASSERT_TRUE(sim.SaveState(tmp.File("state"), error)) << error;
    EXPECT_EQ(::access(tmp.File("state/fd0/4/oper/9").c_str(), F_OK), -1);

    // A link to a real port is the user's: kept and refused.
    ASSERT_EQ(::symlink("/dev/ttyS4", tmp.File("dosdevices/com5").c_str()), 0);
    EXPECT_FALSE(sim.LinkAs(tmp.File("dosdevices/com5")));
    EXPECT_NE(sim.Error().find("/dev/ttyS4"), std::string::npos);
    char target[64] = {};
    EXPECT_GT(::readlink(tmp.File("dosdevices/com5").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/ttyS4");

    TEcrSim other;
    ASSERT_TRUE(other.LoadState(tmp.File("state"), error)) << error;
    EXPECT_EQ(other.AllFiles(), sim.AllFiles());
    sim.UnlinkAll();
    EXPECT_EQ(::access(tmp.File("dosdevices/com7").c_str(), F_OK), -1);
}

// The program: link, sample data, pacing off, state saved on SIGINT.
TEST(EcrSimProgram, ServesUntilSignalledAndSavesItsState)
{
    TempDir tmp;
    const std::string link = tmp.File("dev/com2");
    const std::string state = tmp.File("state");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(ECRSIM_PATH, "ecrsim", "--link", link.c_str(), "--plus", "60", "--page-size", "25", "--baud", "0",
                "--state", state.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string banner;
    char ch;
    while (banner.find('\n') == std::string::npos && ::read(out[0], &ch, 1) == 1)
        banner += ch;
    EXPECT_NE(banner.find(link), std::string::npos) << banner;
    {
        TClient c(link);
        ASSERT_TRUE(c.Ok());
        EXPECT_EQ(c.Transact("cd /sd0/db0/26"), "");
        std::string page = c.Transact("ls");
        EXPECT_EQ(page.substr(0, 3), "26\t");
        EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 25);
        EXPECT_EQ(c.Transact("put /fd0/4/alte/9", "alte,9,New\r\n"), "");
    }
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(out[0]);
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
    EXPECT_EQ(tmp.Read("state/fd0/4/alte/9"), "alte,9,New\r\n");
    EXPECT_EQ(tmp.Read("state/sd0/db0/60").substr(0, 7), "plu,60,");
}
