// ecrsim: a simulated cash register on a pseudo-terminal, so the program can
// be tried without hardware. See --help.

#include "EcrSim.h"
#include "core/base/FileUtil.h"
#include "core/base/ProgramDirs.h"

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

// Every option but --help takes exactly one value, which the parsing loop relies on.
const char kUsage[] =
    "Usage: ecrsim [OPTION]...\n"
    "Simulates a cash register on a pseudo-terminal until stopped (Ctrl+C,\n"
    "SIGINT or SIGTERM).\n"
    "\n"
    "  --tcp HOST:PORT  serve raw TCP on HOST:PORT instead, as a register with its\n"
    "                   own network port (one client at a time; the tool connects\n"
    "                   to tcp://HOST:PORT); PORT 0 takes a free port, which is\n"
    "                   printed; [::1]:PORT for an IPv6 address\n"
    "  --com N          link the device as dosdevices/comN beside the program's\n"
    "                   settings file, so the program's port N reaches it\n"
    "                   (default 1)\n"
    "  --link PATH      make the link at PATH instead\n"
    "  --baud B         pace the line at B bit/s, 10 bits a byte (default 115200;\n"
    "                   0 = as fast as possible)\n"
    "  --pace WHAT      how paced replies are written: slices (64 bytes a write,\n"
    "                   the default) or bytes (one at a time, as a real line\n"
    "                   delivers them)\n"
    "  --delay MS       processing time per command in milliseconds (default 0)\n"
    "  --fault-rate R   damage replies at random with probability R, 0..1\n"
    "                   (default 0)\n"
    "  --seed S         seed of the random faults (default 1)\n"
    "  --silent-after N stop answering anything, the unlock included, after N\n"
    "                   packets, as a register switched off or unplugged\n"
    "  --silent-after-ms MS\n"
    "                   the same MS milliseconds after the start\n"
    "  --page-size N    PLU numbers per listing page, 0 = all (default 50)\n"
    "  --plus N         fill N PLU items, three taxes, three cashiers and the\n"
    "                   advertising lines\n"
    "  --state DIR      load the register's files from DIR and save them back on\n"
    "                   exit (DIR/sd0/db0/12 is the file /sd0/db0/12)\n"
    "  --unlock TEXT    answer to the unlock text (default UNLOCKED)\n"
    "  --help           show this help\n";

// Accepts a whole decimal number within lo..hi and nothing else: "12x", "" and out-of-range values
// fail, leaving out unchanged. errno is cleared first so that an overflow reported by strtol is
// told apart from an earlier error.
bool ParseInt(const char* text, long lo, long hi, long& out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// HOST:PORT, with an IPv6 host in brackets ("[::1]:4000").
bool ParseTcp(const std::string& text, std::string& host, uint16_t& port)
{
    // The last colon splits off the port, so "[::1]:4000" splits after the ']'; a colon in front
    // leaves an empty host and fails.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr(0, colon);
    // "[]" is rejected by the size check; an unbracketed host still holding a colon is refused,
    // since its port split would be ambiguous.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;
    }
    long value = 0;
    // An empty port, as in "host:", fails here because ParseInt rejects empty text.
    if (!ParseInt(text.c_str() + colon + 1, 0, 65535, value))
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Writes the message to standard error and returns exit status 1, so main can return Fail(...)
// directly.
int Fail(const std::string& text)
{
    std::cerr << "ecrsim: " << text << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // plus and the silent limits stay -1 when their options are not given, which the checks below
    // use to skip them.
    long com = 1, baud = 115200, delay = 0, seed = 1, pageSize = 50, plus = -1;
    long silentAfter = -1, silentAfterMs = -1;
    double faultRate = 0;
    std::string link, stateDir, unlock = "UNLOCKED", tcpHost;
    uint16_t tcpPort = 0;
    bool comGiven = false;
    ecrsim::TPacing pacing = ecrsim::TPacing::Slices;

    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // An option last on the command line has no value; an unknown option there is reported the
        // same way.
        if (i + 1 >= argc)
            return Fail("unknown option or missing value: " + opt + " (see --help)");
        const char* value = argv[++i];
        bool ok = true;
        if (opt == "--com") {
            // comGiven records that --com was named, so it can be refused together with --tcp.
            ok = ParseInt(value, 1, 255, com);
            comGiven = true;
        } else if (opt == "--tcp")
            ok = ParseTcp(value, tcpHost, tcpPort);
        else if (opt == "--link")
            link = value;
        else if (opt == "--baud")
            ok = ParseInt(value, 0, 10'000'000, baud);
        else if (opt == "--pace") {
            const std::string what = value;
            ok = what == "bytes" || what == "slices";
            // pacing is set even for an invalid word, but ok is false then and the run stops.
            pacing = what == "bytes" ? ecrsim::TPacing::Bytes : ecrsim::TPacing::Slices;
        } else if (opt == "--delay")
            ok = ParseInt(value, 0, 600'000, delay);
        else if (opt == "--seed")
            ok = ParseInt(value, 0, 0xFFFFFFFFL, seed);
        else if (opt == "--silent-after")
            ok = ParseInt(value, 0, 1'000'000'000, silentAfter);
        else if (opt == "--silent-after-ms")
            ok = ParseInt(value, 0, 1'000'000'000, silentAfterMs);
        else if (opt == "--page-size")
            ok = ParseInt(value, 0, 1'000'000, pageSize);
        else if (opt == "--plus")
            ok = ParseInt(value, 0, 30000, plus);
        else if (opt == "--state")
            stateDir = value;
        else if (opt == "--unlock")
            unlock = value;
        else if (opt == "--fault-rate") {
            char* end = nullptr;
            faultRate = std::strtod(value, &end);
            // end != value rejects an empty value, *end rejects trailing text, and the range test
            // also rejects NaN, since comparisons with NaN are false.
            ok = end != value && *end == '\0' && faultRate >= 0 && faultRate <= 1;
        } else
            return Fail("unknown option: " + opt + " (see --help)");
        if (!ok)
            return Fail("invalid value for " + opt + ": " + value);
    }

    if (!tcpHost.empty() && (comGiven || !link.empty()))
        return Fail("--tcp serves no device to link: leave out --com and --link");
    // Without --link the device is linked as comN in the dosdevices folder; --com 3 gives
    // DosDevicesDir() + "com3".
    if (link.empty() && tcpHost.empty()) {
        InitProgramDirs(ExtractFilePath(OwnExecutablePath(argv[0])) + kProgramFileName);
        link = DosDevicesDir() + "com" + std::to_string(com);
    }

    // Signals are taken by sigwait below; block them before the server
    // thread exists so that it inherits the mask. A shell starts background
    // jobs with SIGINT ignored, and an ignored signal never reaches sigwait.
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ecrsim::TEcrSim sim;
    sim.SetLogging(false);
    sim.SetBaudRate(static_cast<int>(baud));
    sim.SetPacing(pacing);
    sim.SetCommandDelay(static_cast<int>(delay));
    sim.SetPageSize(static_cast<size_t>(pageSize));
    // The unlock answer gets CR LF appended, "UNLOCKED" becoming "UNLOCKED\r\n"; an empty --unlock
    // value stays empty.
    sim.SetUnlockAnswer(unlock.empty() ? "" : unlock + "\r\n");
    // The seed matters only with a fault rate above 0; otherwise no random faults are set.
    if (faultRate > 0)
        sim.SetRandomFaults(faultRate, static_cast<uint32_t>(seed));
    std::string error;
    // Loading comes before FillSample, so with both options the sample is filled after the loaded
    // files are in place.
    if (!stateDir.empty() && !sim.LoadState(stateDir, error))
        return Fail(error);
    if (plus >= 0)
        sim.FillSample(static_cast<int>(plus));

    // The TCP line is chosen before Start; without it the simulator serves a pseudo-terminal.
    if (!tcpHost.empty())
        sim.ServeTcp(tcpHost, tcpPort);
    if (!sim.Start())
        return Fail(sim.Error());
    if (silentAfter >= 0 || silentAfterMs >= 0)
        sim.GoSilent(static_cast<int>(silentAfter), static_cast<int>(silentAfterMs));
    if (!tcpHost.empty()) {
        std::cout << "ecrsim: serving " << sim.DevicePath() << std::endl;
    } else {
        // The link is made only once the device exists and its path is known.
        if (!sim.LinkAs(link))
            return Fail(sim.Error());
        std::cout << "ecrsim: serving " << sim.DevicePath() << " as " << link << std::endl;
    }

    int sig = 0;
    // The main thread sleeps here until one of the blocked stop signals arrives.
    sigwait(&stopSignals, &sig);

    // The server is stopped before the link is removed and the files saved, so the saved state is
    // its last.
    sim.Stop();
    if (tcpHost.empty())
        sim.UnlinkAll();
    if (!stateDir.empty() && !sim.SaveState(stateDir, error))
        return Fail(error);
    std::cout << "ecrsim: stopped" << std::endl;
    return 0;
}
