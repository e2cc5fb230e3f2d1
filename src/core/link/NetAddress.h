#pragma once
// A register reached over the network, named by an address that travels
// wherever a device path does (TEcrTarget::DevicePath, ecrtool's --device):
//
//   tcp://HOST:PORT       raw TCP: the serial line's bytes as they are (a
//                         register's own network port, a device server in
//                         raw mode)
//   rfc2217://HOST:PORT   Telnet with the COM-port option: the line is set to
//                         115200 bit/s 8N1 without flow control, 0xFF escaped
//
// The scheme is matched without regard to case. HOST is a name, an IPv4
// address or an IPv6 address in brackets ("[::1]"); PORT is 1..65535 in
// decimal. Nothing may follow the port (no path, no query, no blank).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TNetScheme { Raw, Rfc2217 };

struct TNetAddress {
    TNetScheme Scheme = TNetScheme::Raw;
    // Without the brackets of an IPv6 address.
    std::string Host;
    uint16_t Port = 0;

    bool operator==(const TNetAddress&) const = default;
};

// Whether text is meant as a network address: it begins with one of the
// schemes above. Says nothing of the rest being well formed (for that,
// ParseNetworkAddress); a text for which this is false is a port or a path.
bool IsNetworkAddress(std::string_view text);

// The address text names, or nothing with *error (when given) set to an
// English sentence saying what is wrong ("The address has no port number: ...").
std::optional<TNetAddress> ParseNetworkAddress(std::string_view text, std::string* error = nullptr);

// The canonical text of an address ("tcp://host:4000", "rfc2217://[::1]:7000").
std::string NetworkAddressText(const TNetAddress& address);
