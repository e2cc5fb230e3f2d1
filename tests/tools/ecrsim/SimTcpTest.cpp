// The simulator served over raw TCP (ecrsim --tcp), spoken to by bare
// sockets: one client at a time, a new client once the last has gone, and a
// restart that ends the connection, as a register switched off does.

#include "ecrsim/EcrSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The unlock request sent by Unlock; a register that takes the client answers with the line
// UNLOCKED.
const std::string kUnlock = "\r\nkteviz7u\r\n";

// A connection to 127.0.0.1:port; -1 when refused.
int Connect(uint16_t port)
{
    // SOCK_CLOEXEC keeps this socket out of any program started by exec, such as the ecrsim child
    // forked by a later test.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // A refused connect closes the socket it made, so callers only have to test for -1.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What comes within limitMs, up to the end of the connection ("" and
// ended = true when it ends without a byte).
std::string Receive(int fd, const std::string& until, bool& ended, int limitMs = 5000)
{
    std::string got;
    ended = false;
    // The loop ends on the first of three things: `until` seen in what has come, the deadline
    // passed, or the peer closed; with the default 5000 ms and 50 ms polls that is about 100
    // rounds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or error just goes round again, so the deadline is checked every 50 ms
        // even when the peer says nothing.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // recv gives 0 on an orderly close; what came before it is still returned, so ended with
        // "" means closed without a byte.
        if (n <= 0) {
            ended = true;
            break;
        }
        // A chunk may run past `until`; the extra bytes stay in the result.
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// Sends the request and reads up to the first CR LF of the answer.
std::string Unlock(int fd, bool& ended)
{
    ::send(fd, kUnlock.data(), kUnlock.size(), MSG_NOSIGNAL);
    return Receive(fd, "\r\n", ended);
}

uint16_t PortOf(const std::string& address) { return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))); }

} // namespace

TEST(SimTcp, OneClientAtATimeAndARestartEndsTheConnection)
{
    ecrsim::TEcrSim sim;
    // Port 0 lets the system pick a free port; DevicePath then reports the one chosen.
    sim.ServeTcp("127.0.0.1", 0);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string address = sim.DevicePath();
    ASSERT_EQ(address.rfind("tcp://127.0.0.1:", 0), 0u) << address;
    EXPECT_FALSE(sim.LinkAs("/tmp/never-made")) << "no device to link to";
    const uint16_t port = PortOf(address);

    bool ended = false;
    const int first = Connect(port);
    ASSERT_GE(first, 0);
    // Only the first and third clients are served, so UnlockCount is 2 below; closing the first is
    // what frees the line for the third.
    EXPECT_EQ(Unlock(first, ended), "UNLOCKED\r\n");

    // The line is taken: a second client is let go without a word.
    const int second = Connect(port);
    ASSERT_GE(second, 0);
    EXPECT_EQ(Unlock(second, ended), "");
    EXPECT_TRUE(ended);
    ::close(second);

    ::close(first);
    const int third = Connect(port);
    ASSERT_GE(third, 0);
    EXPECT_EQ(Unlock(third, ended), "UNLOCKED\r\n");
    EXPECT_EQ(sim.UnlockCount(), 2);

    sim.Stop();
    // The same simulator object is started again; the third client, still connected, must see its
    // connection end with no byte.
    ASSERT_TRUE(sim.Start()) << sim.Error();
    EXPECT_EQ(Receive(third, "\n", ended), "");
    EXPECT_TRUE(ended) << "the restarted register has lost the connection";
    ::close(third);
    EXPECT_EQ(sim.DevicePath(), address) << "the same port after a restart";
    const int fourth = Connect(port);
    EXPECT_EQ(Unlock(fourth, ended), "UNLOCKED\r\n");
    ::close(fourth);
}

// The child's standard output goes into the pipe, so the parent reads the address banner the
// program prints.
TEST(EcrSimProgram, ServesTcpAndTellsTheAddress)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(ECRSIM_PATH, "ecrsim", "--tcp", "127.0.0.1:0", "--baud", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string banner;
    char ch;
    // One byte at a time, so reading stops exactly at the banner's newline.
    while (banner.find('\n') == std::string::npos && ::read(out[0], &ch, 1) == 1)
        banner += ch;
    ASSERT_EQ(banner.rfind("ecrsim: serving tcp://127.0.0.1:", 0), 0u) << banner;
    // The banner's trailing newline is cut before the port is taken.
    const int fd = Connect(PortOf(banner.substr(0, banner.size() - 1)));
    bool ended = false;
    EXPECT_EQ(Unlock(fd, ended), "UNLOCKED\r\n");
    ::close(fd);
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(out[0]);
}

TEST(EcrSimProgram, TcpTakesNoDeviceLink)
{
    // 2>&1 puts the program's error message on the stream popen reads.
    const std::string command = std::string(ECRSIM_PATH) + " --tcp 127.0.0.1:0 --com 3 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = "";
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    EXPECT_STREQ(line, "ecrsim: --tcp serves no device to link: leave out --com and --link\n");
    // pclose gives the wait status, so WEXITSTATUS yields the exit code 1.
    EXPECT_EQ(WEXITSTATUS(::pclose(p)), 1);
}
