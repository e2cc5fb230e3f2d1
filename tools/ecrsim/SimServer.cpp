/*
 * Runs the register's side of a line on one thread. Serve waits on the line, and Receive stamps
 * each byte with the time its last bit would arrive. ProcessInput hands bytes that are due by now
 * to TakeText (unlock text) or TakePacket (framed packets). A complete packet goes through
 * HandlePacket, which applies faults, spots repeats and asks Answer for the reply, and WriteOut
 * paces the resulting bytes onto the line. Input is handled under the shared lock, but sleeps and
 * writes run outside it; Stop wakes the thread through a pipe, and a close seen on the line resets
 * the per-connection state.
 */
#include "SimServer.h"
#include "SimPoll.h"
#include "SimPty.h"
#include "SimTcp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ecrsim {

namespace {

// Eight characters long: TakeText relies on that length when it checks for the CR or LF after the
// code.
constexpr const char* kUnlockCode = "kteviz7u";
// A packet whose bytes stop coming for this long is given up.
constexpr int64_t kPartialPacketNs = 500'000'000;
// Pacing writes in slices keeps the reader's view of the line close to a
// real UART without a system call per byte; byte pacing makes that call, as
// a real line delivers its bytes.
constexpr size_t kWriteSlice = 64;

} // namespace

// Empties every log and counter but leaves On as it is, so logging that was turned off stays off
// after a clear.
void TSimLogs::Clear()
{
    Received.clear();
    Sent.clear();
    RawIn.clear();
    RawOut.clear();
    SequenceProblems.clear();
    Unlocks = 0;
    Connections = 0;
}

// Starts with a pty line; ServeTcp may swap it for TCP until the line is first opened.
TSimServer::TSimServer(std::recursive_mutex& mu, TSimCommands& commands, TSimFaults& faults)
    : mu_(mu), commands_(commands), faults_(faults), line_(std::make_unique<TPtyLine>())
{
}

void TSimServer::ServeTcp(const std::string& host, uint16_t port)
{
    std::lock_guard lock(mu_);
    // Only a line that was never opened and is not being served is replaced; once Open has given a
    // path, that line is kept for every later Start.
    if (!thread_.joinable() && line_->Path().empty())
        line_ = std::make_unique<TTcpLine>(host, port);
}

TSimServer::~TSimServer()
{
    // Stop joins the thread before the pipe closes, because the thread polls wake_[0] until it
    // exits.
    Stop();
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

bool TSimServer::Start(std::string& error)
{
    // Already serving: a second Start does nothing and reports success.
    if (thread_.joinable())
        return true;
    if (!line_->Open(error))
        return false;
    // Made apart from the line: when it fails, the next Start makes it again
    // rather than running a server that Stop could never wake.
    if (wake_[0] < 0 && ::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("Cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    // Forgets opens and closes that came while nobody served, so the new thread does not reset a
    // connection for them.
    line_->Restart();
    // Cleared before the thread starts, so a Start after Stop does not see the old stop request
    // and exit at once.
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void TSimServer::Stop()
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    // One byte on the wake pipe makes Wait and SleepUntil return, so the thread sees stopping_
    // promptly.
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    thread_.join();
    char buf[64];
    // Draining after the join leaves the pipe empty; otherwise the next Start's thread would find
    // it readable and return from every wait at once.
    while (::read(wake_[0], buf, sizeof buf) > 0) {
    }
}

std::string TSimServer::DevicePath() const
{
    std::lock_guard lock(mu_);
    return line_->Path();
}

bool TSimServer::WaitForPackets(size_t n, int timeoutMs) const
{
    std::unique_lock lock(mu_);
    // HandlePacket notifies after each packet. With logging off Received does not grow, so this
    // waits the full timeout unless the count is already met.
    return packetArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return logs_.Received.size() >= n; });
}

// --- connection ------------------------------------------------------------

void TSimServer::ResetConnection()
{
    // A fresh connection numbers its frames from 1 again, and lastSeenFrame_ is set to -1 so the
    // first packet is never taken for the one before.
    pendingCommand_ = false;
    pendingLine_.clear();
    pendingData_.clear();
    pendingParts_.clear();
    haveLast_ = false;
    lastReply_.reset();
    lastSeenFrame_ = -1;
    expectedFrame_ = 1;
    commands_.NewConnection();
    // Cleared so that half an unlock code from the old tool cannot be completed by the new tool's
    // bytes.
    text_.clear();
}

void TSimServer::Changed(const TLineChange& change)
{
    std::lock_guard lock(mu_);
    // Counts only closes; a change that holds just opens still resets the connection state.
    logs_.Connections += change.Closes;
    ResetConnection();
}

// --- packets -----------------------------------------------------------------

void TSimServer::LogSent(int frame, const TReplyPart& part, const char* fault)
{
    // Off, the log keeps just the latest reply rather than growing for a
    // long-running simulator.
    if (!logs_.On)
        logs_.Sent.clear();
    logs_.Sent.push_back(TSentLog{HexChar(frame), part.Type, part.Data, fault});
}

std::string TSimServer::Reply(int frame, const TReplyPart& part, const std::optional<TFault>& fault)
{
    if (!fault) {
        LogSent(frame, part, "");
        return EncodePacket(frame, part.Type, part.Data);
    }
    // Damage may change the frame it writes through written, so the log records the frame actually
    // sent rather than the one answered.
    int written = frame;
    std::string bytes = faults_.Damage(written, part, *fault);
    LogSent(written, part, FaultName(fault->Kind));
    return bytes;
}

std::optional<TReplyPart> TSimServer::Answer(char type, const std::string& data, bool& isCommand)
{
    // isCommand tells HandlePacket to add the command delay; it is set only when the interpreter
    // runs (S or Q), not for R, P, L or O.
    isCommand = false;
    auto command = [&](const std::string& line, const std::string& cmdData) -> std::optional<TReplyPart> {
        isCommand = true;
        // A new command drops any reply parts still waiting for O. A silent result sends nothing,
        // and an empty result is still answered S, empty.
        pendingParts_.clear();
        TCommandReply r = commands_.Execute(line, cmdData);
        if (r.Silent)
            return std::nullopt;
        if (r.Parts.empty())
            return TReplyPart{'S', ""};
        // Example: a three-part reply sends the first part now and keeps two; the next two O
        // packets get them, and a third O gets S, empty.
        pendingParts_.assign(r.Parts.begin() + 1, r.Parts.end());
        return r.Parts.front();
    };
    switch (type) {
    case 'S':
        pendingCommand_ = false;
        return command(data, "");
    case 'R':
        pendingParts_.clear();
        // A second R before Q starts over and drops the data gathered so far.
        pendingCommand_ = true;
        pendingLine_ = data;
        pendingData_.clear();
        return TReplyPart{'O', ""};
    case 'P':
        if (!pendingCommand_)
            return TReplyPart{'L', "No command"};
        pendingData_ += data;
        return TReplyPart{'O', ""};
    case 'Q':
        if (!pendingCommand_)
            return TReplyPart{'L', "No command"};
        pendingCommand_ = false;
        pendingData_ += data;
        // Executes the line from R with the data of every P and of the Q joined in arrival order.
        return command(pendingLine_, pendingData_);
    case 'L':
        pendingCommand_ = false;
        pendingParts_.clear();
        return TReplyPart{'S', ""};
    case 'O':
        if (!pendingParts_.empty()) {
            TReplyPart p = pendingParts_.front();
            pendingParts_.pop_front();
            return p;
        }
        return TReplyPart{'S', ""};
    default:
        return TReplyPart{'L', "Unexpected packet"};
    }
}

TSimServer::TOutgoing TSimServer::HandlePacket(char frameChar, char type, const std::string& data, bool crcOk)
{
    int frame = HexDigit(frameChar);
    TPacketLog log{frameChar, type, data, crcOk, false};
    TOutgoing out;
    // The sequence is checked only on packets with a good CRC and only when the frame changes, so
    // a resend of the same frame neither logs a problem nor advances. Frames wrap after 15: frame
    // 15 expects 1 next, frame 3 expects 4, and frame 0 expects 1.
    if (crcOk) {
        if (frame != lastSeenFrame_) {
            if (frame != expectedFrame_)
                logs_.SequenceProblems.push_back("expected " + std::to_string(expectedFrame_) + ", got " +
                                                 std::to_string(frame));
            expectedFrame_ = frame % 15 + 1;
        }
        lastSeenFrame_ = frame;
    }
    // On every path, including silent ones, this logs the packet when logging is on and wakes
    // WaitForPackets.
    auto done = [&]() {
        if (logs_.On)
            logs_.Received.push_back(log);
        packetArrived_.notify_all();
        return out;
    };
    // A silent register logs the packet but sends nothing, and leaves repeat state and pending
    // requests untouched.
    if (faults_.SilentForPacket())
        return done();
    std::optional<TFault> fault = faults_.Next();
    // Replacing faults send their own bytes instead of a reply; Answer is not called, so the
    // command does not run and repeat state stays as it was.
    if (fault && TSimFaults::Replaces(fault->Kind)) {
        if (fault->Kind == TFaultKind::Raw) {
            out.bytes = fault->Text.value_or("");
        } else if (auto standIn = TSimFaults::StandIn(*fault)) {
            LogSent(frame, *standIn, FaultName(fault->Kind));
            out.bytes = EncodePacket(frame, standIn->Type, standIn->Data);
        }
        return done();
    }
    // Repeat state is not updated here, so the tool's corrected resend is compared with the packet
    // processed before the bad one.
    if (!crcOk) {
        out.bytes = Reply(frame, {'N', ""}, fault);
        return done();
    }
    std::optional<TReplyPart> reply;
    // A repeat must match frame, type and data of the last processed packet. It gets the stored
    // reply, even an empty one, without running the command again or adding the delay.
    if (haveLast_ && frame == lastFrame_ && type == lastType_ && data == lastData_) {
        log.Repeat = true;
        reply = lastReply_;
    } else {
        bool isCommand = false;
        reply = Answer(type, data, isCommand);
        if (isCommand)
            out.delayMs = commandDelayMs_;
        haveLast_ = true;
        lastFrame_ = frame;
        lastType_ = type;
        lastData_ = data;
        lastReply_ = reply;
    }
    if (reply)
        out.bytes = Reply(frame, *reply, fault);
    return done();
}

// --- receiver ----------------------------------------------------------------

TSimServer::TStep TSimServer::TakeText(int64_t now, int64_t& wakeAt, TOutgoing& out)
{
    // Reached only with a non-ESC first byte; until that byte's wire time has passed, the receiver
    // waits for it.
    if (rxTimes_.front() > now) {
        wakeAt = rxTimes_.front();
        return TStep::Wait;
    }
    // A run of text up to the next ESC, as far as it has arrived, taken in
    // one go: noise can be long.
    size_t end = std::min(rx_.find(kEsc), rx_.size());
    // j stops at an ESC, at a byte not yet due, or just after an unlock. Byte 0 is due and is not
    // ESC, so at least one byte is taken and Again always makes progress.
    size_t j = 0;
    bool unlocked = false;
    while (j < end && rxTimes_[j] <= now && !unlocked) {
        text_ += rx_[j++];
        // Keeping the last 64 bytes is enough to hold the code and its terminator.
        if (text_.size() > 64)
            text_.erase(0, text_.size() - 64);
        auto pos = text_.find(kUnlockCode);
        // Checked after each byte, and the code counts only once the byte at pos + 8, right after
        // it, is CR or LF.
        if (pos != std::string::npos && text_.size() > pos + 8 && (text_[pos + 8] == '\r' || text_[pos + 8] == '\n')) {
            text_.clear();
            ++logs_.Unlocks;
            ResetConnection();
            out.bytes = faults_.Silent() ? std::string() : unlockAnswer_;
            // Stopping right after the unlock leaves the later bytes in rx_ until the answer has
            // been written.
            unlocked = true;
        }
    }
    // rx_ and rxTimes_ are trimmed together so they stay the same length.
    rx_.erase(0, j);
    rxTimes_.erase(rxTimes_.begin(), rxTimes_.begin() + static_cast<long>(j));
    return unlocked ? TStep::Send : TStep::Again;
}

TSimServer::TStep TSimServer::TakePacket(int64_t now, int64_t& wakeAt, TOutgoing& out)
{
    // SYNC: one or more ESC, control bytes skipped, then FRAME.
    size_t i = 0;
    // Skips every byte below 0x20, which covers the ESCs (0x1B) and any control bytes; i is then
    // the offset of FRAME.
    while (i < rx_.size() && static_cast<unsigned char>(rx_[i]) < 0x20)
        ++i;
    size_t need = 0;
    long len = 0;
    // Example: ESC ESC "1S0003abc" followed by four CRC digits gives i = 2, len = 3 and need = 2 +
    // 6 + 3 + 4 = 15 bytes.
    if (i + 6 <= rx_.size()) {
        int frame = HexDigit(rx_[i]);
        char type = rx_[i + 1];
        len = ParseHex(rx_.data() + i + 2, 4);
        // A bad header or a type outside L to S drops only the first byte; the next pass looks
        // again from the following byte, which may be another ESC or text.
        if (frame < 0 || type < 'L' || type > 'S' || len < 0) {
            rx_.erase(0, 1);
            rxTimes_.pop_front();
            return TStep::Again;
        }
        need = i + 6 + static_cast<size_t>(len) + 4;
    }
    if (need == 0 || rx_.size() < need) {
        // need is 0 while fewer than i + 6 bytes exist. After 500 ms with no new bytes, the first
        // byte is dropped and the rest parsed again; otherwise the receiver wakes when that span
        // ends.
        if (now - lastRxAt_ >= kPartialPacketNs) {
            rx_.erase(0, 1);
            rxTimes_.pop_front();
            return TStep::Again;
        }
        wakeAt = lastRxAt_ + kPartialPacketNs;
        return TStep::Wait;
    }
    // The whole packet is present, but its last byte's wire time has not passed yet; waiting keeps
    // a reply from leaving before the packet could have arrived.
    if (rxTimes_[need - 1] > now) {
        wakeAt = rxTimes_[need - 1];
        return TStep::Wait;
    }
    std::string body = rx_.substr(i, 6 + static_cast<size_t>(len));
    long crc = ParseHex(rx_.data() + i + 6 + len, 4);
    // Unparseable CRC digits count as a bad checksum, so such a packet is answered N rather than
    // dropped.
    bool crcOk = crc >= 0 && static_cast<uint16_t>(crc) == Crc16(body);
    char frameChar = rx_[i];
    char type = rx_[i + 1];
    std::string data = body.substr(6);
    rx_.erase(0, need);
    rxTimes_.erase(rxTimes_.begin(), rxTimes_.begin() + static_cast<long>(need));
    out = HandlePacket(frameChar, type, data, crcOk);
    return TStep::Send;
}

void TSimServer::ProcessInput(int64_t& wakeAt)
{
    // A wakeAt of 0 on return means no deadline, and Serve then waits without limit.
    wakeAt = 0;
    while (!stopping_) {
        int64_t now = NowNs();
        TOutgoing out;
        {
            // The lock is held only while input is parsed and answered. It is released for the
            // command delay and the write, so setters and WaitForPackets are not blocked for the
            // reply's wire time.
            std::lock_guard lock(mu_);
            if (rx_.empty())
                return;
            TStep step = rx_[0] != kEsc ? TakeText(now, wakeAt, out) : TakePacket(now, wakeAt, out);
            if (step == TStep::Wait)
                return;
            if (step == TStep::Again)
                continue;
        }
        // Stop cuts the delay short, and the reply is then not written.
        if (out.delayMs > 0 && !SleepUntil(NowNs() + out.delayMs * 1'000'000LL))
            return;
        WriteOut(out.bytes);
    }
}

void TSimServer::Receive(const char* p, size_t n)
{
    std::lock_guard lock(mu_);
    int64_t now = NowNs();
    int64_t byteNs = ByteNs();
    lastRxAt_ = now;
    if (logs_.On)
        logs_.RawIn.append(p, n);
    for (size_t i = 0; i < n; ++i) {
        // Each byte ends one byte time after the later of now and the previous byte's end, so a
        // burst read at once is spread out as the wire would spread it. Example: at 9600 baud
        // ByteNs is 1,041,666, and three bytes read at t end at about t + 1.04, 2.08 and 3.13 ms.
        // At baud 0 every byte is due at once.
        rxWireFreeAt_ = std::max(rxWireFreeAt_, now) + byteNs;
        rx_ += p[i];
        rxTimes_.push_back(rxWireFreeAt_);
    }
}

// --- the line ----------------------------------------------------------------

bool TSimServer::SleepUntil(int64_t deadline)
{
    // Returns true at the deadline and false once stopping_ is set; each poll lasts at most 1 s
    // and returns early when the wake pipe is readable.
    while (!stopping_) {
        int64_t left = deadline - NowNs();
        if (left <= 0)
            return true;
        pollfd p{wake_[0], POLLIN, 0};
        PollNs(&p, 1, std::min<int64_t>(left, 1'000'000'000));
    }
    return false;
}

void TSimServer::WriteOut(const std::string& bytes)
{
    if (bytes.empty())
        return;
    int64_t byteNs;
    size_t slice;
    {
        std::lock_guard lock(mu_);
        byteNs = ByteNs();
        // Settings are read once under the lock, so a change made during a write applies from the
        // next reply.
        slice = pacing_ == TPacing::Bytes ? 1 : kWriteSlice;
    }
    // Replies do not overlap on the wire: one that comes while the previous reply's bytes are
    // still notionally going out starts when they end.
    int64_t start = std::max(NowNs(), txWireFreeAt_);
    size_t done = 0;
    size_t stallDone = SIZE_MAX;
    int64_t stallAt = 0;
    // Reports when progress last changed, so the 2 s limit runs from the last write that made
    // headway rather than from the first EAGAIN.
    auto stalledSince = [&](size_t progress) {
        if (progress != stallDone) {
            stallDone = progress;
            stallAt = NowNs();
        }
        return stallAt;
    };
    while (done < bytes.size() && !stopping_) {
        // Each write goes out once the last byte of its slice would be on the wire. Example at
        // 9600 baud, 130 bytes: slices of 64, 64 and 2 go at about start + 66.7, 133.3 and 135.4
        // ms. With byteNs 0 the rest goes in a single write.
        size_t n = byteNs > 0 ? std::min(slice, bytes.size() - done) : bytes.size() - done;
        if (byteNs > 0 && !SleepUntil(start + static_cast<int64_t>(done + n) * byteNs))
            return;
        ssize_t w = line_->Write(bytes.data() + done, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN) {
            // The reader's queue is full: it has stopped reading. A real
            // line would not wait; give up after a while, and at once when
            // the reader has gone.
            if (NowNs() - stalledSince(done) > 2'000'000'000LL)
                break;
            TLineChange change;
            bool readerStays = line_->WaitRoom(wake_[0], 100'000'000, change);
            if (change.Any())
                Changed(change);
            if (!readerStays)
                break;
            continue;
        }
        // Zero or any other error ends the write, and the remaining bytes are not sent.
        if (w <= 0)
            break;
        {
            std::lock_guard lock(mu_);
            if (logs_.On)
                logs_.RawOut.append(bytes, done, static_cast<size_t>(w));
        }
        done += static_cast<size_t>(w);
    }
    // The wire time advances by the whole reply even when the write ended early, so the next reply
    // keeps its spacing.
    txWireFreeAt_ = start + static_cast<int64_t>(bytes.size()) * byteNs;
}

void TSimServer::Serve()
{
    // Wire pacing sleeps in steps of tens of microseconds; the default
    // timer slack of 50 us would add to every one of them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    char buf[4096];
    while (!stopping_) {
        int64_t wakeAt = 0;
        // Bytes already due are answered before the thread blocks again.
        ProcessInput(wakeAt);
        if (stopping_)
            break;
        // Waits until the earliest pending byte is due or the partial-packet span ends, or without
        // limit when nothing is pending.
        int64_t timeout = wakeAt > 0 ? std::max<int64_t>(0, wakeAt - NowNs()) : -1;
        // Any error other than EINTR ends the thread; Running stays true until Stop joins it.
        if (line_->Wait(wake_[0], timeout) < 0 && errno != EINTR)
            break;
        if (stopping_)
            break;
        TLineChange change;
        // The connection is reset before new bytes are stored, so those bytes belong to the new
        // tool.
        ssize_t r = line_->Take(buf, sizeof buf, change);
        if (change.Any())
            Changed(change);
        if (r > 0)
            Receive(buf, static_cast<size_t>(r));
    }
}

} // namespace ecrsim
