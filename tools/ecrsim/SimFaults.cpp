/*
 * Keeps the fault state of one simulator. Next hands out queued faults in order; with an empty
 * queue it draws from rng_ at rate_. GoSilent sets limits that SilentForPacket and Silent check on
 * each packet. Replaces and StandIn decide whether a fault answers in place of the command. Damage
 * encodes a reply part with the fault worked in and draws Cut points from the same generator, so
 * the order of calls decides what a seed replays.
 */
#include "SimFaults.h"
#include "SimPoll.h"

#include <algorithm>

namespace ecrsim {

const char* FaultName(TFaultKind kind)
{
    switch (kind) {
    case TFaultKind::Retry: return "retry";
    case TFaultKind::Busy: return "busy";
    case TFaultKind::WrongFrame: return "wrong frame";
    case TFaultKind::BadChecksum: return "bad checksum";
    case TFaultKind::LowerCaseChecksum: return "lower-case checksum";
    case TFaultKind::Garbage: return "garbage";
    case TFaultKind::ExtraEsc: return "extra ESC";
    case TFaultKind::ControlBytes: return "control bytes";
    case TFaultKind::Silence: return "silence";
    case TFaultKind::Refuse: return "refuse";
    case TFaultKind::Truncate: return "truncate";
    case TFaultKind::Cut: return "cut";
    case TFaultKind::Raw: return "raw";
    }
    // Reached only for a value outside the listed kinds.
    return "?";
}

void TSimFaults::Queue(const TFault& fault) { queue_.push_back(fault); }

void TSimFaults::Clear()
{
    queue_.clear();
    rate_ = 0;
    // With both limits at -1, answersLeft_ becomes -1, the deadline becomes 0 and silent_ becomes
    // false.
    GoSilent(-1, -1);
}

size_t TSimFaults::Pending() const { return queue_.size(); }

void TSimFaults::SetRandom(double rate, uint32_t seed, std::vector<TFaultKind> kinds)
{
    rate_ = std::clamp(rate, 0.0, 1.0);
    // Reseeding restarts the sequence, so the same seed and the same order of replies repeat the
    // same faults.
    rng_.seed(seed);
    kinds_ = std::move(kinds);
}

std::optional<TFault> TSimFaults::Next()
{
    if (!queue_.empty()) {
        TFault f = queue_.front();
        // Only these kinds spend Count one reply at a time. For other kinds Count is a parameter
        // (for example the ESC count of ExtraEsc), so the entry is popped whole. Example Retry
        // with Count 3: the entry goes 3 to 2 to 1 and is popped on the third call, each time
        // returning Count 1.
        bool counted = f.Kind == TFaultKind::Retry || f.Kind == TFaultKind::Busy || f.Kind == TFaultKind::Silence;
        if (counted && queue_.front().Count > 1) {
            --queue_.front().Count;
            f.Count = 1;
        } else {
            queue_.pop_front();
        }
        return f;
    }
    // One uniform draw is made per call only while rate_ is above 0, so a rate of 0 leaves the
    // generator untouched.
    if (rate_ > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < rate_) {
        static const std::vector<TFaultKind> kRecoverable = {
            TFaultKind::Retry,    TFaultKind::Busy,         TFaultKind::WrongFrame,
            TFaultKind::BadChecksum, TFaultKind::LowerCaseChecksum, TFaultKind::Garbage,
            TFaultKind::ExtraEsc, TFaultKind::ControlBytes, TFaultKind::Truncate, TFaultKind::Cut};
        const auto& kinds = kinds_.empty() ? kRecoverable : kinds_;
        // Random faults carry the defaults: Count 1, Value -1 and no Text.
        TFault f;
        f.Kind = kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(rng_)];
        return f;
    }
    return std::nullopt;
}

void TSimFaults::GoSilent(int afterPackets, int afterMs)
{
    answersLeft_ = afterPackets;
    // Example afterMs 250 gives a deadline of now + 250,000,000 ns. A negative value leaves 0,
    // which means no deadline.
    silentFromNs_ = afterMs >= 0 ? NowNs() + afterMs * 1'000'000LL : 0;
    // A zero for either limit silences at once.
    silent_ = afterPackets == 0 || afterMs == 0;
}

bool TSimFaults::Silent()
{
    // The deadline is only checked when asked, on each packet or unlock text.
    if (!silent_ && silentFromNs_ != 0 && NowNs() >= silentFromNs_)
        silent_ = true;
    return silent_;
}

bool TSimFaults::SilentForPacket()
{
    if (Silent())
        return true;
    // Example afterPackets 2: the first packet takes it to 1, the second to 0 and is still
    // answered, and the third is silent. A negative count never counts down.
    if (answersLeft_ > 0 && --answersLeft_ == 0)
        silent_ = true; // this packet is the last one answered
    return false;
}

bool TSimFaults::Replaces(TFaultKind kind)
{
    switch (kind) {
    case TFaultKind::Retry:
    case TFaultKind::Busy:
    case TFaultKind::Refuse:
    case TFaultKind::Silence:
    case TFaultKind::Raw:
        return true;
    default:
        return false;
    }
}

std::optional<TReplyPart> TSimFaults::StandIn(const TFault& fault)
{
    switch (fault.Kind) {
    case TFaultKind::Retry: return TReplyPart{'N', ""};
    case TFaultKind::Busy: return TReplyPart{'M', fault.Text.value_or("45% Writing")};
    case TFaultKind::Refuse: return TReplyPart{'L', fault.Text.value_or("Refused")};
    default: return std::nullopt;
    }
}

std::string TSimFaults::Damage(int& frame, const TReplyPart& part, const TFault& fault)
{
    std::string pkt;
    switch (fault.Kind) {
    case TFaultKind::WrongFrame:
        // Example: frame 15 with no Value gives 0. The caller sees the written FRAME through the
        // reference.
        frame = (fault.Value >= 0 && fault.Value <= 15) ? fault.Value : (frame + 1) & 15;
        pkt = EncodePacket(frame, part.Type, part.Data);
        break;
    case TFaultKind::BadChecksum: {
        pkt = EncodePacket(frame, part.Type, part.Data);
        // The body is the packet without the leading ESC pair and the four CRC digits. The cast
        // wraps a CRC of 0xFFFF plus one to 0.
        std::string body = pkt.substr(2, pkt.size() - 6);
        pkt = std::string(2, kEsc) + body + Hex4(static_cast<uint16_t>(Crc16(body) + 1));
        break;
    }
    case TFaultKind::LowerCaseChecksum:
        pkt = EncodePacket(frame, part.Type, part.Data, true);
        break;
    case TFaultKind::Garbage:
        pkt = fault.Text.value_or("#!garbage~") + EncodePacket(frame, part.Type, part.Data);
        break;
    case TFaultKind::ExtraEsc:
        // A Count below 1 still adds one ESC.
        pkt = std::string(static_cast<size_t>(std::max(fault.Count, 1)), kEsc) + EncodePacket(frame, part.Type, part.Data);
        break;
    case TFaultKind::ControlBytes:
        pkt = EncodePacket(frame, part.Type, part.Data);
        // Offset 2 is just after the ESC pair and before FRAME.
        pkt.insert(2, fault.Text.value_or("\x01\x02\r\n"));
        break;
    case TFaultKind::Truncate: {
        pkt = EncodePacket(frame, part.Type, part.Data);
        // The default keeps all but the last two CRC digits. A Value beyond the size keeps the
        // whole packet.
        size_t keep = fault.Value >= 0 ? static_cast<size_t>(fault.Value) : pkt.size() - 2;
        pkt.resize(std::min(keep, pkt.size()));
        break;
    }
    case TFaultKind::Cut:
        pkt = EncodePacket(frame, part.Type, part.Data);
        // A packet has at least 12 bytes, so the length kept ranges from 3 (the ESC pair and one
        // byte) to all but the last byte.
        pkt.resize(std::uniform_int_distribution<size_t>(3, pkt.size() - 1)(rng_));
        break;
    default:
        pkt = EncodePacket(frame, part.Type, part.Data);
    }
    return pkt;
}

} // namespace ecrsim
