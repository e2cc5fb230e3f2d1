// ecrtool find against simulators behind comN links, a port this process
// holds and a pty nothing answers on, in a made-up /dev of its own.

#include "ToolRun.h"

#include "core/link/MyCPort.h"
#include "support/TempDir.h"

#include "EcrSim.h"

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Each test gets a fake dev folder and a dosdevices folder under a temporary directory.
// SetComPortFolder makes comN names resolve through links there; TearDown restores it and closes
// the silent pty's master.
class EcrToolFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.File("dev"));
        std::filesystem::create_directories(dir.File("dosdevices"));
        SetComPortFolder(dir.File("dosdevices/"));
    }
    void TearDown() override
    {
        SetComPortFolder("");
        if (silent_ >= 0)
            ::close(silent_);
    }

    // The serial number set through FDIN is what find prints as SerialNumber for this simulator.
    ecrsim::TEcrSim& Register(const std::string& serial)
    {
        sims.push_back(std::make_unique<ecrsim::TEcrSim>());
        ecrsim::TEcrSim& sim = *sims.back();
        EXPECT_TRUE(sim.Start()) << sim.Error();
        sim.SetInfo("FDIN", serial);
        return sim;
    }
    std::string Link(int port) const { return dir.File("dosdevices/com" + std::to_string(port)); }
    // A pty whose far side never answers.
    std::string SilentPty()
    {
        // Keeping the master open in silent_ keeps the slave path usable, and since nothing reads
        // or writes the master, no reply ever comes.
        silent_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(silent_, 0);
        EXPECT_EQ(::grantpt(silent_), 0);
        EXPECT_EQ(::unlockpt(silent_), 0);
        return ::ptsname(silent_);
    }

    // Runs find in-process so SerialDeviceFolder can point at the test's dev folder; the terminal
    // flag decides whether progress is drawn on stderr.
    ToolRun Find(const TToolArgs& options = {}, bool terminal = false)
    {
        TToolArgs args = options;
        args.push_back("find");
        std::istringstream in;
        std::ostringstream out, err;
        TToolContext context(in, out, err, false, terminal);
        context.SerialDeviceFolder = dir.File("dev/");
        const int status = RunEcrTool(context, args);
        return {status, out.str(), err.str()};
    }

    // The tail of an info record without its opening brace, because find puts path, port and busy
    // before these fields in the same object.
    static std::string Info(const std::string& serial)
    {
        return R"("Model":"SIM-ECR","Version":"1.00.0","SerialNumber":")" + serial +
               R"(","FiscalMemoryNumber":"FM00005678","DeviceType":"1"})";
    }

    TempDir dir;
    std::vector<std::unique_ptr<ecrsim::TEcrSim>> sims;
    int silent_ = -1;
};

// The links are resolved, so the expected paths are canonical device paths.
std::string Real(const std::string& path) { return std::filesystem::canonical(path).string(); }

} // namespace

TEST_F(EcrToolFind, ListsEachRegisterAndEachHeldPortAsAJsonLine)
{
    ecrsim::TEcrSim& a = Register("A1");
    ecrsim::TEcrSim& b = Register("B2");
    ecrsim::TEcrSim& held = Register("H3");
    ASSERT_TRUE(b.LinkAs(Link(2)));
    ASSERT_TRUE(a.LinkAs(Link(5)));
    ASSERT_TRUE(held.LinkAs(Link(7)));
    const std::string silent = SilentPty();
    // com3 points at the silent pty; with no answer it gets no output line.
    ASSERT_EQ(::symlink(silent.c_str(), Link(3).c_str()), 0);
    // Off the usual names: reached through --device only.
    ecrsim::TEcrSim& other = Register("D4");
    // Opening the port here makes it busy for the tool, which lists it with busy true and no info.
    TComPort holder;
    holder.SetPort(held.DevicePath());
    holder.Open();

    // The place given with --device comes after the comN ports, with port null.
    const ToolRun run = Find({"--device", other.DevicePath()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, R"({"path":")" + Real(b.DevicePath()) + R"(","port":2,"busy":false,)" + Info("B2") + "\n" +
                           R"({"path":")" + Real(a.DevicePath()) + R"(","port":5,"busy":false,)" + Info("A1") + "\n" +
                           R"({"path":")" + Real(held.DevicePath()) + R"(","port":7,"busy":true})" + "\n" +
                           R"({"path":")" + Real(other.DevicePath()) + R"(","port":null,"busy":false,)" + Info("D4") +
                           "\n");
    EXPECT_TRUE(held.ReceivedPackets().empty()) << "a held port is not opened";
}

TEST_F(EcrToolFind, NoRegisterIsAFailureThatCountsWhatWasProbed)
{
    ToolRun run = Find();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // With nothing to probe, find fails with status 1 and a count of zero.
    EXPECT_EQ(run.err, "ecrtool find: no register answered (0 places probed)\n");

    ecrsim::TEcrSim& held = Register("H3");
    ASSERT_TRUE(held.LinkAs(Link(1)));
    TComPort holder;
    holder.SetPort(held.DevicePath());
    holder.Open();
    const std::string silent = SilentPty();
    // ttyUSB0 in the test's dev folder is probed too: the held com1 and the silent pty make two
    // places, one busy. A busy port is printed but is not an answer, so the status stays 1.
    ASSERT_EQ(::symlink(silent.c_str(), dir.File("dev/ttyUSB0").c_str()), 0);
    run = Find();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, R"({"path":")" + Real(held.DevicePath()) + R"(","port":1,"busy":true})" "\n");
    EXPECT_EQ(run.err, "ecrtool find: no register answered (2 places probed, 1 busy)\n");
}

TEST_F(EcrToolFind, ProgressOnATerminalAndTheCommandLineChecked)
{
    ecrsim::TEcrSim& a = Register("A1");
    ASSERT_TRUE(a.LinkAs(Link(4)));
    const ToolRun run = Find({}, true);
    EXPECT_EQ(run.status, 0);
    // One register gives 0/1 and 1/1, each followed by a line clear, then a final clear.
    EXPECT_EQ(run.err, "\rProbing 0/1\x1b[K\rProbing 1/1\x1b[K\r\x1b[K");

    // find takes no arguments and refuses --trace, naming the command that traces a single port
    // instead.
    ExpectUsageErrors({
        {{"find", "now"}, "ecrtool find: takes no arguments\nTry 'ecrtool --help'.\n"},
        {{"--trace", dir.File("t.txt"), "find"},
         "ecrtool find: writes no trace; trace one port with 'ecrtool --port N --trace FILE info'\n"
         "Try 'ecrtool --help'.\n"},
    });
}
