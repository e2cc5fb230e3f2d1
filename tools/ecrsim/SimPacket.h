#pragma once
// The register's packets as bytes: the checksum, the layout of a packet and
// how a reply is cut into parts. Nothing here knows of a line or a store.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ecrsim {

constexpr char kEsc = 0x1B;

// CRC-16/BUYPASS: polynomial 0x8005, initial 0, MSB first, no reflection,
// no final XOR ("123456789" -> 0xFEE8).
uint16_t Crc16(const std::string& bytes, uint16_t crc = 0);

// A whole packet as the tool sends it: ESC ESC, FRAME as one uppercase hex
// digit (frame & 15), TYPE, LEN as 4 uppercase hex digits, DATA, CRC.
std::string EncodePacket(int frame, char type, const std::string& data, bool lowerCaseCrc = false);

struct TReplyPart {
    char Type = 'S';
    std::string Data;
};

// A command's reply. Parts are sent one per packet: the first in answer to the
// command (S) or its last data packet (Q), each further one in answer to an O.
// Silent: nothing is sent at all (the command is still counted as executed).
struct TCommandReply {
    std::vector<TReplyPart> Parts;
    bool Silent = false;
};

// Splits data into reply parts: one S part when it fits into chunk bytes
// (chunk 0 = no limit, 65535 at most), else P ... P Q.
std::vector<TReplyPart> SplitReply(const std::string& data, size_t chunk);

// The header's hex: FRAME as written (uppercase digit of v & 15), a digit's
// value (-1 for anything else), a run of digits (-1 unless all are digits),
// four digits as LEN and CRC are written.
char HexChar(int v);
int HexDigit(char c);
long ParseHex(const char* p, size_t n);
std::string Hex4(unsigned v, bool lower = false);

} // namespace ecrsim
