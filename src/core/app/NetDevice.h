#pragma once
// Where a network address leads and whether anything answers there: the line
// under the address field of the communication settings view, as PortDevice
// is for the port number. Looking connects and closes again at once; it
// sends nothing to the register.

#include <string>

struct TNetDevice {
    // The address as looked at.
    std::string Address;
    // The address parses (NetAddress.h).
    bool WellFormed = false;
    // Where the connection went, as the network line tells it
    // ("shop-box (10.0.0.7) port 4001 (raw TCP)"); empty when none was made.
    std::string Leads;
    // A connection was made (and, for Telnet, the line set up).
    bool Answers = false;
    // Otherwise why not, in the network line's English words.
    std::string Problem;
};

// Parses, resolves and connects within the network line's limits (seconds:
// run it off the GUI thread). Touches no state of the process.
TNetDevice DescribeNetDevice(const std::string& address);

// S_AddressAnswers when it answers, else the problem.
std::string NetDeviceStateText(const TNetDevice& device);
