/*
 * Encodes register packets: hex helpers, the CRC over FRAME, TYPE, LEN and DATA, EncodePacket
 * assembling the bytes, and SplitReply cutting a reply into S, or P ... Q, parts.
 */
#include "SimPacket.h"

#include <algorithm>

namespace ecrsim {

namespace {

const char kHexUpper[] = "0123456789ABCDEF";
const char kHexLower[] = "0123456789abcdef";

} // namespace

// Only the low four bits count, so frame 16 is written as '0'.
char HexChar(int v) { return kHexUpper[v & 15]; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

long ParseHex(const char* p, size_t n)
{
    long v = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = HexDigit(p[i]);
        // Stops at the first non-hex character; n of 0 gives 0.
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

std::string Hex4(unsigned v, bool lower)
{
    const char* digits = lower ? kHexLower : kHexUpper;
    std::string s(4, '0');
    // Filled from the right using the low 16 bits; example 0x1A gives "001A".
    for (int i = 3; i >= 0; --i) {
        s[static_cast<size_t>(i)] = digits[v & 15];
        v >>= 4;
    }
    return s;
}

uint16_t Crc16(const std::string& bytes, uint16_t crc)
{
    for (unsigned char b : bytes) {
        crc = static_cast<uint16_t>(crc ^ (b << 8));
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x8005) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

std::string EncodePacket(int frame, char type, const std::string& data, bool lowerCaseCrc)
{
    std::string hdr;
    hdr += HexChar(frame);
    hdr += type;
    // LEN is capped at 0xFFFF and the data is cut to match, so LEN always equals the bytes sent.
    hdr += Hex4(static_cast<unsigned>(std::min<size_t>(data.size(), 0xFFFF)));
    std::string body = hdr + data.substr(0, 0xFFFF);
    // The ESC pair is not part of the CRC.
    return std::string(2, kEsc) + body + Hex4(Crc16(body), lowerCaseCrc);
}

std::vector<TReplyPart> SplitReply(const std::string& data, size_t chunk)
{
    if (chunk == 0 || chunk > 0xFFFF)
        chunk = 0xFFFF;
    if (data.size() <= chunk)
        return {TReplyPart{'S', data}};
    std::vector<TReplyPart> parts;
    for (size_t pos = 0; pos < data.size(); pos += chunk)
        parts.push_back(TReplyPart{pos + chunk >= data.size() ? 'Q' : 'P', data.substr(pos, chunk)});
    return parts;
}

} // namespace ecrsim
