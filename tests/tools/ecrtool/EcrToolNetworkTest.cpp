// ecrtool reaching the register over the network, through the serial device
// server a shop runs: the simulator on a pty with the real ser2net in front
// of it, in its default configuration, in raw TCP and in Telnet RFC 2217
// mode.

#include "ToolRun.h"

#include "core/backup/DeviceJson.h"
#include "core/base/CodePage.h"
#include "support/Ser2net.h"
#include "support/TempDir.h"

#include "EcrSim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TECR_PLU NamedPlu(uint32_t number, const char* utf8Name)
{
    TECR_PLU p;
    p.Number = number;
    p.Name = *Utf8ToCodePage(utf8Name);
    p.Barcode = "380000000" + std::to_string(number);
    p.Price = 1.25;
    p.Group = 2;
    p.SubGroup = 1;
    p.TaxGroup = 2;
    p.PayType = 1;
    p.Unit = "BUC";
    return p;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class EcrToolNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TSer2net::Program().empty())
            GTEST_SKIP() << "ser2net is not installed, so there is no device server to test through "
                            "(scripts/install-deps --test installs it: apt-get install ser2net)";
        ASSERT_TRUE(sim.Start()) << sim.Error();
        std::string error;
        ASSERT_TRUE(server.Start(sim.DevicePath(), dir.Path(), error)) << error;
    }

    TempDir dir;
    ecrsim::TEcrSim sim;
    TSer2net server; // stopped before the simulator goes
};

} // namespace

TEST_F(EcrToolNetwork, ReadsAndWritesPlusThroughRawTcpAndTelnet)
{
    // "я" is the byte 0xFF in the register's code page: Telnet's escape byte.
    const char* names[] = {"Ябълки я", "Мляко 1л", "Хляб"};
    for (const std::string& address : {server.RawAddress(), server.TelnetAddress()}) {
        SCOPED_TRACE(address);
        sim.ClearFiles();
        sim.ClearLogs();
        std::string input;
        for (uint32_t n = 1; n <= 3; ++n)
            input += PluToJson(NamedPlu(n, names[n - 1])) + "\n";
        const ToolRun write = RunTool({"--device", address, "plu-write", "-"}, input);
        ASSERT_EQ(write.status, 0) << write.err;
        EXPECT_TRUE(Contains(*sim.GetFile("/sd0/db0/1"), *Utf8ToCodePage("Ябълки я"))) << *sim.GetFile("/sd0/db0/1");

        const ToolRun read = RunTool({"--device", address, "plu-read"});
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, input);
        // Every connection's first bytes, the unlock text, reached the
        // register although ser2net opens the serial port only once the
        // client is there: one unlock for each of the four connections.
        EXPECT_EQ(sim.UnlockCount(), 4);
        EXPECT_TRUE(sim.SequenceProblems().empty());
        // Both connections of the configuration lead to the one pty, which
        // the other may open only once ser2net has let go of it.
        for (int i = 0; i < 1000 && sim.ConnectionCount() < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(sim.ConnectionCount(), 4) << "ser2net still holds the pty after 10 s";
    }
}

TEST_F(EcrToolNetwork, TheTraceTellsTheConnectionAndWhatTheServerConfirmed)
{
    const std::string trace = dir.File("line.txt");
    const ToolRun run = RunTool({"--device", server.TelnetAddress(), "--trace", trace, "info"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = dir.Read("line.txt");
    const std::string port = server.TelnetAddress().substr(server.TelnetAddress().rfind(':') + 1);
    EXPECT_TRUE(Contains(text, " NET connected to 127.0.0.1 port " + port + " (Telnet, RFC 2217) in ")) << text;
    EXPECT_TRUE(Contains(text, " NET the server confirmed 115200 bit/s, 8 data bits, no parity, 1 stop bit, "
                               "no flow control\n")) << text;
    EXPECT_TRUE(Contains(text, " TX  \\x0D\\x0Akteviz7u\\x0D\\x0A\n")) << text;
}

TEST_F(EcrToolNetwork, AServerStoppedAndStartedAgainIsReachedByTheNextOperation)
{
    const std::string address = server.RawAddress();
    const std::string port = address.substr(address.rfind(':') + 1);
    ASSERT_EQ(RunTool({"--device", address, "info"}).status, 0);

    server.Stop();
    const ToolRun refused = RunTool({"--device", address, "info"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(Contains(refused.err, "Fail opening com port:  [" + address + "]\r\n"
                                      "Connection refused by 127.0.0.1 port " + port + ": no server listens there\r\n"))
        << refused.err;

    std::string error;
    ASSERT_TRUE(server.Start(sim.DevicePath(), dir.Path(), error)) << error;
    const ToolRun again = RunTool({"--device", address, "info"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Contains(again.out, "\"Model\":\"SIM-ECR\"")) << again.out;
}

TEST_F(EcrToolNetwork, AConnectionCutInTheMiddleOfATransferFailsCleanly)
{
    // Paced as a real line, so the read is still running when the server dies.
    sim.SetBaudRate(115200);
    sim.FillSample(200);
    std::atomic<bool> cut {false};
    std::thread killer([&] {
        if (sim.WaitForPackets(40, 60000)) {
            server.Stop(SIGKILL);
            cut = true;
        }
    });
    const ToolRun run = RunTool({"--device", server.RawAddress(), "plu-read"});
    killer.join();
    ASSERT_TRUE(cut) << "the read never got going: " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "") << "no record of a read that failed";
    const std::string port = server.RawAddress().substr(server.RawAddress().rfind(':') + 1);
    EXPECT_TRUE(Contains(run.err, "(127.0.0.1 port " + port + ")")) << run.err;
    EXPECT_TRUE(Contains(run.err, "The connection was closed by the other end")
                || Contains(run.err, "The connection failed: Connection reset by peer")) << run.err;
}

TEST(EcrToolNetworkAddress, AMistypedAddressIsAUsageError)
{
    const std::string hint = "\nTry 'ecrtool --help'.\n";
    ExpectUsageErrors({
        {{"--device", "tcp://shop-ecr", "info"}, "ecrtool: --device: The address has no port number: tcp://shop-ecr" + hint},
        {{"--device=rfc2217://host:99999", "info"},
         "ecrtool: --device: The address's port number is not within 1 to 65535: rfc2217://host:99999" + hint},
    });
}
