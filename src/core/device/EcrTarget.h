#pragma once
// Which register an operation talks to, and who watches the line meanwhile:
// a plain value, built in one place from the settings or from the command
// line's options and handed to the façade as a whole.
//
//   TEcrTarget target;
//   target.PortNumber = 5;       // "COM5"
//   target.Observer = &trace;    // optional
//   ecr.SetTarget(target);
//
// Copying a target copies the observer pointer, not the observer.

#include <cstdint>
#include <string>

class TLinkObserver;

struct TEcrTarget {
    // "COM" + the number's low byte.
    int32_t PortNumber = 0;
    // When not empty, the device file opened instead of the port (service
    // use from the command line), or a network address connected to instead
    // ("tcp://HOST:PORT", "rfc2217://HOST:PORT"; core/link/NetAddress.h).
    std::string DevicePath;
    // Told of everything on the line of each connection made for this
    // target; nullptr for none. Not owned: it must outlive the operations.
    TLinkObserver* Observer = nullptr;

    bool operator==(const TEcrTarget&) const = default;
};
