// What a network peer can send the program: the bytes a Telnet COM-port
// server sends, cut into pieces as the network may cut them, and an address
// as a user may type it. Neither may crash, grow without bound or let a data
// byte appear that the server did not send.

#include "core/link/NetAddress.h"
#include "core/link/Rfc2217.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the size of the pieces (1..16 bytes).
    const size_t piece = data[0] % 16 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t count = size - 1;

    TRfc2217Client client(115200);
    std::string answers = client.Opening();
    std::string received;
    for (size_t at = 0; at < count; at += piece) {
        const size_t n = std::min(piece, count - at);
        const size_t before = received.size();
        client.Received(bytes + at, n, received);
        // Commands are taken out, never added: at most the piece's bytes.
        if (received.size() - before > n)
            __builtin_trap();
        answers += client.TakeAnswers();
        client.TakeNotes(false);
    }
    client.TakeNotes(true);
    // Every answer is one three-byte command or one request per setting, and
    // a change of an option's state is answered once.
    if (answers.size() > 64 + 3 * 2 * 256 * 2 + count * 3)
        __builtin_trap();

    const std::string text(bytes, count);
    std::string error;
    if (const auto address = ParseNetworkAddress(text, &error)) {
        const auto again = ParseNetworkAddress(NetworkAddressText(*address));
        if (!again || !(*again == *address) || !IsNetworkAddress(text))
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
