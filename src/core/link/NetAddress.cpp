#include "core/link/NetAddress.h"

#include <arpa/inet.h>

#include <array>

namespace {

struct TSchemeName {
    std::string_view Prefix;
    TNetScheme Scheme;
};

// Both prefixes must stay in lower case, since StartsWithNoCase lowers only the text side of the
// comparison.
constexpr std::array<TSchemeName, 2> kSchemes {{
    {"tcp://", TNetScheme::Raw},
    {"rfc2217://", TNetScheme::Rfc2217},
}};

// ASCII letters only, independent of the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

const TSchemeName* SchemeOf(std::string_view text)
{
    for (const TSchemeName& scheme : kSchemes)
        if (StartsWithNoCase(text, scheme.Prefix))
            return &scheme;
    return nullptr;
}

// Letters, digits, '-', '.' and '_' (which some shop networks' names do
// carry): enough to refuse a typo such as a blank or a slash before the
// resolver is asked.
bool IsHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '-' || c == '.' || c == '_';
}

// Always returns nullopt, so a caller can return its result directly.
std::optional<TNetAddress> Fail(std::string* error, const char* what, std::string_view text)
{
    if (error)
        *error = std::string(what) + ": " + std::string(text);
    return std::nullopt;
}

} // namespace

bool IsNetworkAddress(std::string_view text) { return SchemeOf(text) != nullptr; }

std::optional<TNetAddress> ParseNetworkAddress(std::string_view text, std::string* error)
{
    const TSchemeName* scheme = SchemeOf(text);
    if (!scheme)
        return Fail(error, "Not a network address (tcp://HOST:PORT or rfc2217://HOST:PORT)", text);
    TNetAddress address;
    address.Scheme = scheme->Scheme;
    std::string_view rest = text.substr(scheme->Prefix.size());

    std::string_view host;
    // The bracket form: "[::1]:7000" gives the host "::1" and leaves ":7000" in rest.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return Fail(error, "The address has an IPv6 host without its closing bracket", text);
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        in6_addr probe {};
        // Empty brackets "[]" are refused before inet_pton is asked.
        if (host.empty() || ::inet_pton(AF_INET6, std::string(host).c_str(), &probe) != 1)
            return Fail(error, "The address has an IPv6 host that is not valid", text);
    } else {
        // A plain host ends at the first colon, so an unbracketed IPv6 address such as "::1:80"
        // yields an empty host and is refused.
        const size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        // With no colon at all, rest becomes empty, and the port check below refuses it.
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
        if (host.empty())
            return Fail(error, "The address has no host name", text);
        for (char c : host)
            if (!IsHostNameChar(c))
                return Fail(error, "The address's host name holds a character no host name has", text);
    }
    // Refuses a missing port, a lone ':', and anything after ']' other than ':' (e.g. "[::1]x").
    if (rest.empty() || rest.front() != ':' || rest.size() == 1)
        return Fail(error, "The address has no port number", text);
    rest.remove_prefix(1);
    uint32_t port = 0;
    // Leading zeros are accepted ("h:070" gives 70). The loop stops once the value passes 65535,
    // so a long run of digits cannot overflow; any characters after that point go unchecked, and
    // the range test reports the failure.
    for (char c : rest) {
        if (c < '0' || c > '9')
            return Fail(error, "The address's port number is not a number, or something follows it", text);
        port = port * 10 + static_cast<uint32_t>(c - '0');
        if (port > 65535)
            break;
    }
    // Port 0 is refused here as well.
    if (port < 1 || port > 65535)
        return Fail(error, "The address's port number is not within 1 to 65535", text);
    address.Host = std::string(host);
    address.Port = static_cast<uint16_t>(port);
    return address;
}

std::string NetworkAddressText(const TNetAddress& address)
{
    std::string text(address.Scheme == TNetScheme::Rfc2217 ? "rfc2217://" : "tcp://");
    // A colon can only come from an IPv6 host, which gets its brackets back so that the text
    // parses to the same address.
    if (address.Host.find(':') != std::string::npos)
        text += "[" + address.Host + "]";
    else
        text += address.Host;
    return text + ":" + std::to_string(address.Port);
}
