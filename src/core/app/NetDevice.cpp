/*
 * Reports where a network address leads and whether anything answers there, without touching
 * process state. DescribeNetDevice parses the address first and goes no further when it fails.
 * Otherwise it opens a network line with default timeouts; a note sink on that line fills Leads
 * from the line's connection notes. A successful Open sets Answers, and the text of a thrown
 * exception becomes Problem. NetDeviceStateText then picks which of the two texts the view shows.
 */
#include "core/app/NetDevice.h"

#include "core/app/MsgINISupp.h"
#include "core/link/NetAddress.h"
#include "core/link/NetLine.h"

namespace {

// "connected to shop-box (10.0.0.7) port 4001 (raw TCP) in 3 ms" gives the
// part between "connected to " and the time.
std::string WhereFromNote(const std::string& note)
{
    static const std::string kHead = "connected to ";
    // A note that does not begin with the head yields an empty string, so Leads stays empty and a
    // later note is tried.
    if (note.compare(0, kHead.size(), kHead) != 0)
        return {};
    const std::size_t in = note.rfind(" in ");
    return note.substr(kHead.size(), in == std::string::npos || in < kHead.size() ? std::string::npos
                                                                                  : in - kHead.size());
}

} // namespace

TNetDevice DescribeNetDevice(const std::string& address)
{
    TNetDevice device;
    device.Address = address;
    // Problem is handed to the parser for its reason; on failure WellFormed and Answers both stay
    // false.
    const auto parsed = ParseNetworkAddress(address, &device.Problem);
    if (!parsed)
        return device;
    device.WellFormed = true;
    TNetLine line;
    line.SetNoteSink([&](const std::string& note) {
        // Only the first note that yields a place is kept.
        if (device.Leads.empty())
            device.Leads = WhereFromNote(note);
    });
    try {
        line.Open(*parsed, TComTimeouts{});
        device.Answers = true;
    } catch (const std::exception& e) {
        device.Problem = e.what();
    }
    // The line is closed after a failed open as well as a good one.
    line.Close();
    return device;
}

std::string NetDeviceStateText(const TNetDevice& device)
{
    return device.Answers ? S_AddressAnswers : device.Problem;
}
