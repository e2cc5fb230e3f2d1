// The changes of one PLU list sent to several registers at once, each a
// simulator on a pty of its own.

#include "core/plu/RegisterFleet.h"

#include "ecrsim/EcrSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

using F = TPluField;

TPluRow Row(int numb, double price = 1.25, int subgroup = 1)
{
    TPluRow r;
    r.SetInt(F::NUMB, numb);
    r.SetText(F::NAME, "Item " + std::to_string(numb));
    r.SetText(F::UNIT, "BUC");
    r.SetInt(F::TAX_GROUP, 2);
    r.SetInt(F::PAY_TYPE, 1);
    r.SetInt(F::PLU_GROUP, 1);
    r.SetInt(F::PLU_SUBGROUP, subgroup);
    r.SetText(F::FLAGS, "000000000");
    r.SetFloat(F::PRICE_SELL, price);
    return r;
}

// A refusal of the register for the write of one PLU file, every time.
std::optional<ecrsim::TCommandReply> RefuseWriteOf(int numb, const std::string& line)
{
    if (line != "put /sd0/db0/" + std::to_string(numb))
        return std::nullopt;
    ecrsim::TCommandReply reply;
    reply.Parts = {{'L', "Disk full"}};
    return reply;
}

class RegisterFleetTest : public ::testing::Test {
protected:
    void StartRegisters(int count)
    {
        for (int i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<ecrsim::TEcrSim>());
            ASSERT_TRUE(sims.back()->Start()) << sims.back()->Error();
            targets.push_back({0, sims.back()->DevicePath(), nullptr});
        }
    }

    void Fill(const std::vector<TPluRow>& rows)
    {
        for (const TPluRow& row : rows)
            table.AppendRow(row);
    }

    // The rows of the table the register does not hold as they would be
    // sent; empty when the whole list reached it.
    std::vector<uint32_t> Differing(const TEcrTarget& target) const
    {
        TEcrDevice ecr;
        ecr.SetTarget(target);
        TECR_PLU_List held;
        EXPECT_TRUE(ecr.ReadAllPlues(held)) << ecr.LastError;
        TPluRegisterState state;
        state.Assign(held);
        std::vector<uint32_t> numbers;
        for (const TPluRowId id : ChangedPluRows(table, state))
            numbers.push_back(static_cast<uint32_t>(table.Row(table.Position(id)).NUMB));
        return numbers;
    }

    std::vector<TFleetOutcome> Run(const std::function<void(const TFleetProgress&)>& progress = {})
    {
        return SendChangesToRegisters(table, targets, kRegisterPluLimits, progress, abort);
    }

    std::vector<std::unique_ptr<ecrsim::TEcrSim>> sims;
    std::vector<TEcrTarget> targets;
    PluTable table;
    std::atomic<bool> abort{false};
};

TEST_F(RegisterFleetTest, TheSameListReachesEveryRegisterWhateverEachHeld)
{
    StartRegisters(3);
    Fill({Row(1), Row(2, 3.5), Row(3), Row(4)});
    sims[0]->FillSample(3); // other values for 1..3
    // The third register holds the list already, but 2 at another price.
    {
        TEcrDevice ecr;
        ecr.SetTarget(targets[2]);
        TECR_PLU_List records;
        for (int p = 0; p < table.Count(); ++p)
            records.push_back(PluRecordFromRow(table.Row(p)));
        records[1].Price = 2;
        ASSERT_TRUE(ecr.WriteAllPlues(records)) << ecr.LastError;
    }

    std::mutex mutex;
    std::vector<std::vector<TFleetPhase>> phases(3);
    const auto outcomes = Run([&](const TFleetProgress& p) {
        const std::lock_guard<std::mutex> lock(mutex);
        auto& seen = phases.at(static_cast<std::size_t>(p.Register));
        if (seen.empty() || seen.back() != p.Phase)
            seen.push_back(p.Phase);
    });

    ASSERT_EQ(outcomes.size(), 3u);
    const int expectChanged[] = {3, 0, 1}, expectNew[] = {1, 4, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("register " + std::to_string(i));
        EXPECT_TRUE(outcomes[i].Ok()) << outcomes[i].Error;
        EXPECT_EQ(outcomes[i].Count.Changed, expectChanged[i]);
        EXPECT_EQ(outcomes[i].Count.New, expectNew[i]);
        EXPECT_EQ(outcomes[i].Report.Save.Written, expectChanged[i] + expectNew[i]);
        EXPECT_TRUE(outcomes[i].Invalid.empty());
        EXPECT_EQ(Differing(targets[i]), std::vector<uint32_t>{});
        EXPECT_EQ(phases[i], (std::vector<TFleetPhase>{TFleetPhase::Reading, TFleetPhase::Sending,
                                                       TFleetPhase::Verifying, TFleetPhase::Done}));
    }
}

// One register stops answering in the middle of its writes, one cannot be
// opened at all: each fails alone, the others finish.
TEST_F(RegisterFleetTest, ARegisterThatGoesAwayFailsAlone)
{
    StartRegisters(3);
    std::vector<TPluRow> rows;
    for (int n = 1; n <= 30; ++n)
        rows.push_back(Row(n));
    Fill(rows);
    ecrsim::TEcrSim& silent = *sims[1];
    silent.SetCommandHandler([&silent](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
        if (line == "put /sd0/db0/10")
            silent.GoSilent(0);
        return std::nullopt;
    });
    targets.push_back({0, "/nonexistent/tty-of-no-register", nullptr});

    const auto outcomes = Run();

    for (const std::size_t i : {0u, 2u}) {
        EXPECT_TRUE(outcomes[i].Ok()) << outcomes[i].Error;
        EXPECT_EQ(Differing(targets[i]), std::vector<uint32_t>{});
    }
    const TFleetOutcome& gone = outcomes[1];
    EXPECT_EQ(gone.Phase, TFleetPhase::Failed);
    EXPECT_FALSE(gone.Ok());
    EXPECT_TRUE(gone.Report.Save.Gone);
    EXPECT_FALSE(gone.Error.empty());
    // The write the silence began with is still answered; the next one is not.
    EXPECT_EQ(gone.Report.Save.Written, 10);
    EXPECT_EQ(gone.Report.Count(TPluChangeResult::Failed), 1);
    EXPECT_EQ(gone.Report.Count(TPluChangeResult::NotSent), 19);
    EXPECT_EQ(gone.Report.Count(TPluChangeResult::Verified), 0) << "the read-back never happened";

    const TFleetOutcome& absent = outcomes[3];
    EXPECT_EQ(absent.Phase, TFleetPhase::Failed);
    EXPECT_NE(absent.Error.find("ReadAllPlues"), std::string::npos) << absent.Error;
    EXPECT_EQ(absent.Report.Save.Written, 0);
}

// A row the check refuses is named on every register and sent to none; a
// row one register refuses is tried once more, then skipped, there alone.
TEST_F(RegisterFleetTest, RefusedRowsAreNamedAndTheRestGoes)
{
    StartRegisters(2);
    Fill({Row(1), Row(2, 1.25, 11), Row(3), Row(4)});
    sims[1]->SetCommandHandler(
        [](const std::string& line, const std::string&) { return RefuseWriteOf(3, line); });

    const auto outcomes = Run();

    for (const TFleetOutcome& o : outcomes) {
        EXPECT_EQ(o.Phase, TFleetPhase::Done);
        EXPECT_FALSE(o.Ok());
        ASSERT_EQ(o.Invalid.size(), 1u);
        EXPECT_EQ(o.Invalid[0].Number, 2u);
        EXPECT_EQ(o.Report.Count(TPluChangeResult::Invalid), 1);
    }
    EXPECT_EQ(outcomes[0].Report.Count(TPluChangeResult::Verified), 3);
    EXPECT_EQ(outcomes[1].Report.Count(TPluChangeResult::Verified), 2);
    ASSERT_EQ(outcomes[1].Report.Count(TPluChangeResult::Failed), 1);
    const auto failed = std::find_if(outcomes[1].Report.Rows.begin(), outcomes[1].Report.Rows.end(),
                                     [](const TPluChangeOutcome& r) { return r.Result == TPluChangeResult::Failed; });
    EXPECT_EQ(failed->Sent.Number, 3u);
    EXPECT_NE(failed->Error.find("Disk full"), std::string::npos) << failed->Error;
    EXPECT_EQ(Differing(targets[0]), std::vector<uint32_t>{2});
    EXPECT_EQ(Differing(targets[1]), (std::vector<uint32_t>{2, 3}));
}

// Abort, asked from another thread while every register is sending, stops
// them all between two records.
TEST_F(RegisterFleetTest, AbortStopsEveryRegisterBetweenRecords)
{
    StartRegisters(3);
    std::vector<TPluRow> rows;
    for (int n = 1; n <= 60; ++n)
        rows.push_back(Row(n));
    Fill(rows);
    for (auto& sim : sims)
        sim->SetCommandDelay(5);

    std::mutex mutex;
    std::vector<int> sent(3, 0);
    const auto outcomes = Run([&](const TFleetProgress& p) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (p.Phase == TFleetPhase::Sending)
            sent[static_cast<std::size_t>(p.Register)] = p.Done;
        if (std::all_of(sent.begin(), sent.end(), [](int n) { return n >= 3; }))
            abort = true;
    });

    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("register " + std::to_string(i));
        EXPECT_EQ(outcomes[i].Phase, TFleetPhase::Aborted);
        EXPECT_FALSE(outcomes[i].Ok());
        EXPECT_TRUE(outcomes[i].Report.Save.Cancelled);
        const int written = outcomes[i].Report.Save.Written;
        EXPECT_GE(written, 3);
        EXPECT_LT(written, 60);
        // What the register holds is exactly what the report says was written.
        EXPECT_EQ(Differing(targets[i]).size(), static_cast<std::size_t>(60 - written));
    }
}

TEST_F(RegisterFleetTest, NoRegistersNoWork)
{
    Fill({Row(1)});
    EXPECT_TRUE(Run().empty());
}

} // namespace
