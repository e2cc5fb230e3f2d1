#pragma once
// Finding the register without knowing its port. Every serial device this
// user may open and the configured network address are tried at once, each
// in a connection of its own on a thread of its own: open, unlock, "ping",
// "info", close, with limits short enough that a machine's every port is
// through in about a second (a silent line costs the unlock's one second).
//
//   const auto found = FindRegisters(FindCandidates(address));
//   for (const TProbeResult& r : found)
//       if (r.State == TProbeState::Found) ... r.Candidate.Port, r.Info.Model ...
//
// Thread safety: a probe owns its link and port and touches no state of the
// process (no observer, no settings, no catalogue, none of the façade's
// globals), so probes run side by side. FindCandidates reads the port folder
// (ComPortFolder) and the group database and runs on the caller's thread.

#include "core/device/EcrRecords.h"

#include <functional>
#include <string>
#include <vector>

struct TFindCandidate {
    // What a probe opens: a device path ("/dev/ttyUSB0"; for a "comN" link,
    // the device it leads to) or a network address ("tcp://host:4000").
    std::string Path;
    // N when "COM" + N leads to Path now (the lowest such N); 0 when no port
    // number does.
    int Port = 0;

    bool operator==(const TFindCandidate&) const = default;
};

// Where a register may answer: the "comN" links of the port folder and the
// devices /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* (ListSerialPorts, devFolder
// standing for /dev/) that exist and that this user may read and write, each
// device once however many names lead to it; then extra, when it is not
// empty: the configured network address (a malformed one too: its probe
// says what is wrong), or a device path, which joins the device it leads to
// when that is a candidate already.
std::vector<TFindCandidate> FindCandidates(const std::string& extra, const std::string& devFolder = "/dev/");

enum class TProbeState {
    Found,       // a register answered "info"
    Busy,        // another program holds the port; it was not opened
    NoRegister,  // opened, but nothing answered as a register does
    Unavailable, // could not be opened (no chip behind a ttyS, host not found, ...)
};

struct TProbeResult {
    TFindCandidate Candidate;
    TProbeState State = TProbeState::Unavailable;
    // With Found: the register's identification.
    TECR_DeviceInfo Info;
    // Otherwise: the link's account of what went wrong (code-page bytes).
    std::string Error;
    // How long the probe took, in milliseconds.
    long long Ms = 0;
};

// Told of each probe as it ends, with the number ended so far and the
// number of probes. Calls come from the probes' threads, one at a time.
using TProbeDone = std::function<void(const TProbeResult& result, int done, int total)>;

// Probes every candidate at once and returns when every probe has ended,
// the results in the order of the candidates. Never raises.
std::vector<TProbeResult> FindRegisters(const std::vector<TFindCandidate>& candidates,
                                        const TProbeDone& done = nullptr);

// One probe, as each thread of FindRegisters runs it.
TProbeResult ProbeRegister(const TFindCandidate& candidate);

// Makes device reachable as a port number, for a register found on a device
// no "comN" link names (a USB adapter): a link "comN" in the port folder
// (ComPortFolder, created when missing) to the device's stable name under
// devFolder + "serial/by-id/" when it has one, else to device. N is the
// lowest number that has no entry in the folder and whose devFolder +
// "ttyS<N-1>" does not exist, so that no device loses its number. Returns N,
// or 0 with error set ("Cannot make the link <path>: <reason>").
int LinkPortToDevice(const std::string& device, std::string& error, const std::string& devFolder = "/dev/");

// What a finder lists: the registers found and the ports another program holds.
inline bool IsListed(const TProbeResult& result)
{
    return result.State == TProbeState::Found || result.State == TProbeState::Busy;
}
