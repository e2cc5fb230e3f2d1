// Fault injection on its own: which fault each reply gets, and the exact
// bytes a damaging fault makes of a reply.

#include "ecrsim/SimFaults.h"

#include <gtest/gtest.h>

#include <set>

using namespace ecrsim;

namespace {

// Draws one fault per reply and joins their FaultName texts, each followed by ";", with "-" for a
// reply that gets none, so a whole run of draws can be compared as one string such as
// "silence;silence;busy;-;".
std::string Kinds(TSimFaults& faults, int replies)
{
    std::string out;
    for (int i = 0; i < replies; ++i) {
        auto f = faults.Next();
        out += f ? FaultName(f->Kind) : "-";
        out += ";";
    }
    return out;
}

} // namespace

TEST(SimFaults, QueueSplitsOnlyTheKindsThatCount)
{
    TSimFaults faults;
    faults.Queue({TFaultKind::Retry, 2});
    faults.Queue({TFaultKind::ExtraEsc, 3}); // Count is its number of ESC, not of replies
    faults.Queue({TFaultKind::Silence, 2});
    faults.Queue({TFaultKind::Busy, 1, -1, "10%"});
    EXPECT_EQ(faults.Pending(), 4u);
    auto first = faults.Next();
    ASSERT_TRUE(first);
    // The queued Retry of count 2 comes out as a fault for one reply with Count 1; Pending still
    // says 4 because one retry stays queued.
    EXPECT_EQ(first->Count, 1);
    EXPECT_EQ(faults.Pending(), 4u);
    auto second = faults.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Kind, TFaultKind::Retry);
    auto esc = faults.Next();
    ASSERT_TRUE(esc);
    EXPECT_EQ(esc->Kind, TFaultKind::ExtraEsc);
    EXPECT_EQ(esc->Count, 3);
    // The ESC fault took a single reply for all three of its ESC bytes, each silence takes a reply
    // of its own, busy one more, and the fourth draw finds the queue empty.
    EXPECT_EQ(Kinds(faults, 4), "silence;silence;busy;-;");
    EXPECT_EQ(faults.Pending(), 0u);
}

TEST(SimFaults, StandInsForThePacket)
{
    struct {
        TFault fault;
        bool replaces;
        std::string standIn; // type and data, "" for none
    } cases[] = {
        {{TFaultKind::Retry}, true, "N"},
        {{TFaultKind::Busy}, true, "M45% Writing"},
        {{TFaultKind::Busy, 1, -1, "9% Busy"}, true, "M9% Busy"},
        {{TFaultKind::Refuse}, true, "LRefused"},
        {{TFaultKind::Refuse, 1, -1, "No paper"}, true, "LNo paper"},
        {{TFaultKind::Silence}, true, ""},
        {{TFaultKind::Raw, 1, -1, "x"}, true, ""},
        {{TFaultKind::Cut}, false, ""},
        {{TFaultKind::WrongFrame}, false, ""},
    };
    // Replaces says whether a fault sends something else in place of the reply; StandIn gives that
    // packet as type letter plus data, using the fault's own text when one is set. Silence and Raw
    // replace the reply yet have no such packet, and Cut and WrongFrame damage the reply instead.
    for (const auto& tc : cases) {
        EXPECT_EQ(TSimFaults::Replaces(tc.fault.Kind), tc.replaces) << FaultName(tc.fault.Kind);
        auto part = TSimFaults::StandIn(tc.fault);
        EXPECT_EQ(part ? part->Type + part->Data : "", tc.standIn) << FaultName(tc.fault.Kind);
    }
}

TEST(SimFaults, DamageToTheReplyBytes)
{
    const TReplyPart part{'S', "ab"};
    // Body is the packet without its two SYNC ESC bytes and four checksum characters: of the 14
    // bytes, the 8 from index 2 on, "3S0002ab".
    const std::string clean = EncodePacket(3, 'S', "ab"); // ESC ESC "3S0002ab" CRC
    const std::string body = clean.substr(2, clean.size() - 6);
    struct {
        TFaultKind kind;
        int count, value;
        int frame;
        std::string bytes;
        int writtenFrame;
    } cases[] = {
        {TFaultKind::WrongFrame, 1, -1, 3, EncodePacket(4, 'S', "ab"), 4},
        {TFaultKind::WrongFrame, 1, -1, 15, EncodePacket(0, 'S', "ab"), 0},
        {TFaultKind::WrongFrame, 1, 9, 3, EncodePacket(9, 'S', "ab"), 9},
        {TFaultKind::BadChecksum, 1, -1, 3, "\x1b\x1b" + body + Hex4(static_cast<uint16_t>(Crc16(body) + 1)), 3},
        {TFaultKind::LowerCaseChecksum, 1, -1, 3, EncodePacket(3, 'S', "ab", true), 3},
        {TFaultKind::Garbage, 1, -1, 3, "#!garbage~" + clean, 3},
        {TFaultKind::ExtraEsc, 3, -1, 3, "\x1b\x1b\x1b" + clean, 3},
        {TFaultKind::ExtraEsc, 0, -1, 3, "\x1b" + clean, 3},
        {TFaultKind::ControlBytes, 1, -1, 3, "\x1b\x1b\x01\x02\r\n" + clean.substr(2), 3},
        {TFaultKind::Truncate, 1, -1, 3, clean.substr(0, clean.size() - 2), 3},
        {TFaultKind::Truncate, 1, 5, 3, clean.substr(0, 5), 3},
        {TFaultKind::Truncate, 1, 500, 3, clean, 3},
    };
    TSimFaults faults;
    // Damage takes the frame by reference and writes back the one it used: WrongFrame moves 3 to
    // 4, wraps 15 to 0, or takes the value 9. Every other kind leaves 3. ExtraEsc with count 0
    // still adds one ESC, and a Truncate length past the end leaves the packet whole.
    for (const auto& tc : cases) {
        int frame = tc.frame;
        EXPECT_EQ(faults.Damage(frame, part, TFault{tc.kind, tc.count, tc.value}), tc.bytes) << FaultName(tc.kind);
        EXPECT_EQ(frame, tc.writtenFrame) << FaultName(tc.kind);
    }
    // A text of its own takes the place of the default noise.
    int frame = 3;
    EXPECT_EQ(faults.Damage(frame, part, {TFaultKind::Garbage, 1, -1, "zz"}), "zz" + clean);
    EXPECT_EQ(faults.Damage(frame, part, {TFaultKind::ControlBytes, 1, -1, "\x05"}), "\x1b\x1b\x05" + clean.substr(2));
}

TEST(SimFaults, CutsFallInsideThePacketAtSeededPoints)
{
    const std::string clean = EncodePacket(1, 'S', "0123456789");
    // The rate of 0 draws no faults of its own; the seed alone picks where each of the forty Cuts
    // falls, and every result must be a prefix of the clean packet.
    auto cuts = [&](uint32_t seed) {
        TSimFaults faults;
        faults.SetRandom(0, seed, {});
        std::vector<size_t> lengths;
        for (int i = 0; i < 40; ++i) {
            int frame = 1;
            const std::string got = faults.Damage(frame, {'S', "0123456789"}, {TFaultKind::Cut});
            EXPECT_EQ(got, clean.substr(0, got.size()));
            lengths.push_back(got.size());
        }
        return lengths;
    };
    const auto lengths = cuts(5);
    EXPECT_EQ(lengths, cuts(5));
    // SYNC and at least one more byte, never the whole packet.
    const std::set<size_t> seen(lengths.begin(), lengths.end());
    // At least 3 bytes means both SYNC ESC bytes and one more; more than five distinct lengths
    // shows the cut point moves between draws.
    EXPECT_GE(*seen.begin(), 3u);
    EXPECT_LT(*seen.rbegin(), clean.size());
    EXPECT_GT(seen.size(), 5u);
}

TEST(SimFaults, RandomFaultsFollowTheSeedAndTheKinds)
{
    auto draw = [](double rate, uint32_t seed, std::vector<TFaultKind> kinds) {
        TSimFaults faults;
        faults.SetRandom(rate, seed, std::move(kinds));
        return Kinds(faults, 200);
    };
    // The leading ";" lets every kind be looked up as ";kind;", the first draw too. An empty kinds
    // list draws from the recoverable kinds, and seed 7 must repeat exactly while seed 8 differs.
    const std::string a = ";" + draw(0.5, 7, {});
    EXPECT_EQ(a, ";" + draw(0.5, 7, {}));
    EXPECT_NE(a, ";" + draw(0.5, 8, {}));
    // Every recoverable kind turns up, and nothing that is not recoverable.
    for (const char* kind : {"retry", "busy", "wrong frame", "bad checksum", "lower-case checksum", "garbage",
                             "extra ESC", "control bytes", "truncate", "cut"})
        EXPECT_NE(a.find(std::string(";") + kind + ";"), std::string::npos) << kind;
    EXPECT_NE(a.find(";-;"), std::string::npos);
    for (const char* kind : {"silence", "refuse", "raw"})
        EXPECT_EQ(a.find(kind), std::string::npos) << kind;

    // At rate 1 every reply gets a fault, so "-" never shows, and naming kinds lets
    // non-recoverable ones such as silence and raw be drawn.
    const std::string only = draw(1, 3, {TFaultKind::Silence, TFaultKind::Raw});
    EXPECT_EQ(only.find("-"), std::string::npos);
    for (const char* kind : {"retry", "cut", "busy"})
        EXPECT_EQ(only.find(kind), std::string::npos) << kind;
    std::string none;
    for (int i = 0; i < 200; ++i)
        none += "-;";
    EXPECT_EQ(draw(0, 3, {}), none);

    // The queue goes first; clearing stops the random ones.
    TSimFaults faults;
    // Rate 1 with Cut alone would fault every reply, so the first draw showing refuse proves the
    // queue is served before random faults.
    faults.SetRandom(1, 1, {TFaultKind::Cut});
    faults.Queue({TFaultKind::Refuse});
    EXPECT_EQ(Kinds(faults, 2), "refuse;cut;");
    faults.Clear();
    EXPECT_EQ(Kinds(faults, 2), "-;-;");
}

TEST(SimFaults, GoSilentAfterSoManyPacketsOrSoLong)
{
    TSimFaults faults;
    EXPECT_FALSE(faults.Silent());
    // Two more packets answered, the time a minute away: the count wins.
    faults.GoSilent(2, 60000);
    // The first packet leaves one of the two, so both checks stay false. Silent only reports and
    // does not count; after the second packet the count is spent and the next checks are true.
    EXPECT_FALSE(faults.SilentForPacket());
    EXPECT_FALSE(faults.Silent());
    EXPECT_FALSE(faults.SilentForPacket());
    EXPECT_TRUE(faults.Silent());
    EXPECT_TRUE(faults.SilentForPacket());
    faults.Clear();
    EXPECT_FALSE(faults.SilentForPacket());

    // With -1 packets the count sets no limit, and 60000 ms has not passed yet; 0 ms is silent at
    // once, and a count of 0 silences the very next packet.
    faults.GoSilent(-1, 60000);
    EXPECT_FALSE(faults.SilentForPacket());
    faults.GoSilent(-1, 0);
    EXPECT_TRUE(faults.Silent());
    faults.GoSilent(0, -1);
    EXPECT_TRUE(faults.SilentForPacket());
    // Another call starts afresh.
    faults.GoSilent(-1, -1);
    EXPECT_FALSE(faults.SilentForPacket());
}
