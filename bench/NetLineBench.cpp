// A whole ecrtool plu-read over the network, against the time its bytes need
// on a serial line at 115200 bit/s: the register on a serial line (the
// simulator's pty, delivering its bytes one at a time as a UART does) with
// ser2net in its default configuration in front of it, in raw TCP mode and
// in Telnet RFC 2217 mode, beside the same read over the serial line itself
// and from the simulator's own TCP port. Each figure is the best of three
// runs: measured time, process start included, divided by the wire time of
// every byte the register's line carried.
//
//   net_line_bench [PLU-COUNT [ECRTOOL]]   (default 1000, the ecrtool beside it)
//
// The raw TCP figure is the one that matters: a shop's device server as it
// comes out of the box. Its target is 1.10 at most; the exit status says
// only whether every run succeeded, since the figures depend on the load.

#include "core/base/FileUtil.h"
#include "core/base/ProgramDirs.h"

#include "ecrsim/EcrSim.h"
#include "support/Ser2net.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBaud = 115200;
constexpr double kBytesPerSecond = kBaud / 10.0;
constexpr int kRuns = 3;
constexpr double kTarget = 1.10;

struct TFigure {
    double seconds = 0;
    size_t bytes = 0;
    bool ok = true;
    double Ratio() const { return seconds / (static_cast<double>(bytes) / kBytesPerSecond); }
};

bool RunTool(const std::vector<std::string>& args, const std::string& outFile)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TFigure BestOf(ecrsim::TEcrSim& sim, const std::vector<std::string>& args, const std::string& outFile)
{
    TFigure best;
    for (int run = 0; run < kRuns; ++run) {
        sim.ClearLogs();
        const auto start = Clock::now();
        const bool ok = RunTool(args, outFile);
        TFigure f;
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        f.bytes = sim.RawReceived().size() + sim.RawSent().size();
        f.ok = ok;
        if (!ok)
            return f;
        if (run == 0 || f.Ratio() < best.Ratio())
            best = f;
    }
    return best;
}

void Print(const char* label, const TFigure& f, const char* note = "")
{
    const double wire = static_cast<double>(f.bytes) / kBytesPerSecond;
    std::printf("%-34s %8.3f s measured %8.3f s on the wire (%zu bytes)  ratio %.3f%s%s\n", label, f.seconds, wire,
                f.bytes, f.Ratio(), f.ok ? "" : "  FAILED", note);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    char dirTemplate[] = "/tmp/netbench-XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir || count < 1)
        return 1;
    const std::string tool = argc > 2 ? argv[2] : ExtractFilePath(OwnExecutablePath(argv[0])) + "ecrtool";
    const std::string out = std::string(dir) + "/plues.jsonl";

    std::printf("plu-read of %d PLU items, register paced at %d bit/s byte by byte, whole ecrtool runs, best of %d\n",
                count, kBaud, kRuns);
    bool ok = true;
    {
        ecrsim::TEcrSim sim;
        sim.SetBaudRate(kBaud);
        sim.SetPacing(ecrsim::TPacing::Bytes);
        sim.FillSample(count);
        if (!sim.Start()) {
            std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
            return 1;
        }
        const TFigure serial = BestOf(sim, {tool, "--device", sim.DevicePath(), "plu-read"}, out);
        Print("serial line (pty)", serial);
        TSer2net server;
        std::string error;
        if (!server.Start(sim.DevicePath(), dir, error)) {
            std::fprintf(stderr, "ser2net: %s\n", error.c_str());
            return 1;
        }
        const TFigure raw = BestOf(sim, {tool, "--device", server.RawAddress(), "plu-read"}, out);
        const bool onTarget = raw.Ratio() <= kTarget;
        Print("ser2net default, raw TCP", raw, onTarget ? "  (target 1.10 met)" : "  (target 1.10 MISSED)");
        const TFigure telnet = BestOf(sim, {tool, "--device", server.TelnetAddress(), "plu-read"}, out);
        Print("ser2net default, Telnet RFC 2217", telnet);
        server.Stop();
        // What is left of the difference is ser2net's pause after the serial
        // port's last byte, at least 1 ms a reply: without it, side by side.
        TSer2net quick;
        if (!quick.Start(sim.DevicePath(), dir, error, false)) {
            std::fprintf(stderr, "ser2net: %s\n", error.c_str());
            return 1;
        }
        const TFigure noDelay = BestOf(sim, {tool, "--device", quick.RawAddress(), "plu-read"}, out);
        Print("ser2net chardelay off, raw TCP", noDelay);
        ok = serial.ok && raw.ok && telnet.ok && noDelay.ok;
    }
    {
        ecrsim::TEcrSim sim;
        sim.ServeTcp("127.0.0.1", 0);
        sim.SetBaudRate(kBaud);
        sim.SetPacing(ecrsim::TPacing::Bytes);
        sim.FillSample(count);
        if (!sim.Start()) {
            std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
            return 1;
        }
        const TFigure own = BestOf(sim, {tool, "--device", sim.DevicePath(), "plu-read"}, out);
        Print("register's own TCP port (ecrsim)", own);
        ok = ok && own.ok;
    }
    std::error_code removeError;
    std::filesystem::remove_all(dir, removeError);
    return ok ? 0 : 1;
}
