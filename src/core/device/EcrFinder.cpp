#include "core/device/EcrFinder.h"

#include "core/base/EAbort.h"
#include "core/device/VardoDeviceUnit.h"
#include "core/link/LintelCommUnit.h"
#include "core/link/MyCPort.h"
#include "core/link/NetAddress.h"
#include "core/link/PortList.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A register answers "ping" and "info" within milliseconds. The link's usual
// two seconds are for commands that keep it working; a probe that waited
// them out on a line that unlocks but never answers a packet would hold up
// the whole search.
constexpr uint32_t kProbeReplyMs = 500;

using Clock = std::chrono::steady_clock;

// The device behind a path: links followed, so that a "comN" link and the
// device it names are one candidate (two probes of one port would find it
// busy with each other).
std::string RealDevice(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string device(real);
    std::free(real);
    return device;
}

bool IsCharacterDevice(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The port refuses a second opener, whether this program or another holds
// it, with "busy" (its lock is taken before the line is touched). The link
// keeps that only as the text at the end of its account.
bool HeldElsewhere(const std::string& linkError)
{
    static const std::string kBusyText = EComPort(CE_OpenFailed, EBUSY).what();
    return EndsWith(linkError, kBusyText);
}

} // namespace

std::vector<TFindCandidate> FindCandidates(const std::string& extra, const std::string& devFolder)
{
    std::vector<TFindCandidate> candidates;
    std::map<std::string, std::size_t> byDevice;
    for (const TSerialPortEntry& entry : ListSerialPorts(devFolder)) {
        if (!entry.Exists || !entry.Readable || !entry.Writable || !IsCharacterDevice(entry.Path))
            continue;
        const std::string device = RealDevice(entry.Path);
        const auto [at, fresh] = byDevice.emplace(device, candidates.size());
        if (fresh) {
            candidates.push_back({device, entry.Port});
            continue;
        }
        int& port = candidates[at->second].Port;
        if (entry.Port > 0 && (port == 0 || entry.Port < port))
            port = entry.Port;
    }
    if (IsNetworkAddress(extra))
        candidates.push_back({extra, 0});
    else if (!extra.empty() && !byDevice.count(RealDevice(extra)))
        candidates.push_back({RealDevice(extra), 0});
    return candidates;
}

TProbeResult ProbeRegister(const TFindCandidate& candidate)
{
    TProbeResult result;
    result.Candidate = candidate;
    const Clock::time_point start = Clock::now();
    try {
        TLintelComm link(0);
        link.SetReplyTimeout(kProbeReplyMs);
        // A busy report would stretch the exchange's limit to a minute; a
        // register that busy is not one to pick now.
        const TLinkBusyEvent giveUp = [](int, const std::string&) { throw EAbort("the register is busy"); };
        TLineList lines;
        if (!link.OpenDevice(candidate.Path, 2)) {
            result.State = HeldElsewhere(link.LastError()) ? TProbeState::Busy : TProbeState::Unavailable;
            result.Error = link.LastError();
        } else if (!link.Unlock()) {
            result.State = TProbeState::NoRegister;
            result.Error = link.LastError();
        } else if (!(link.ExecLinesArgs("ping", {"111"}, lines, nullptr, giveUp) ||
                     link.ExecLinesArgs("ping", {"222"}, lines, nullptr, giveUp)) ||
                   !link.ExecLinesArgs("info", {"TYPE", "MOD", "VER", "FDIN", "FMIN"}, lines, nullptr, giveUp)) {
            result.State = TProbeState::NoRegister;
            result.Error = link.LastError();
        } else {
            result.State = TProbeState::Found;
            result.Info.Model = InfoValue(lines, "MOD");
            result.Info.Version = InfoValue(lines, "VER");
            result.Info.SerialNumber = InfoValue(lines, "FDIN");
            result.Info.FiscalMemoryNumber = InfoValue(lines, "FMIN");
            result.Info.DeviceType = InfoValue(lines, "TYPE");
        }
        link.ClosePort();
    } catch (const std::exception& e) {
        result.State = TProbeState::Unavailable;
        result.Error = e.what();
    }
    result.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return result;
}

std::vector<TProbeResult> FindRegisters(const std::vector<TFindCandidate>& candidates, const TProbeDone& done)
{
    std::vector<TProbeResult> results(candidates.size());
    std::mutex mutex;
    int ended = 0;
    const int total = static_cast<int>(candidates.size());
    // Each probe writes its own slot only; the count and the callback are
    // shared and go one at a time.
    const auto run = [&](std::size_t i) {
        results[i] = ProbeRegister(candidates[i]);
        const std::lock_guard<std::mutex> lock(mutex);
        ++ended;
        if (done) {
            try {
                done(results[i], ended, total);
            } catch (...) {
                // A watcher's failure must not take the other probes down.
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(candidates.size());
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            // Out of threads: this one waits for its turn on the caller's.
            waiting.push_back(i);
        }
    }
    for (const std::size_t i : waiting)
        run(i);
    for (std::thread& t : threads)
        t.join();
    return results;
}

namespace {

// The name under /dev/serial/by-id/ that leads to device: it stays the same
// when the adapter comes back under another ttyUSB number.
std::string StableName(const std::string& device, const std::string& devFolder)
{
    const std::string folder = devFolder + "serial/by-id/";
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string path = folder + e->d_name;
            if (e->d_name[0] != '.' && RealDevice(path) == device && (found.empty() || path < found))
                found = path;
        }
        ::closedir(dir);
    }
    return found;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

int LinkPortToDevice(const std::string& device, std::string& error, const std::string& devFolder)
{
    const std::string& folder = ComPortFolder();
    if (folder.empty()) {
        error = "There is no folder for port links";
        return 0;
    }
    int port = 1;
    while (port <= 255 && (Exists(folder + "com" + std::to_string(port)) ||
                           Exists(devFolder + "ttyS" + std::to_string(port - 1))))
        ++port;
    const std::string link = folder + "com" + std::to_string(port);
    if (port > 255) {
        error = "Every port number from 1 to 255 is taken";
        return 0;
    }
    const std::string stable = StableName(device, devFolder);
    const std::string& target = stable.empty() ? device : stable;
    if ((::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) || ::symlink(target.c_str(), link.c_str()) != 0) {
        error = "Cannot make the link " + link + ": " + std::strerror(errno);
        return 0;
    }
    return port;
}
