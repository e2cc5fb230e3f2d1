#pragma once
// Faults the simulator works into its replies, so that the tool's recovery
// can be tried: a queue of scripted faults, consumed one entry per reply the
// simulator is about to send (an entry with Count > 1 is consumed Count times
// where the kind says so), and with an empty queue faults drawn at a rate
// from a seeded generator. Everything random (which reply, which kind, where
// a Cut falls) comes from that one generator in the order replies are made,
// so a seed replays the same run.

#include "SimPacket.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ecrsim {

enum class TFaultKind {
    Retry,             // Count replies of type N (the packet is not processed)
    Busy,              // Count replies of type M with Text (default "45% Writing"), packet not processed
    WrongFrame,        // the reply carries FRAME + 1 (wrapping 15 -> 0), or Value when 0..15
    BadChecksum,       // the reply's CRC is off by one
    LowerCaseChecksum, // the reply's CRC in lowercase hex digits (valid)
    Garbage,           // Text (default "#!garbage~") is written before the reply
    ExtraEsc,          // Count (default 1) more ESC bytes before the reply's two
    ControlBytes,      // Text (default "\x01\x02\r\n") between the SYNC and FRAME
    Silence,           // Count packets get no answer and are not processed
    Refuse,            // reply type L with Text (default "Refused"), packet not processed
    Truncate,          // only the first Value bytes of the reply are written (default -1: all but 2)
    Cut,               // the reply stops at a point drawn from the seeded generator: after SYNC and
                       // at least one more byte, at most all but one (a line that drops out)
    Raw,               // Text is written instead of the reply, packet not processed
};

struct TFault {
    TFaultKind Kind = TFaultKind::Retry;
    int Count = 1;
    int Value = -1;
    std::optional<std::string> Text = std::nullopt;
};

// The name the sent log gives a fault ("wrong frame").
const char* FaultName(TFaultKind kind);

class TSimFaults {
public:
    void Queue(const TFault& fault);
    // Empties the queue, stops random faults (the generator keeps its state)
    // and ends a silence of GoSilent.
    void Clear();
    size_t Pending() const;
    // rate 0..1 per reply; kinds empty = every fault the tool recovers from
    // within its default limits (Retry, Busy, WrongFrame, BadChecksum,
    // LowerCaseChecksum, Garbage, ExtraEsc, ControlBytes, Truncate, Cut).
    void SetRandom(double rate, uint32_t seed, std::vector<TFaultKind> kinds);

    // The fault for the reply about to be made, or nothing for a clean one.
    // The returned fault's Count is 1 where the queue entry was split.
    std::optional<TFault> Next();

    // The register stops answering for good, as one switched off, unplugged
    // or behind a stopped device server does: once afterPackets more packets
    // have been answered, or afterMs milliseconds have passed from this call,
    // whichever comes first (negative: that limit does not apply), no packet
    // and no unlock text is answered or processed any more. Clear() or
    // another call brings it back.
    void GoSilent(int afterPackets, int afterMs);
    // Asked once per packet received, before Next(): true when it goes
    // unanswered and unprocessed.
    bool SilentForPacket();
    // True once the register has gone silent (the unlock text goes
    // unanswered then).
    bool Silent();

    // A fault of this kind answers in place of the packet, which is then not
    // processed (Retry, Busy, Refuse, Silence, Raw).
    static bool Replaces(TFaultKind kind);
    // The packet such a fault answers with: N, M or L; nothing for Silence
    // and Raw (Raw writes its Text as it is).
    static std::optional<TReplyPart> StandIn(const TFault& fault);

    // The bytes of the reply part with a fault that damages it worked in.
    // frame is the reply's FRAME; on return it is the FRAME actually written.
    std::string Damage(int& frame, const TReplyPart& part, const TFault& fault);

private:
    std::deque<TFault> queue_;
    double rate_ = 0;
    std::mt19937 rng_{1};
    std::vector<TFaultKind> kinds_;
    // GoSilent: packets still answered (negative: no count), and the
    // steady-clock time in ns from which nothing is (0: no time).
    int answersLeft_ = -1;
    int64_t silentFromNs_ = 0;
    bool silent_ = false;
};

} // namespace ecrsim
