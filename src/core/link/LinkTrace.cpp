/*
 * Renders line traffic as text for a trace file. TraceBytes escapes the bytes, and DescribePacket
 * decodes a packet in them once it is whole. TLinkTraceFile gathers bytes of one direction and
 * writes one timestamped line for each packet, change of direction, error or note. Open starts the
 * file, and Close flushes what is gathered before putting it in place.
 */
#include "core/link/LinkTrace.h"

#include "core/link/LinkPacket.h"

#include <cerrno>
#include <cstdio>

std::string TraceBytes(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash itself is escaped, so a literal "\x1B" in the bytes cannot be read as an
        // escaped ESC.
        if (b == '\\')
            text += "\\\\";
        else if (b >= 0x20 && b < 0x7F)
            text += c;
        else
            text += "\\x" + HexText(b, 2);
    }
    return text;
}

std::string DescribePacket(const std::string& bytes)
{
    const size_t esc = bytes.find(kLinkEsc);
    if (esc == std::string::npos)
        return {};
    size_t h = esc;
    // Skips the ESC and the control bytes after it, so h ends on the FRAME byte.
    while (h < bytes.size() && IsSyncFiller(bytes[h]))
        ++h;
    // Too few bytes yet: the empty answer keeps the trace gathering.
    if (bytes.size() < h + kPacketHeaderSize)
        return {};
    const std::string header = bytes.substr(h, kPacketHeaderSize);
    const TPacketHeader fields = ParsePacketHeader(header);
    // An unreadable header is described at once, so Gather writes its line rather than waiting for
    // a length it cannot know.
    if (fields.Fault())
        return "invalid header " + TraceBytes(header);
    // For example, with h at 2 and LEN 8: 2 + 6 + 8 + 4 = 20 bytes are needed.
    const size_t end = h + kPacketHeaderSize + static_cast<size_t>(fields.Length) + kPacketCrcSize;
    if (bytes.size() < end)
        return {};
    const std::string data = bytes.substr(h + kPacketHeaderSize, static_cast<size_t>(fields.Length));
    const std::string crcText = bytes.substr(end - kPacketCrcSize, kPacketCrcSize);
    const uint16_t computed = PacketCrc(header, data);
    std::string text = "frame " + std::to_string(fields.Frame) + ", type " + fields.Type + ", length "
        + std::to_string(fields.Length) + ", checksum " + TraceBytes(crcText);
    // Unlike the link, which reads such characters as 0, the trace calls a
    // checksum that is no hexadecimal number wrong.
    if (HexValue(crcText) == computed)
        text += " ok";
    else
        text += " wrong, computed " + HexText(computed, 4);
    return text;
}

TLinkTraceFile::~TLinkTraceFile()
{
    std::string error;
    Close(error);
}

bool TLinkTraceFile::Open(const std::string& path, const std::string& heading)
{
    if (!save_.Begin(path) || !save_.Write("# " + heading + "\n")) {
        // The error is taken before Abandon, which could change errno.
        const int error = save_.Error();
        save_.Abandon();
        errno = error;
        return false;
    }
    start_ = std::chrono::steady_clock::now();
    return true;
}

bool TLinkTraceFile::Close(std::string& error)
{
    error.clear();
    // A trace never opened or already closed is no failure, which lets the destructor call Close
    // unconditionally.
    if (!save_.Active())
        return true;
    Flush();
    if (save_.Commit())
        return true;
    error = save_.ErrorText();
    return false;
}

long long TLinkTraceFile::ElapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

void TLinkTraceFile::WriteLine(long long ms, const char* tag, const std::string& text)
{
    if (!save_.Active())
        return;
    char head[32];
    // The milliseconds are right-aligned in eight columns and the tag is padded to three, as in "
    // 0 TX ".
    std::snprintf(head, sizeof head, "%8lld %-3s ", ms, tag);
    // One write a line, as it happens: a trace of a run that hangs or is
    // killed still holds everything up to that moment.
    save_.Write(head + text + "\n");
}

void TLinkTraceFile::Flush()
{
    if (pending_.empty())
        return;
    std::string text = TraceBytes(pending_);
    if (const std::string packet = DescribePacket(pending_); !packet.empty())
        text += "  [" + packet + "]";
    // The line's time is that of the first byte gathered, not of the flush.
    WriteLine(pendingMs_, pendingDirection_ == 'T' ? "TX" : "RX", text);
    pending_.clear();
}

void TLinkTraceFile::Gather(char direction, const char* bytes, int count)
{
    if (count <= 0)
        return;
    // A change of direction ends the previous run, so TX and RX never share a line.
    if (direction != pendingDirection_)
        Flush();
    if (pending_.empty())
        pendingMs_ = ElapsedMs();
    pendingDirection_ = direction;
    pending_.append(bytes, static_cast<size_t>(count));
    // A whole packet, or a header that cannot be read, is written at once, together with any bytes
    // that came in the same call after it.
    if (!DescribePacket(pending_).empty())
        Flush();
}

void TLinkTraceFile::BytesWritten(const char* bytes, int count) { Gather('T', bytes, count); }
void TLinkTraceFile::BytesRead(const char* bytes, int count) { Gather('R', bytes, count); }

void TLinkTraceFile::ErrorRecorded(const std::string& line)
{
    // Bytes gathered so far go out first, so the file keeps the order of events.
    Flush();
    WriteLine(ElapsedMs(), "ERR", TraceBytes(line));
}

void TLinkTraceFile::LineNote(const std::string& text)
{
    Flush();
    WriteLine(ElapsedMs(), "NET", TraceBytes(text));
}
