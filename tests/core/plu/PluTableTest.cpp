// The PLU table: the field rules on stored rows, its two orders, sort and
// search, and what it tells a grid.

#include "core/base/CodePage.h"
#include "core/plu/PluTable.h"

#include <gtest/gtest.h>

namespace {

using F = TPluField;

// Converts a UTF-8 literal into the code page the table stores, so Cyrillic names sort and match
// as stored rows do; the optional is dereferenced directly, so each literal used must be
// convertible.
std::string Cp(const char* utf8) { return *Utf8ToCodePage(utf8); }

// Builds a row through the field setters; the default flags are nine zeros, which count as a live
// row.
TPluRow Row(int numb, const std::string& name = "", const std::string& flags = "000000000", double price = 0)
{
    TPluRow r;
    r.SetInt(F::NUMB, numb);
    r.SetText(F::NAME, name);
    r.SetText(F::FLAGS, flags);
    r.SetFloat(F::PRICE_SELL, price);
    return r;
}

// Lists the numbers in display order, positions 0 to Count() - 1, so a sort can be checked as one
// vector.
std::vector<int> Numbers(const PluTable& t)
{
    std::vector<int> n;
    for (int p = 0; p < t.Count(); ++p)
        n.push_back(t.Row(p).NUMB);
    return n;
}

// Records what the table tells a grid model.
struct Recorder : TPluTableObserver {
    // Each callback adds one text in call order, so a test can compare the exact sequence a grid
    // would see.
    std::vector<std::string> log;
    void BeginReset() override { log.push_back("BeginReset"); }
    void EndReset() override { log.push_back("EndReset"); }
    void BeginAppend(int p) override { log.push_back("BeginAppend " + std::to_string(p)); }
    void EndAppend() override { log.push_back("EndAppend"); }
    void BeginRemove(int p) override { log.push_back("BeginRemove " + std::to_string(p)); }
    void EndRemove() override { log.push_back("EndRemove"); }
    void BeginReorder() override { log.push_back("BeginReorder"); }
    void EndReorder() override { log.push_back("EndReorder"); }
    void RowsChanged(int a, int b) override { log.push_back("RowsChanged " + std::to_string(a) + " " + std::to_string(b)); }
    void CurrentChanged(int p) override { log.push_back("Current " + std::to_string(p)); }
};

} // namespace

TEST(PluTableRules, RowsWrittenDirectlyGetTheSameRulesWhenStored)
{
    PluTable table;
    TPluRow row = Row(1, "a");
    // Thirty characters set directly are cut to twenty when the row is stored.
    row.COMMENT = std::string(30, 'c');
    table.AppendRow(row);
    EXPECT_EQ(table.Row(0).COMMENT, std::string(20, 'c'));

    // Number 0 is refused on append, and the count stays 1, so a refused row is never half added.
    row.NUMB = 0;
    EXPECT_THROW(table.AppendRow(row), EPluFieldError);
    EXPECT_EQ(table.Count(), 1);
    row.NUMB = 2;
    // A refused SetRow leaves the whole stored row as it was, number 1 included, not only the
    // failing price.
    row.PRICE_SELL = -1;
    EXPECT_THROW(table.SetRow(0, row), EPluFieldError);
    EXPECT_EQ(table.Row(0).NUMB, 1);

    // Close empties the table, and appends throw until Open; after reopening, the first append
    // lands at position 0 again.
    table.Close();
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.Count(), 0);
    EXPECT_THROW(table.AppendRow(Row(1)), std::logic_error);
    table.Open();
    EXPECT_EQ(table.AppendRow(Row(1)), 0);
}

TEST(PluTableRules, MarkDeletedSetsFlagEightAndKeepsTheRow)
{
    PluTable table;
    table.AppendRow(Row(1, "", "11"));
    // The short flags "11" are padded to nine characters, and the eighth is set to 1.
    table.MarkDeleted(0);
    EXPECT_EQ(table.Row(0).FLAGS, "110000010");
    EXPECT_EQ(table.Count(), 1);
}

TEST(PluTableRules, NewNumberIsTheHighestLiveNumberPlusOne)
{
    PluTable table;
    EXPECT_EQ(table.ProposeNumber(), 1);
    // The eighth flag marks the row deleted, so its 40 is left out and the proposal stays 1.
    table.AppendRow(Row(40, "", "000000010"));
    EXPECT_EQ(table.ProposeNumber(), 1); // all rows deleted
    table.AppendRow(Row(7, "", ""));     // empty flags: live
    EXPECT_EQ(table.ProposeNumber(), 8);
    // Eight characters whose last is 1 still count as deleted.
    table.AppendRow(Row(29999, "", "00000001")); // deleted by a short text
    EXPECT_EQ(table.ProposeNumber(), 8);
    table.AppendRow(Row(29999));
    EXPECT_EQ(table.ProposeNumber(), 30000);
}

TEST(PluTableOrder, SortIsStableWithoutRegardToCaseAndOneTime)
{
    PluTable table;
    table.AppendRow(Row(1, Cp("ябълка")));
    table.AppendRow(Row(2, "beta"));
    table.AppendRow(Row(3, "Alpha"));
    table.AppendRow(Row(4, "BETA"));
    table.AppendRow(Row(5, Cp("Ёж")));
    table.AppendRow(Row(6, "alpha"));
    table.SetCurrent(1);

    // Ascending, without regard to case and stable: Alpha (3) comes before alpha (6) and beta (2)
    // before BETA (4) in append order; the Cyrillic names follow the Latin ones.
    table.Sort(F::NAME, true);
    EXPECT_EQ(Numbers(table), (std::vector<int>{3, 6, 2, 4, 5, 1}));
    EXPECT_EQ(table.CurrentRow().NUMB, 2); // the current row stays the same row
    // Descending still keeps equal names in append order, so 2 stays before 4 and 3 before 6.
    table.Sort(F::NAME, false);
    EXPECT_EQ(Numbers(table), (std::vector<int>{1, 5, 2, 4, 3, 6}));

    // The sort is applied once: a new row goes to the end, and the current row moves onto it.
    table.AppendRow(Row(0 + 9, "aaa"));
    EXPECT_EQ(table.Row(6).NUMB, 9); // appended after the last, not sorted in
    EXPECT_EQ(table.Current(), 6);

    table.SetRow(0, Row(1, "x", "", 3));
    table.SetRow(1, Row(5, "x", "", 1));
    // Only rows 1 and 5 have prices (3 and 1); the rows at 0 keep their previous order after them.
    table.Sort(F::PRICE_SELL, false);
    EXPECT_EQ(Numbers(table), (std::vector<int>{1, 5, 2, 4, 3, 6, 9}));
    table.Sort(F::NUMB, true);
    EXPECT_EQ(Numbers(table), (std::vector<int>{1, 2, 3, 4, 5, 6, 9}));
}

TEST(PluTableOrder, SelectionIsWalkedInCreationOrderAndBookmarksFollowTheirRow)
{
    PluTable table;
    for (int n : {30, 10, 20})
        table.AppendRow(Row(n));
    const TPluRowId first = table.Id(0);
    table.Sort(F::NUMB, true); // 10 20 30
    // Positions 2, 0 and 1 hold 30, 10 and 20; the ids come back in append order, and the repeated
    // position 0 is dropped.
    const auto ids = table.CreationOrder({2, 0, 1, 0});
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(table.Row(table.Position(ids[0])).NUMB, 30);
    EXPECT_EQ(table.Row(table.Position(ids[1])).NUMB, 10);
    EXPECT_EQ(table.Row(table.Position(ids[2])).NUMB, 20);

    table.SetCurrent(1);
    const TPluRowId mark = table.Bookmark();
    table.Sort(F::NUMB, false);
    table.SetCurrent(0);
    EXPECT_TRUE(table.GotoBookmark(mark));
    EXPECT_EQ(table.CurrentRow().NUMB, 20);

    // Removing a row keeps the others' ids; the current row moves to the row
    // that takes the removed one's place.
    table.RemoveRow(table.Position(first));
    EXPECT_EQ(table.Position(first), -1);
    EXPECT_EQ(table.Row(table.Position(mark)).NUMB, 20);
    table.SetCurrent(1);
    // With no row after the removed one, the current row falls back to the new last row.
    table.RemoveRow(1);
    EXPECT_EQ(table.Current(), 0);
    table.Clear();
    EXPECT_EQ(table.Current(), -1);
    EXPECT_FALSE(table.GotoBookmark(mark));
    table.AppendRow(Row(1));
    // Ids are not reused after Clear, so an old bookmark never finds a new row.
    EXPECT_NE(table.Id(0), mark);
    EXPECT_EQ(table.Position(mark), -1);
}

TEST(PluTableSearch, TextByPrefixWithoutCaseAndNumbersByEquality)
{
    PluTable table;
    table.AppendRow(Row(3, "Mineral water", "", 1.2));
    table.AppendRow(Row(1, Cp("Мляко"), "", 0.5));
    table.AppendRow(Row(2, "milk", "", 0.5));
    table.Sort(F::NUMB, true); // 1 2 3

    // Searching runs in position order: after the number sort, milk at position 1 is the first
    // name starting with MI.
    EXPECT_EQ(table.Find(F::NAME, "MI"), 1);
    EXPECT_EQ(table.Find(F::NAME, Cp("мля")), 0);
    EXPECT_EQ(table.Find(F::NAME, "milky"), -1);
    // An empty prefix matches the first row.
    EXPECT_EQ(table.Find(F::NAME, ""), 0);
    EXPECT_EQ(table.Find(F::PRICE_SELL, 1.2), 2);
    EXPECT_EQ(table.Find(F::NUMB, 3.0), 2);
    EXPECT_EQ(table.Find(F::NUMB, 2.5), -1);

    table.SetCurrent(2);
    EXPECT_FALSE(table.Locate(F::NAME, "x"));
    EXPECT_EQ(table.Current(), 2);
    // 0.5 matches positions 0 and 1; Locate moves to the first, while a failed Locate leaves the
    // current row alone.
    EXPECT_TRUE(table.Locate(F::PRICE_SELL, 0.5));
    EXPECT_EQ(table.Current(), 0);
    EXPECT_THROW(table.Find(F::NAME, 1.0), std::logic_error);
}

TEST(PluTableSearch, RowsByNumberFollowSortsEditsAndRemovals)
{
    PluTable table;
    table.AppendRow(Row(7, "a"));
    table.AppendRow(Row(8, "b"));
    table.AppendRow(Row(7, "c"));
    table.Sort(F::NAME, false); // c b a
    // FindNumber gives the first position in display order, and PositionsWithNumber gives every
    // one.
    EXPECT_EQ(table.FindNumber(7), 0);
    EXPECT_EQ(table.PositionsWithNumber(7), (std::vector<int>{0, 2}));
    table.SetRow(0, Row(9, "c"));
    EXPECT_EQ(table.FindNumber(7), 2);
    EXPECT_EQ(table.FindNumber(9), 0);
    table.RemoveRow(2);
    EXPECT_EQ(table.FindNumber(7), -1);
    EXPECT_EQ(table.FindNumber(0), -1);
    EXPECT_EQ(table.FindNumber(30000), -1);
}

TEST(PluTableObservers, GridHearsEachChangeOrOneResetWhileSuspended)
{
    PluTable table;
    Recorder grid;
    table.AddObserver(&grid);
    table.AppendRow(Row(1));
    table.AppendRow(Row(2));
    table.SetRow(0, Row(3));
    table.Sort(F::NUMB, true);
    table.RemoveRow(0);
    // Each append reports itself and then the new current row; SetRow reports only the changed
    // range; after the sort, the current row (number 2) is reported at its new position 0.
    EXPECT_EQ(grid.log, (std::vector<std::string>{
                            "BeginAppend 0", "EndAppend", "Current 0", "BeginAppend 1", "EndAppend", "Current 1",
                            "RowsChanged 0 0", "BeginReorder", "EndReorder", "Current 0", "BeginRemove 0",
                            "EndRemove", "Current 0"}));

    grid.log.clear();
    {
        // Only the outermost guard reports, and two changes to one row come out as a single
        // RowsChanged.
        TPluUpdateGuard outer(table);
        TPluUpdateGuard inner(table);
        table.SetRow(0, Row(4));
        table.MarkDeleted(0);
    }
    EXPECT_EQ(grid.log, (std::vector<std::string>{"RowsChanged 0 0"}));

    grid.log.clear();
    {
        // A Clear and a thousand appends under a guard collapse into one reset, plus the last row
        // as current.
        TPluUpdateGuard quiet(table);
        table.Clear();
        for (int n = 1; n <= 1000; ++n)
            table.AppendRow(Row(n));
    }
    EXPECT_EQ(grid.log, (std::vector<std::string>{"BeginReset", "EndReset", "Current 999"}));
    table.RemoveObserver(&grid);
    table.AppendRow(Row(1));
    EXPECT_EQ(grid.log.size(), 3u);
}
