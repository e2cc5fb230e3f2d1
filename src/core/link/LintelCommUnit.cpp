#include "core/link/LintelCommUnit.h"

#include "core/base/EAbort.h"
#include "core/base/IniFile.h"
#include "core/link/ErrorTextTable.h"
#include "core/link/LinkPacket.h"
#include "core/link/NetAddress.h"
#include "core/link/NetLine.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr TErrorText kLinkErrorTexts[] = {
    {LE_None, "", ""},
    {LE_System, "Unexpected system error!", "Неочаквана системна грешка!"},
    {LE_OpenPort, "Fail opening com port: ", "Неуспешно отваряне на COM порта: "},
    {LE_PortClosed, "COM port is not active.", "COM порта не е отворен."},
    {LE_Write, "Error writing to COM.", "Неуспешно писане в COM порта."},
    {LE_NoResponse, "Device does not respond.", "Устройството не отговаря."},
    {LE_InvalidResponse, "Invalid responce from device.", "Устройството връща невалиден отговор."},
    {LE_WrongFrame, "Device respond with wrong frame.", "Устройството връща грешен фрейм."},
    {LE_Cancelled, "Device cancel data receiving.", "Устройството отказва приемането на данните."},
    {LE_Retry, "Device respond with retry request", "Устройството иска повторение на данните"},
    // The second word is written with a Latin e.
    {LE_Busy, "Device is bussy. Try again later.", "Устройството e заето. опитайте по-късно."},
    {LE_Checksum, "Error in packet. Invalid checksum.", "Грешка в пакет. Невалидна чексума."},
    {LE_Communication, "Communication error.", "Грешка при комуникация."},
};
static_assert(NumbersAreZeroTo(kLinkErrorTexts, LE_NumberCount), "every link error number needs its texts");

// Followed by the number.
constexpr TErrorText kUnknownLinkError = {-1, "Unspecified error! Code:", "Непозната грешка! Код:"};

// Raised and caught inside the link only.
class ECmdException : public EAbort {
public:
    ECmdException(int code, const std::string& message) : EAbort(message), Code(code) {}
    int Code;
};

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The link's own port and the steady clock.
class TPortLine : public TLinkLine {
public:
    explicit TPortLine(TComPort& port) : port_(port) {}
    bool Connected() override { return port_.Connected(); }
    int Read(void* buffer, int count) override { return port_.Read(buffer, count); }
    int Write(const void* buffer, int count) override { return port_.Write(buffer, count); }
    void Purge(bool input, bool output) override { port_.Purge(input, output); }
    int BytesWaiting() override { return port_.BytesWaiting(); }
    bool WaitForBytes(uint32_t limitMs) override { return port_.WaitForBytes(limitMs); }
    uint64_t NowMs() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    TComPort& port_;
};

// The port's time-outs. The register sends a packet in one go, so more than
// kReadIntervalMs between two of its bytes means the rest is not coming; a
// read is allowed 100 ms for each byte it asks for, plus 100 ms for the first
// to start coming.
constexpr uint32_t kReadIntervalMs = 100;
constexpr uint32_t kReadTotalMultiplierMs = 100;
constexpr uint32_t kReadTotalConstantMs = 100;
// Far more than 115200 bit/s needs: only a line that takes nothing at all
// (a stuck driver, an unplugged adapter) runs into it.
constexpr uint32_t kWriteTotalMultiplierMs = 500;
constexpr uint32_t kWriteTotalConstantMs = 2000;

// The register answers the unlock text at once; a second allows for a slow
// start after the port opened.
constexpr uint64_t kUnlockAnswerMs = 1000;
// A busy register is working on something long: from its first busy report
// the exchange allows it a minute.
constexpr uint32_t kBusyReplyTimeoutMs = 60000;
// Pauses. A silent line is asked again soon. After a broken reply or a retry
// request the rest of what the register sends is let drain before the purge
// and the repeat. A busy register is given time before it is asked again.
constexpr unsigned kSilentLinePauseMs = 10;
constexpr unsigned kBadReplyPauseMs = 100;
constexpr unsigned kBusyPauseMs = 300;
// A register that asks for the same packet five times will not take it.
constexpr int kMaxRetryRequests = 5;

} // namespace

// --- Texts, tokens, lines ------------------------------------------------------

std::string LinkErrorText(uint8_t language, int number)
{
    if (const TErrorText* row = FindErrorText(kLinkErrorTexts, number))
        return row->In(language);
    if (language > 1)
        return {};
    return kUnknownLinkError.In(language) + std::to_string(number);
}

std::string NextToken(std::string& text, char delimiter, char quote, bool remove)
{
    std::string token;
    bool quoted = false;
    size_t i = 0;
    bool delimited = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == quote) {
            quoted = !quoted;
        } else if (c == delimiter && !quoted) {
            delimited = true;
            break;
        } else {
            token += c;
        }
    }
    if (remove)
        text.erase(0, delimited ? i + 1 : text.size());
    return token;
}

std::string LinesToData(const std::vector<std::string>& lines)
{
    std::string data;
    for (const auto& line : lines) {
        data += line;
        data += "\r\n";
    }
    return data;
}

std::vector<std::string> DataToLines(const std::string& data)
{
    const std::string text = data.substr(0, data.find('\0'));
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// --- TLintelComm -------------------------------------------------------------

TLintelComm::TLintelComm(uint8_t language)
    : language_(language), ownLine_(std::make_unique<TPortLine>(comPort_))
{
    line_ = ownLine_.get();
}

TLintelComm::~TLintelComm() { comPort_.Close(); }

void TLintelComm::SetLine(TLinkLine* line)
{
    line_ = line ? line : netLine_ ? netLine_.get() : ownLine_.get();
}


void TLintelComm::AddError(int number, const std::string& detail)
{
    std::string line = ErrorText(number);
    if (!detail.empty()) {
        if (!line.empty())
            line += ' ';
        line += detail;
    }
    // A line with no text adds nothing, not even a separator: the account
    // never ends in a line break.
    if (line.empty())
        return;
    if (!lastError_.empty())
        lastError_ += "\r\n";
    lastError_ += line;
    if (observer_)
        observer_->ErrorRecorded(line);
}

bool TLintelComm::OpenPort(uint8_t portNumber, int speedIndex)
{
    return OpenNamed("COM" + std::to_string(portNumber), speedIndex);
}

bool TLintelComm::OpenDevice(const std::string& path, int speedIndex)
{
    return OpenNamed(path, speedIndex);
}

bool TLintelComm::OpenNamed(const std::string& portName, int speedIndex)
{
    lastError_.clear();
    ClosePort();
    switch (speedIndex) {
    case 0: comPort_.SetBaudRate(br9600); break;
    case 1: comPort_.SetBaudRate(br19200); break;
    case 2: comPort_.SetBaudRate(br115200); break;
    default: break;
    }
    comPort_.SetDataBits(dbEight);
    comPort_.SetStopBits(sbOneStopBit);
    TComParity parity;
    parity.Bits = prNone;
    comPort_.SetParity(parity);
    comPort_.SetSyncMethod(smNone);
    TComTimeouts timeouts;
    timeouts.ReadInterval = kReadIntervalMs;
    timeouts.ReadTotalMultiplier = kReadTotalMultiplierMs;
    timeouts.ReadTotalConstant = kReadTotalConstantMs;
    timeouts.WriteTotalMultiplier = kWriteTotalMultiplierMs;
    timeouts.WriteTotalConstant = kWriteTotalConstantMs;
    comPort_.SetTimeouts(timeouts);
    // The port keeps the name even for a network address, which it never
    // opens: the link's texts name what was opened.
    comPort_.SetPort(portName);
    if (IsNetworkAddress(portName))
        return OpenNetwork(portName);
    try {
        comPort_.Open();
        comPort_.Purge(true, true);
    } catch (const std::exception& e) {
        AddError(LE_OpenPort, PortDetail() + "\r\n" + e.what());
    }
    return comPort_.Connected();
}

bool TLintelComm::OpenNetwork(const std::string& address)
{
    static constexpr uint32_t kBaudOf[] = {0, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
                                           56000, 57600, 115200, 128000, 256000};
    const TBaudRate rate = comPort_.BaudRate();
    const uint32_t baud = rate == brCustom ? 115200 : kBaudOf[rate];
    std::string error;
    try {
        const std::optional<TNetAddress> parsed = ParseNetworkAddress(address, &error);
        if (!parsed)
            throw ENetLine(error);
        auto line = std::make_unique<TNetLine>();
        line->SetNoteSink([this](const std::string& text) {
            if (observer_)
                observer_->LineNote(text);
        });
        line->Open(*parsed, comPort_.Timeouts(), baud);
        netLine_ = std::move(line);
        if (line_ == ownLine_.get())
            line_ = netLine_.get();
        return true;
    } catch (const std::exception& e) {
        AddError(LE_OpenPort, PortDetail() + "\r\n" + e.what());
    }
    return false;
}

void TLintelComm::ClosePort()
{
    if (comPort_.Connected())
        comPort_.Close();
    if (netLine_) {
        if (line_ == netLine_.get())
            line_ = ownLine_.get();
        netLine_.reset();
    }
}

bool TLintelComm::IsOpen() const { return line_->Connected(); }

// "ERROR" counts as an answer too: the register was unlocked already.
static bool IsUnlockAnswer(const std::string& answer)
{
    const std::string upper = Upper(answer);
    return upper.find("UNLOCKED") != std::string::npos || upper.find("ERROR") != std::string::npos;
}

bool TLintelComm::Unlock()
{
    try {
        line_->Purge(true, true);
        static const char kUnlock[] = "\r\nkteviz7u\r\n";
        constexpr int kUnlockSize = sizeof kUnlock - 1;
        if (WriteBytes(kUnlock, kUnlockSize) < kUnlockSize)
            throw ECmdException(LE_Write, "[Unlock]");
        std::string answer;
        const uint64_t start = line_->NowMs();
        for (;;) {
            char c;
            if (ReadBytes(&c, 1) == 1) {
                answer += c;
                // The answer goes on while bytes come: a register at full speed
                // leaves gaps between bytes that an empty queue alone would
                // take for the end. It ends once its keyword is in and the
                // queue is empty, or on a pause longer than a read time-out.
                if (line_->BytesWaiting() > 0)
                    continue;
                if (IsUnlockAnswer(answer) || line_->NowMs() - start > kUnlockAnswerMs)
                    break;
                continue;
            }
            if (!answer.empty())
                break;
            if (line_->NowMs() - start > kUnlockAnswerMs)
                throw ECmdException(LE_NoResponse, "[Unlock]");
            line_->SleepMs(kSilentLinePauseMs);
        }
        if (!IsUnlockAnswer(answer))
            throw ECmdException(LE_InvalidResponse, "[Unlock]");
        line_->Purge(true, true);
        return true;
    } catch (const ECmdException& e) {
        AddError(e.Code, e.what());
    } catch (const std::exception& e) {
        AddError(LE_System, e.what());
    }
    return false;
}

int TLintelComm::ReadBytes(void* buffer, int count)
{
    const int n = line_->Read(buffer, count);
    if (observer_ && n > 0)
        observer_->BytesRead(static_cast<const char*>(buffer), n);
    return n;
}

int TLintelComm::WriteBytes(const void* buffer, int count)
{
    const int n = line_->Write(buffer, count);
    if (observer_ && n > 0)
        observer_->BytesWritten(static_cast<const char*>(buffer), n);
    return n;
}

int TLintelComm::ReadFollowing(char* buffer, int count)
{
    // The port's interval time-out starts with the first byte a read
    // receives. A read begun on a line that has just gone quiet would run to
    // its total time-out instead, 100 ms for every byte asked for: 51 s for a
    // 512-byte packet cut after its header, far beyond the exchange's limit.
    // So the read begins only once a byte is there, and a line quiet for one
    // interval time-out has cut the packet. The wait ends with the byte's
    // arrival: a register sends its bytes one after another, and a wait in
    // steps would lose up to a step on each of a packet's three parts.
    if (!line_->WaitForBytes(kReadIntervalMs))
        return 0;
    return ReadBytes(buffer, count);
}

void TLintelComm::SendPacket(uint8_t sequence, char type, const std::string& data)
{
    if (data.size() > kMaxPacketData)
        throw std::length_error("Packet data too long: " + std::to_string(data.size()) + " bytes");
    auto writePart = [this](const char* name, const char* bytes, size_t size) {
        const int n = WriteBytes(bytes, static_cast<int>(size));
        if (n < static_cast<int>(size))
            throw ECmdException(LE_Write, std::string("[") + name + ":" + std::to_string(n < 0 ? 0 : n) + "/"
                                              + std::to_string(size) + "]");
    };
    const std::string hdr = PacketHeader(sequence, type, data.size());
    const char sync[2] = { kLinkEsc, kLinkEsc };
    writePart("sync", sync, 2);
    writePart("hdr", hdr.data(), hdr.size());
    if (!data.empty())
        writePart("data", data.data(), data.size());
    const std::string crcText = HexText(PacketCrc(hdr, data), static_cast<int>(kPacketCrcSize));
    writePart("crc", crcText.data(), crcText.size());
}

int TLintelComm::ReceivePacket(uint32_t timeoutMs, int& frame, char& type, std::string& data)
{
    const uint64_t start = line_->NowMs();
    frame = 255;
    type = 0;
    data.clear();
    // A bad packet is returned, not thrown: on a line full of noise this
    // fails once for every few bytes, and an unwind costs far more than the
    // bytes it read.
    auto fail = [&](int code, const std::string& detail) {
        data.clear();
        AddError(code, detail + " [R]");
        return code;
    };
    try {
        if (!line_->Connected())
            return fail(LE_PortClosed, PortDetail());
        // SYNC: an ESC, then whatever further ESC and control bytes stand
        // before the header's first byte. Anything before the ESC is noise.
        // One clock and one limit for both.
        char c = 0;
        bool synced = false;
        for (;;) {
            const int n = ReadBytes(&c, 1);
            if (n != 1)
                line_->SleepMs(kSilentLinePauseMs);
            if (line_->NowMs() - start >= timeoutMs)
                return fail(LE_NoResponse, synced ? "Timeout! (Read SYNC)" : "Timeout! (Wait SYNC)");
            if (n != 1)
                continue;
            if (synced && !IsSyncFiller(c))
                break;
            synced = synced || c == kLinkEsc;
        }

        char hdr[kPacketHeaderSize];
        hdr[0] = c;
        const int k = ReadFollowing(hdr + 1, static_cast<int>(kPacketHeaderSize) - 1);
        if (k < static_cast<int>(kPacketHeaderSize) - 1)
            return fail(LE_InvalidResponse, "Timeout (Read HEADER [" + std::to_string(k) + "/6])");
        const std::string header(hdr, kPacketHeaderSize);
        const TPacketHeader fields = ParsePacketHeader(header);
        frame = fields.Frame < 0 ? 255 : fields.Frame;
        type = fields.Type;
        const long length = fields.Length;
        if (const char* fault = fields.Fault())
            return fail(LE_InvalidResponse, std::string("Invalid ") + fault + " [" + header + "]");

        if (length > 0) {
            data.resize(static_cast<size_t>(length));
            const int got = ReadFollowing(&data[0], static_cast<int>(length));
            if (got < length)
                return fail(LE_InvalidResponse,
                            "Timeout! (Read DATA [" + std::to_string(got) + "/" + std::to_string(length) + "])");
        }
        char crcText[kPacketCrcSize];
        const int r = ReadFollowing(crcText, static_cast<int>(kPacketCrcSize));
        if (r < static_cast<int>(kPacketCrcSize))
            return fail(LE_InvalidResponse, "Timeout. (Read CRC [" + std::to_string(r) + "/4])");
        const uint16_t computed = PacketCrc(header, data);
        const std::string_view received(crcText, kPacketCrcSize);
        // Characters that are no hexadecimal number read as 0, so they pass
        // only where the checksum itself is 0.
        if (std::max(HexValue(received), 0L) != computed)
            return fail(LE_Checksum, "[" + HexText(computed, 4) + "/" + std::string(received) + "]");
        return 0;
    } catch (const std::exception& e) {
        data.clear();
        AddError(LE_System, std::string(e.what()) + " [R]");
        return LE_System;
    }
}

void TLintelComm::ReportBusy(const TLinkBusyEvent& busy, const std::string& data)
{
    if (!busy)
        return;
    std::string s = data;
    int percent = 0;
    std::string text;
    if (!s.empty()) {
        std::string token = NextToken(s, ' ', '"', true);
        const size_t p = token.find('%');
        if (p != std::string::npos) {
            token.erase(p, 1);
            if (!TryStrToInt(token, percent))
                percent = 0;
            text = s;
        } else {
            text = token + " " + s;
        }
    }
    try {
        busy(percent, text);
    } catch (const std::exception& e) {
        throw EAbort(std::string("[Dev BUSSY ExtProc]") + e.what());
    } catch (...) {
        throw EAbort("[Dev BUSSY ExtProc]");
    }
}

bool TLintelComm::ExchangePacket(char& type, std::string& data, const TLinkBusyEvent& busy)
{
    lastError_.clear();
    int retries = 0;
    uint32_t limit = replyTimeout_;
    const uint64_t start = line_->NowMs();
    if (++sequence_ > 15)
        sequence_ = 1;
    try {
        for (;;) {
            if (!line_->Connected())
                throw ECmdException(LE_PortClosed, PortDetail());
            line_->Purge(true, true);
            SendPacket(sequence_, type, data);
            // A repeat waits only for what is left of the exchange's limit:
            // a full limit of its own would let one exchange run to nearly
            // twice its limit.
            const uint64_t elapsed = line_->NowMs() - start;
            const uint32_t left = elapsed < limit ? static_cast<uint32_t>(limit - elapsed) : 0;
            int frame = 0;
            char replyType = 0;
            std::string reply;
            const int rc = ReceivePacket(left, frame, replyType, reply);
            if (rc == 0) {
                if (frame != sequence_ && replyType != 'N') {
                    AddError(LE_WrongFrame, "[R][" + std::to_string(sequence_) + "/" + std::to_string(frame) + "]");
                } else if (replyType == 'L') {
                    AddError(LE_Cancelled, reply);
                    return false;
                } else if (replyType == 'M') {
                    line_->SleepMs(kBusyPauseMs);
                    limit = kBusyReplyTimeoutMs;
                    ReportBusy(busy, reply);
                } else if (replyType == 'N') {
                    ++retries;
                    line_->SleepMs(kBadReplyPauseMs);
                    AddError(LE_Retry, "[Rtr" + std::to_string(retries) + "]");
                    if (retries >= kMaxRetryRequests)
                        return false;
                } else {
                    data = std::move(reply);
                    type = replyType;
                    return true;
                }
            } else if (rc == LE_System || rc == LE_PortClosed) {
                return false;
            } else if (rc == LE_NoResponse) {
                line_->SleepMs(kSilentLinePauseMs);
            } else {
                line_->SleepMs(kBadReplyPauseMs);
            }
            if (line_->NowMs() - start >= limit)
                return false;
        }
    } catch (const std::exception& e) {
        AddError(LE_System, std::string("[sdta]") + e.what());
    }
    return false;
}

static void CallProgress(const TLinkProgressEvent& progress, int direction, int counter,
                         const std::string& data, bool& abort)
{
    if (!progress)
        return;
    try {
        progress(direction, counter, data, abort);
    } catch (const std::exception& e) {
        throw EAbort(std::string("[Dev Progress ExtProc]") + e.what());
    } catch (...) {
        throw EAbort("[Dev Progress ExtProc]");
    }
}

bool TLintelComm::Transact(const std::string& commandLine, std::string& data, int chunkSize,
                           TLinkProgressEvent progress, TLinkBusyEvent busy)
{
    lastError_.clear();
    std::string rest = commandLine;
    commandName_ = NextToken(rest, ' ', '"', false);
    bool abort = false;
    try {
        char type = data.empty() ? 'S' : 'R';
        std::string reply = commandLine;
        if (!ExchangePacket(type, reply, busy))
            throw ECmdException(LE_Communication, "Send command Fail");
        if (!data.empty()) {
            if (type != 'O')
                throw ECmdException(LE_InvalidResponse, "Invalid command line ACK.");
            // One packet can carry no more than its LEN field counts.
            size_t chunk = chunkSize <= 0 ? data.size() : static_cast<size_t>(chunkSize);
            if (chunk > kMaxPacketData)
                chunk = kMaxPacketData;
            size_t pos = 0;
            for (int i = 1; pos < data.size(); ++i) {
                std::string part = data.substr(pos, chunk);
                pos += part.size();
                CallProgress(progress, 1, i, part, abort);
                type = abort ? 'L' : pos < data.size() ? 'P' : 'Q';
                if (!ExchangePacket(type, part, busy))
                    throw ECmdException(LE_Communication, "Send packet Fail");
                reply = std::move(part);
            }
        }
        std::string result = std::move(reply);
        int counter = 1;
        CallProgress(progress, 2, counter, result, abort);
        while (type != 'S' && type != 'Q') {
            std::string more = abort ? "ping" : "";
            type = abort ? 'S' : 'O';
            if (!ExchangePacket(type, more, busy))
                throw ECmdException(LE_Communication, "Read packet Fail");
            result += more;
            CallProgress(progress, 2, ++counter, more, abort);
        }
        data = std::move(result);
        return true;
    } catch (const ECmdException& e) {
        data.clear();
        AddError(e.Code, "[CMD:" + commandName_ + "]" + e.what());
    } catch (const std::exception& e) {
        data.clear();
        AddError(LE_System, "[CMD:" + commandName_ + "]" + e.what());
    }
    return false;
}

static std::string CommandLine(const std::string& command, const std::vector<std::string>& args)
{
    std::string line = command;
    for (const auto& arg : args)
        line += " " + arg;
    return line;
}

bool TLintelComm::ExecText(const std::string& command, const std::vector<std::string>& args, std::string& data,
                           int chunkSize, TLinkProgressEvent progress, TLinkBusyEvent busy)
{
    return Transact(CommandLine(command, args), data, chunkSize, std::move(progress), std::move(busy));
}

bool TLintelComm::ExecLines(const std::string& commandLine, std::vector<std::string>& lines,
                            TLinkProgressEvent progress, TLinkBusyEvent busy)
{
    std::string data = LinesToData(lines);
    const bool ok = Transact(commandLine, data, kDataChunkSize, std::move(progress), std::move(busy));
    lines = ok ? DataToLines(data) : std::vector<std::string>();
    return ok;
}

bool TLintelComm::ExecLinesArgs(const std::string& command, const std::vector<std::string>& args,
                                std::vector<std::string>& lines, TLinkProgressEvent progress,
                                TLinkBusyEvent busy)
{
    return ExecLines(CommandLine(command, args), lines, std::move(progress), std::move(busy));
}
