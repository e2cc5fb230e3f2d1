// What the register is known to hold, and which rows differ from it.

#include "core/plu/PluChanges.h"
#include "core/plu/PluTransfer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using F = TPluField;

// The register's record of item numb, as a read gives it (tax id included).
TECR_PLU Held(int numb)
{
    TECR_PLU plu;
    plu.Number = static_cast<uint32_t>(numb);
    plu.Name = "Item " + std::to_string(numb);
    plu.Unit = "BUC";
    plu.Price = 1.25;
    plu.Group = plu.SubGroup = plu.PayType = 1;
    plu.TaxGroup = 2;
    plu.AlteTaxeId = 3;
    plu.AlteTaxeName = "Eco tax";
    return plu;
}

// The row "Load from ECR" makes of it.
TPluRow Row(int numb) { return PluRowFromRecord(Held(numb)); }

} // namespace

TEST(PluChanges, RowAgainstTheRegistersRecord)
{
    struct Case {
        const char* what;
        std::function<void(TPluRow&)> editRow;
        std::function<void(TECR_PLU&)> editHeld;
        TPluChange expected;
    } cases[] = {
        {"as loaded", {}, {}, TPluChange::Unchanged},
        {"price", [](TPluRow& r) { r.SetFloat(F::PRICE_SELL, 1.26); }, {}, TPluChange::Changed},
        {"name", [](TPluRow& r) { r.SetText(F::NAME, "Item 7b"); }, {}, TPluChange::Changed},
        {"barcode", [](TPluRow& r) { r.SetText(F::BARCODE, "501"); }, {}, TPluChange::Changed},
        {"flag", [](TPluRow& r) { r.SetText(F::FLAGS, "100000000"); }, {}, TPluChange::Changed},
        {"tax by name", [](TPluRow& r) { r.SetText(F::ALTE_TAXE, "Deposit"); }, {}, TPluChange::Changed},
        // The register holds an id the row does not carry: the name decides.
        {"tax id", {}, [](TECR_PLU& p) { p.AlteTaxeId = 9; }, TPluChange::Unchanged},
        // VAT 1 is sent as 2, whichever side holds the 1.
        {"row VAT 1", [](TPluRow& r) { r.SetInt(F::TAX_GROUP, 1); }, {}, TPluChange::Unchanged},
        {"register VAT 1", {}, [](TECR_PLU& p) { p.TaxGroup = 1; }, TPluChange::Unchanged},
        {"VAT 3", [](TPluRow& r) { r.SetInt(F::TAX_GROUP, 3); }, {}, TPluChange::Changed},
        {"pay type 0 and 1 alike", {}, [](TECR_PLU& p) { p.PayType = 0; }, TPluChange::Unchanged},
        {"pay type", [](TPluRow& r) { r.SetInt(F::PAY_TYPE, 2); }, {}, TPluChange::Changed},
        // The price as the file carries it, at 15 digits.
        {"price noise", [](TPluRow& r) { r.SetFloat(F::PRICE_SELL, 1.25 + 1e-15); }, {}, TPluChange::Unchanged},
        // A name longer than the table keeps is what a loaded row sends.
        {"long name", [](TPluRow& r) { r.SetText(F::NAME, std::string(20, 'n')); },
         [](TECR_PLU& p) { p.Name = std::string(40, 'n'); }, TPluChange::Unchanged},
        {"marked deleted", [](TPluRow& r) { r.SetText(F::FLAGS, PluFlagsMarkedDeleted(r.FLAGS)); }, {},
         TPluChange::Changed},
        {"deleted on both", [](TPluRow& r) { r.SetText(F::FLAGS, PluFlagsMarkedDeleted(r.FLAGS)); },
         [](TECR_PLU& p) { p.Flags[kPluDeletedFlag] = true; }, TPluChange::Unchanged},
        {"deleted on the register only", {}, [](TECR_PLU& p) { p.Flags[kPluDeletedFlag] = true; },
         TPluChange::Changed},
        {"another number", [](TPluRow& r) { r.SetInt(F::NUMB, 8); }, {}, TPluChange::New},
    };
    for (const Case& c : cases) {
        TPluRow row = Row(7);
        TECR_PLU held = Held(7);
        if (c.editRow)
            c.editRow(row);
        if (c.editHeld)
            c.editHeld(held);
        TPluRegisterState state;
        state.Assign({held});
        EXPECT_EQ(state.Compare(row), c.expected) << c.what;
        ASSERT_NE(state.Find(7), nullptr);
        EXPECT_EQ(*state.Find(7), held) << c.what; // kept as read
    }
}

TEST(PluChanges, StateFollowsReadsAndSends)
{
    PluTable table;
    for (int n : {1, 2, 3, 4})
        table.AppendRow(Row(n));

    // Nothing known: every row is new.
    TPluRegisterState state;
    TPluChangeCount count;
    EXPECT_EQ(ChangedPluRows(table, state, &count).size(), 4u);
    EXPECT_EQ(count.New, 4);
    EXPECT_EQ(count.Changed, 0);

    // A read: rows 1..3 held, 3 with another price; 9 held but not listed,
    // an entry numbered 0 passed over.
    TECR_PLU other = Held(3);
    other.Price = 2;
    state.Assign({Held(1), Held(2), other, Held(9), TECR_PLU{}});
    EXPECT_EQ(state.Count(), 4);
    EXPECT_EQ(state.MissingFrom(table), (std::vector<uint32_t>{9}));
    table.Sort(F::NUMB, false);
    EXPECT_EQ(ChangedPluRows(table, state, &count), (std::vector<TPluRowId>{table.Id(0), table.Id(1)}));
    EXPECT_EQ(table.Row(0).NUMB, 4); // in the current order
    EXPECT_EQ(count.New, 1);
    EXPECT_EQ(count.Changed, 1);

    // What a send read back replaces what was known; a new read replaces all.
    state.Remember(Held(3));
    state.Remember(Held(4));
    EXPECT_TRUE(ChangedPluRows(table, state).empty());
    state.Assign({Held(1)});
    EXPECT_EQ(ChangedPluRows(table, state).size(), 3u);
    EXPECT_EQ(state.Find(9), nullptr);
    state.Clear();
    EXPECT_TRUE(state.Empty());

    // A register number no row can have is known, never matched, and missing.
    TECR_PLU big = Held(1);
    big.Number = 30000;
    state.Assign({big});
    EXPECT_EQ(state.MissingFrom(table), (std::vector<uint32_t>{30000}));
}
