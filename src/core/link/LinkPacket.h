#pragma once
// The packet on the wire, for the link that sends and receives packets and
// for the trace that describes them:
//
//   SYNC     FRAME   TYPE    LEN      DATA        CRC
//   ESC ESC  1 hex   L..S    4 hex    LEN bytes   4 hex, CRC-16 of FRAME..DATA
//
// The tool writes its hexadecimal digits in upper case and reads either case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kLinkEsc = 0x1B;
inline constexpr size_t kPacketHeaderSize = 6; // FRAME, TYPE, LEN
inline constexpr size_t kPacketCrcSize = 4;
// As much as LEN can count.
inline constexpr size_t kMaxPacketData = 0xFFFF;

// A packet begins with an ESC. The ESC and control bytes that follow it still
// belong to SYNC; the first byte from 0x20 up is FRAME.
inline bool IsSyncFiller(char c) { return static_cast<unsigned char>(c) < 0x20; }

// The value of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);
// The value of a run of hexadecimal digits, -1 when any character is none.
long HexValue(std::string_view digits);
// The low 4 x digits bits of value as upper-case hexadecimal digits.
std::string HexText(unsigned value, int digits);

// CRC-16, polynomial 0x8005, initial value 0, no reflection, no final XOR.
uint16_t LinkCrc16(const void* data, size_t size, uint16_t crc = 0);
// A packet's checksum: over the header, then the data; SYNC is left out.
uint16_t PacketCrc(std::string_view header, std::string_view data);

// FRAME (the sequence's low four bits), TYPE and LEN as the tool writes them.
std::string PacketHeader(uint8_t sequence, char type, size_t length);
// The complete packet as the tool sends it (SYNC included).
std::string BuildPacket(uint8_t sequence, char type, const std::string& data);

// The fields of a received header, each as far as it can be read.
struct TPacketHeader {
    int Frame = -1;   // 0..15; -1 when FRAME is no hexadecimal digit
    char Type = 0;
    long Length = -1; // -1 when LEN is not four hexadecimal digits

    // The first field that cannot be read, "FRAME", "TYPE" (outside L..S) or
    // "LEN"; nullptr when the header is sound.
    const char* Fault() const;
};

// header: the kPacketHeaderSize bytes after SYNC (more are ignored).
TPacketHeader ParsePacketHeader(std::string_view header);
