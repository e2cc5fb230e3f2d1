// Whole ecrtool commands against a register whose line delivers its bytes one
// at a time, as a UART at 115200 bit/s does (a byte every 87 us), beside the
// same commands against the simulator's slice pacing (64 bytes a write).
// Each figure is the best of three runs: measured time, process start
// included, divided by the time every byte of the run needs on the wire.
//
//   paced_line_bench [PLU-COUNT [ECRTOOL]]   (default 300, the ecrtool beside it)
//
// Naming another build's ecrtool compares two versions on the same bytes.
// plu-read reads every PLU item in one connection; plu-write writes them back
// with one connection per item (unlock, ping, info, put).

#include "core/base/FileUtil.h"
#include "core/base/ProgramDirs.h"

#include "ecrsim/EcrSim.h"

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

struct TFigure {
    double seconds = 0;
    size_t bytes = 0;
    bool ok = true;
    double Ratio() const { return seconds / (static_cast<double>(bytes) / kBytesPerSecond); }
};

// Runs the command with stdout to outFile; true on exit status 0.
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

void Print(const char* pacing, const char* label, const TFigure& f)
{
    const double wire = static_cast<double>(f.bytes) / kBytesPerSecond;
    std::printf("%-7s %-22s %8.3f s measured %8.3f s on the wire (%zu bytes)  ratio %.3f%s\n", pacing, label,
                f.seconds, wire, f.bytes, f.Ratio(), f.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 300;
    char dirTemplate[] = "/tmp/pacedbench-XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir || count < 1)
        return 1;
    const std::string tool = argc > 2 ? argv[2] : ExtractFilePath(OwnExecutablePath(argv[0])) + "ecrtool";
    const std::string plues = std::string(dir) + "/plues.jsonl";
    const std::string discard = std::string(dir) + "/out.txt";

    bool ok = true;
    std::printf("%d PLU items at %d bit/s, whole ecrtool commands, best of %d\n", count, kBaud, kRuns);
    for (ecrsim::TPacing pacing : {ecrsim::TPacing::Bytes, ecrsim::TPacing::Slices}) {
        const char* name = pacing == ecrsim::TPacing::Bytes ? "bytes" : "slices";
        ecrsim::TEcrSim sim;
        sim.SetBaudRate(kBaud);
        sim.SetPacing(pacing);
        sim.FillSample(count);
        if (!sim.Start()) {
            std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
            return 1;
        }
        const std::string device = sim.DevicePath();
        const TFigure read = BestOf(sim, {tool, "--device", device, "plu-read"}, plues);
        Print(name, "plu-read", read);
        const TFigure write = BestOf(sim, {tool, "--device", device, "plu-write", plues}, discard);
        Print(name, "plu-write (each own)", write);
        ok = ok && read.ok && write.ok;
        sim.Stop();
    }
    std::error_code removeError;
    std::filesystem::remove_all(dir, removeError);
    return ok ? 0 : 1;
}
