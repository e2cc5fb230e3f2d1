// Finding registers: several simulators on ptys behind comN links, a pty
// on which nothing answers, and a port this process holds, all probed at
// once; which devices are candidates at all.

#include "core/device/EcrFinder.h"
#include "core/link/MyCPort.h"
#include "support/TempDir.h"

#include "EcrSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A pty whose far side never reads or answers: a serial port with nothing
// on the cable.
class SilentPty {
public:
    // Opens the master side of a new pty and unlocks it, so the slave side gets a device path. If
    // any step fails, the path stays empty; callers check for that before using it.
    SilentPty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = ::ptsname(master_);
    }
    // The master stays open for the object's whole life, so the slave path stays a live pty while
    // a test probes it. Nothing ever reads the master, so whatever a probe writes gets no answer.
    ~SilentPty()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    const std::string& Path() const { return path_; }

private:
    // -1 means posix_openpt failed, and the destructor then has nothing to close.
    int master_ = -1;
    std::string path_;
};

// Follows every link to the final device path. Candidates and results carry paths in this resolved
// form, so expected values are built the same way. std::filesystem::canonical throws if the path
// does not exist.
std::string RealPath(const std::string& path)
{
    return std::filesystem::canonical(path).string();
}

class Finder : public ::testing::Test {
protected:
    // Each test gets its own dev and dosdevices folders. The comN links the finder reads are
    // placed in dosdevices, and the trailing slash is part of the folder text handed over.
    void SetUp() override
    {
        std::filesystem::create_directories(dir.File("dev"));
        std::filesystem::create_directories(dir.File("dosdevices"));
        SetComPortFolder(dir.File("dosdevices/"));
    }
    // The port-link folder is process-wide state set through a free function, so it is cleared
    // here; otherwise later tests would still look in this test's temporary folder.
    void TearDown() override { SetComPortFolder(""); }

    // A simulator as COM<port>, identified by its serial number.
    ecrsim::TEcrSim& Register(int port, const std::string& serial)
    {
        // Each simulator sits behind a unique_ptr, so the reference returned below stays valid
        // when later calls grow the vector.
        sims.push_back(std::make_unique<ecrsim::TEcrSim>());
        ecrsim::TEcrSim& sim = *sims.back();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(sim.Start()) << sim.Error();
        EXPECT_TRUE(sim.LinkAs(Link(port))) << sim.Error();
        sim.SetInfo("MOD", "SIM-" + std::to_string(port));
        sim.SetInfo("FDIN", serial);
        sim.SetInfo("FMIN", "FM" + serial);
        return sim;
    }
    // The path of the COM<port> link, written as "com" plus the number inside dosdevices.
    std::string Link(int port) const { return dir.File("dosdevices/com" + std::to_string(port)); }
    // A failed ASSERT here only leaves this helper; the calling test carries on.
    void LinkTo(const std::string& target, int port) const
    {
        ASSERT_EQ(::symlink(target.c_str(), Link(port).c_str()), 0) << Link(port);
    }

    TempDir dir;
    std::vector<std::unique_ptr<ecrsim::TEcrSim>> sims;
};

// Finds a result by its candidate's resolved path, or returns nullptr. The pointer points into the
// given vector and is only valid while that vector lives.
const TProbeResult* ResultFor(const std::vector<TProbeResult>& results, const std::string& path)
{
    for (const TProbeResult& r : results)
        if (r.Candidate.Path == path)
            return &r;
    return nullptr;
}

} // namespace

TEST_F(Finder, AllRegistersAnswerAtOnceTheSilentPortIsNotOneAndTheHeldPortIsBusy)
{
    // COM4 to COM8 each lead to a different device, while COM9 below leads to the same device as
    // COM4. That gives 5 candidates, not 6, and COM4 keeps the lower number.
    ecrsim::TEcrSim& first = Register(4, "SN4");
    Register(5, "SN5");
    // Answers only the second greeting, as a register still busy with the first may.
    ecrsim::TEcrSim& slow = Register(6, "SN6");
    // The slow register refuses the first greeting. It can only be reported as Found if the probe
    // greets it a second time.
    slow.SetRefusal("ping 111", ecrsim::TRefusal::Reject);
    ecrsim::TEcrSim& held = Register(8, "SN8");
    SilentPty silent;
    ASSERT_FALSE(silent.Path().empty());
    LinkTo(silent.Path(), 7);
    // A second number for the first register: one device, one probe.
    LinkTo(first.DevicePath(), 9);

    // This process opens COM8's device first, so the probe cannot open it and must report it as
    // Busy.
    TComPort holder;
    holder.SetPort(held.DevicePath());
    holder.Open();

    // With an empty address there is no network candidate, only the five distinct devices.
    const std::vector<TFindCandidate> candidates = FindCandidates("", dir.File("dev/"));
    ASSERT_EQ(candidates.size(), 5u);

    std::set<int> counts;
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    // The progress callback must run once per candidate. Each call gets a different done count
    // from 1 to 5 and a total of 5, whatever order the probes finish in.
    const std::vector<TProbeResult> results = FindRegisters(candidates, [&](const TProbeResult&, int done, int total) {
        ++calls;
        counts.insert(done);
        EXPECT_EQ(total, 5);
    });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The time is only printed, never checked.
    std::printf("[ finder ] 5 ports probed in %lld ms\n", static_cast<long long>(ms.count()));

    ASSERT_EQ(results.size(), candidates.size());
    // The results must come back in the order of the candidates, even though the probes run at
    // once.
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].Candidate, candidates[i]) << "results keep the order of the candidates";
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(counts, (std::set<int>{1, 2, 3, 4, 5}));

    const struct {
        int port;
        std::string device;
        TProbeState state;
        std::string serial;
    } expected[] = {
        {4, RealPath(first.DevicePath()), TProbeState::Found, "SN4"},
        {5, RealPath(sims[1]->DevicePath()), TProbeState::Found, "SN5"},
        {6, RealPath(slow.DevicePath()), TProbeState::Found, "SN6"},
        {7, RealPath(silent.Path()), TProbeState::NoRegister, ""},
        {8, RealPath(held.DevicePath()), TProbeState::Busy, ""},
    };
    for (const auto& e : expected) {
        const TProbeResult* r = ResultFor(results, e.device);
        ASSERT_TRUE(r) << e.device;
        EXPECT_EQ(r->Candidate.Port, e.port) << e.device;
        EXPECT_EQ(r->State, e.state) << "COM" << e.port << ": " << r->Error;
        EXPECT_EQ(r->Info.SerialNumber, e.serial) << "COM" << e.port;
        // Found and Busy ports are listed; a port where nothing answered is not.
        EXPECT_EQ(IsListed(*r), e.state != TProbeState::NoRegister) << "COM" << e.port;
        if (e.state == TProbeState::Found) {
            EXPECT_EQ(r->Info.Model, "SIM-" + std::to_string(e.port));
            EXPECT_EQ(r->Info.FiscalMemoryNumber, "FM" + e.serial);
            EXPECT_EQ(r->Info.Version, "1.00.0");
            EXPECT_EQ(r->Info.DeviceType, "1");
            EXPECT_EQ(r->Error, "");
        }
    }
    // The silent port's error text must contain the "[Unlock]" marker.
    EXPECT_NE(ResultFor(results, RealPath(silent.Path()))->Error.find("[Unlock]"), std::string::npos);

    // The held port was never opened a second time: its register saw nothing.
    EXPECT_TRUE(held.ReceivedPackets().empty());
    EXPECT_TRUE(holder.Connected());
    // Every probe closed its port: each register can be opened again.
    for (const auto& sim : sims) {
        if (sim.get() == &held)
            continue;
        TComPort again;
        again.SetPort(sim->DevicePath());
        EXPECT_NO_THROW(again.Open()) << sim->DevicePath();
    }
}

TEST_F(Finder, CandidatesAreTheUsableDevicesOnceEachThenTheNetworkAddress)
{
    SilentPty a;
    SilentPty b;
    ASSERT_FALSE(a.Path().empty());
    ASSERT_FALSE(b.Path().empty());
    // In the made-up /dev: a device node link, a plain file named like a
    // port (no serial device), a link leading nowhere.
    ASSERT_EQ(::symlink(b.Path().c_str(), dir.File("dev/ttyUSB0").c_str()), 0);
    // A plain file named like a serial port is not a candidate.
    dir.Write("dev/ttyS0", "");
    // A link to a missing target is left out, just like the dangling COM2 link below.
    ASSERT_EQ(::symlink("/nonexistent/ttyACM0", dir.File("dev/ttyACM0").c_str()), 0);
    // Device a is reached through both COM12 and COM3. It appears once, under the lower number, 3.
    LinkTo(a.Path(), 12);
    LinkTo(a.Path(), 3);
    // COM20 leads to b through the dev/ttyUSB0 link, so b is listed once, under port 20.
    LinkTo(dir.File("dev/ttyUSB0"), 20);
    LinkTo("/nonexistent/ttyUSB7", 2);

    // The network address comes last, with port 0, after the devices in their port order.
    const auto candidates = FindCandidates("tcp://shop-box:4001", dir.File("dev/"));
    EXPECT_EQ(candidates, (std::vector<TFindCandidate>{{RealPath(a.Path()), 3},
                                                       {RealPath(b.Path()), 20},
                                                       {"tcp://shop-box:4001", 0}}));
    EXPECT_EQ(FindCandidates("", dir.File("dev/")).size(), 2u) << "no address, no network candidate";
    // A device path named besides: once, however it is spelled.
    EXPECT_EQ(FindCandidates(Link(12), dir.File("dev/")).size(), 2u);
    // Device c is named directly but has no comN link, so it is added at the end with port 0.
    SilentPty c;
    EXPECT_EQ(FindCandidates(c.Path(), dir.File("dev/")).back(), (TFindCandidate{RealPath(c.Path()), 0}));
}

TEST_F(Finder, NothingToProbeFindsNothingAndAnUnopenableCandidateIsUnavailable)
{
    // An empty candidate list gives an empty result.
    EXPECT_TRUE(FindRegisters({}).empty());
    // A path that cannot be opened is reported as Unavailable, and it is not listed.
    const auto results = FindRegisters({{dir.File("absent"), 0}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].State, TProbeState::Unavailable);
    EXPECT_FALSE(IsListed(results[0]));
    // The test expects this exact open-failure text, error code included.
    EXPECT_NE(results[0].Error.find("Unable to open com port (win error code: 2)"), std::string::npos)
        << results[0].Error;
}

TEST_F(Finder, ADeviceWithoutANumberGetsTheFirstFreeOneThroughItsStableName)
{
    SilentPty usb;
    SilentPty other;
    ASSERT_FALSE(usb.Path().empty());
    dir.Write("dev/ttyS0", "");
    dir.Write("dev/ttyS1", "");
    // Files named ttyS0 and ttyS1 in dev, plus the COM3 link, use up numbers 1 to 3 before a free
    // number is picked.
    LinkTo(other.Path(), 3);
    std::filesystem::create_directories(dir.File("dev/serial/by-id"));
    // A by-id link to the usb pty, which LinkPortToDevice should prefer as the link target.
    const std::string stable = dir.File("dev/serial/by-id/usb-Maker_Adapter_A1-if00-port0");
    ASSERT_EQ(::symlink(usb.Path().c_str(), stable.c_str()), 0);

    std::string error;
    // COM1 and COM2 are the machine's ttyS0 and ttyS1, COM3 a link already.
    EXPECT_EQ(LinkPortToDevice(RealPath(usb.Path()), error, dir.File("dev/")), 4) << error;
    // The new COM4 link points at the by-id name, not at the pty path it resolves to.
    EXPECT_EQ(std::filesystem::read_symlink(Link(4)).string(), stable);
    EXPECT_EQ(ComPortDevicePath(4), Link(4));
    // Number 4 is taken now, so the next device gets 5.
    EXPECT_EQ(LinkPortToDevice(RealPath(other.Path()), error, dir.File("dev/")), 5) << error;
    EXPECT_EQ(std::filesystem::read_symlink(Link(5)).string(), RealPath(other.Path())) << "no stable name: the device";

    SetComPortFolder("");
    // With no link folder set, no number is handed out: the result is 0 and the error text says
    // why.
    EXPECT_EQ(LinkPortToDevice(RealPath(other.Path()), error, dir.File("dev/")), 0);
    EXPECT_EQ(error, "There is no folder for port links");
}
