/*
 * Turns single hexadecimal digits and runs of them into values and back, computes the link's
 * CRC-16, and assembles and parses packets. BuildPacket puts SYNC, the header from PacketHeader,
 * the data and the four-digit text of PacketCrc one after another. ParsePacketHeader only splits
 * the fields, and Fault then judges them.
 */
#include "core/link/LinkPacket.h"

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

} // namespace

int HexDigitValue(char c)
{
    // A lower-case digit reads as its upper-case twin.
    if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
    // The position of the digit in kHexDigits is its value; any other character, such as 'G',
    // gives npos and so -1.
    const size_t value = kHexDigits.find(c);
    return value == std::string_view::npos ? -1 : static_cast<int>(value);
}

long HexValue(std::string_view digits)
{
    // An empty run reads as 0.
    long value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

std::string HexText(unsigned value, int digits)
{
    std::string text(static_cast<size_t>(digits), '0');
    // Fills from the right, four bits per digit, so bits above digits x 4 are dropped:
    // HexText(0x1A3, 2) gives "A3".
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = kHexDigits[value & 0xF];
    return text;
}

uint16_t LinkCrc16(const void* data, size_t size, uint16_t crc)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        // Each byte enters the high eight bits and is shifted out most significant bit first.
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x8005)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

uint16_t PacketCrc(std::string_view header, std::string_view data)
{
    // The header's CRC seeds the data's, which equals one pass over header and data together.
    return LinkCrc16(data.data(), data.size(), LinkCrc16(header.data(), header.size()));
}

std::string PacketHeader(uint8_t sequence, char type, size_t length)
{
    // One digit keeps only the sequence's low four bits (17 gives "1"), and four digits keep only
    // the low sixteen bits of length.
    return HexText(sequence, 1) + type + HexText(static_cast<unsigned>(length), 4);
}

std::string BuildPacket(uint8_t sequence, char type, const std::string& data)
{
    const std::string header = PacketHeader(sequence, type, data.size());
    return std::string(2, kLinkEsc) + header + data + HexText(PacketCrc(header, data), 4);
}

const char* TPacketHeader::Fault() const
{
    if (Frame < 0)
        return "FRAME";
    if (Type < 'L' || Type > 'S')
        return "TYPE";
    if (Length < 0)
        return "LEN";
    return nullptr;
}

TPacketHeader ParsePacketHeader(std::string_view header)
{
    TPacketHeader fields;
    // Reads bytes 0 and 1 and the four after them, so header must hold at least two bytes.
    fields.Frame = HexDigitValue(header[0]);
    fields.Type = header[1];
    fields.Length = HexValue(header.substr(2, 4));
    return fields;
}
