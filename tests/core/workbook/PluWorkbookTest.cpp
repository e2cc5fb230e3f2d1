/*
 * Tests the item-list import and export through workbooks and CSV files: text-to-value
 * conversions, export-then-import round trips, fixtures written by other software, refusals and
 * abort, and matching columns by their titles. Export writes a PluTable through a list of
 * TPluSheetColumn. ImportPluWorkbook reads a file back into a PluTable and a TUsedBarcodes
 * together, and the tests check both. The helpers build rows with fixed values, change every field
 * but the number, and copy one field by its kind, so an expected row can be put together from
 * whatever columns a sheet carries. TBulgarian swaps the loaded messages for its lifetime, which
 * decides the language of the titles.
 */
#include "core/app/MsgINISupp.h"
#include "core/base/CodePage.h"
#include "core/base/FileUtil.h"
#include "core/workbook/PluWorkbook.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <tuple>
#include <string>
#include <vector>

namespace {

// Ends in a slash so fixture file names can be appended directly.
const std::string kFixtures = WORKBOOK_FIXTURES "/";

// The table holds code-page text, so expected names are converted before comparing. The result is
// dereferenced unchecked, so only literals the code page can hold are passed.
std::string Cp(const std::string& utf8) { return *Utf8ToCodePage(utf8); }

// Only number, name, barcode, price and flags vary. The other fields get fixed values that Changed
// later moves away from (unit BUC to KG, tax group 2 to 3, and so on), so a field left unread by
// the import stays different from the file's value.
TPluRow MakeRow(int numb, const std::string& name, const std::string& barcode, double price, const std::string& flags)
{
    TPluRow row;
    row.SetInt(TPluField::NUMB, numb);
    row.SetText(TPluField::NAME, name);
    row.SetText(TPluField::UNIT, "BUC");
    row.SetInt(TPluField::TAX_GROUP, 2);
    row.SetInt(TPluField::PAY_TYPE, 1);
    row.SetInt(TPluField::PLU_GROUP, 3);
    row.SetText(TPluField::BARCODE, barcode);
    row.SetFloat(TPluField::PRICE_SELL, price);
    row.SetInt(TPluField::PLU_SUBGROUP, 4);
    row.SetText(TPluField::ALTE_TAXE, "Eco");
    row.SetText(TPluField::TAX_VALUE, "0.10");
    // Every row carries a code-page text in its comment column as well as, at times, in its name.
    row.SetText(TPluField::COMMENT, Cp("бележка"));
    row.SetText(TPluField::FLAGS, flags);
    return row;
}

// The shipped Bulgarian language file, loaded from a copy (loading writes
// missing keys back); the built-in texts return with the object's end.
class TBulgarian {
public:
    TBulgarian()
    {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(BULGARIAN_LNG, text));
        dir_.Write("Bulgarian.lng", text);
        // The copy lives in dir_, so the shipped file is not rewritten when missing keys are added
        // on loading.
        LoadMessages(dir_.File("Bulgarian.lng"));
    }
    // The destructor body runs before dir_ is destroyed, so the built-in texts are back before the
    // copy is deleted, and later code sees English titles again.
    ~TBulgarian() { RestoreBuiltInMessages(); }

private:
    TempDir dir_;
};

// Picks the setter by the field's kind: text fields through Text, the price as the one float
// field, every other field as an integer. Used to lay a file row's value over an expected row, one
// sheet column at a time.
void CopyField(TPluRow& to, const TPluRow& from, TPluField field)
{
    if (PluFieldIsText(field))
        to.SetText(field, from.Text(field));
    else if (field == TPluField::PRICE_SELL)
        to.SetFloat(field, from.PRICE_SELL);
    else
        to.SetInt(field, from.Int(field));
}

// Every field other than the number changed, so that a value read from the
// wrong column or kept where it should change shows.
TPluRow Changed(TPluRow row)
{
    row.SetText(TPluField::NAME, row.NAME + "+");
    row.SetText(TPluField::UNIT, "KG");
    row.SetInt(TPluField::TAX_GROUP, 3);
    row.SetInt(TPluField::PAY_TYPE, 6);
    row.SetInt(TPluField::PLU_GROUP, 7);
    row.SetInt(TPluField::PLU_SUBGROUP, 8);
    // A row without barcode stays without one, so no "9" reaches the used set. For "4000,5000" the
    // result is "4000,50009": only the last barcode of the list changes.
    row.SetText(TPluField::BARCODE, row.BARCODE.empty() ? "" : row.BARCODE + "9");
    // For example 12.5 becomes 15.0, a price no other row holds.
    row.SetFloat(TPluField::PRICE_SELL, row.PRICE_SELL + 2.5);
    row.SetText(TPluField::ALTE_TAXE, "Lux");
    row.SetText(TPluField::TAX_VALUE, "0.20");
    row.SetText(TPluField::COMMENT, "new");
    row.SetText(TPluField::FLAGS, "010000000");
    return row;
}

// Removes the third design column. Every later column moves one to the left, so the fourth title
// lands in sheet column 3 and the last one (Flags) in column 12, leaving column 13 empty.
std::vector<TPluSheetColumn> WithoutUnit()
{
    std::vector<TPluSheetColumn> columns = PluDesignSheetColumns();
    columns.erase(columns.begin() + 2);
    return columns;
}

} // namespace

// SheetTextToInt gives 0 for anything that is not a whole number in int range. SheetTextToNumber
// gives -1 for unreadable text, the same value "-1" itself yields.
TEST(PluWorkbookConversions, IntegersAndNumbersAsTheImportReadsThem)
{
    // "$1F" is read as hexadecimal (31). "99999999999" is beyond int range and gives 0, as "1.5"
    // does.
    const std::vector<std::pair<std::string, int>> ints = {
        {"12", 12}, {"-3", -3}, {"$1F", 31}, {"1.5", 0}, {"abc", 0}, {"", 0}, {"99999999999", 0}};
    for (const auto& [text, value] : ints)
        EXPECT_EQ(SheetTextToInt(text), value) << text;
    // Point and comma both serve as the decimal mark. "1,5,0" has two marks and is unreadable
    // (-1).
    const std::vector<std::pair<std::string, double>> numbers = {
        {"1.5", 1.5}, {"1,5", 1.5}, {"0", 0}, {"-1", -1}, {"1,5,0", -1}, {"abc", -1}, {"", -1}, {"2.5", 2.5}};
    for (const auto& [text, value] : numbers)
        EXPECT_DOUBLE_EQ(SheetTextToNumber(text), value) << text;
}

// What the export writes, the import gives back: barcodes with leading zeros
// and of 18 digits, several barcodes, flags with leading zeros, Cyrillic.
TEST(PluWorkbook, ExportThenImportGivesTheSameItems)
{
    TempDir dir;
    PluTable table;
    table.AppendRow(MakeRow(1, Cp("Кашкавал"), "0012345678905", 12.5, "000000001"));
    table.AppendRow(MakeRow(2, "Milk", "123456789012345678,4000", 0.999, "100000000"));
    // 29999 is the highest number the table takes; the refusals test below shows 30000 refused.
    table.AppendRow(MakeRow(29999, "Last", "", 0, "000000010"));
    int pumped = 0;
    // The callback runs once per item row (three here). Returning false each time lets the export
    // finish; the comma operator counts first and then yields false.
    ExportPluWorkbook(dir.File("list.xlsx"), table, PluDesignSheetColumns(), {}, [&] { return ++pumped, false; });
    EXPECT_EQ(pumped, 3);

    PluTable back;
    // Number 5 is not in the file, yet afterwards the table holds exactly the file's three rows:
    // the import replaces the list and does not merge into it.
    back.AppendRow(MakeRow(5, "replaced", "", 1, "000000000"));
    TUsedBarcodes used;
    const TPluImportResult result = ImportPluWorkbook(dir.File("list.xlsx"), back, used, {});
    EXPECT_EQ(result.ErrorText, "");
    ASSERT_EQ(back.Count(), 3);
    // Whole rows are compared, so the code-page name, the 18-digit barcode, the barcode list and
    // the flags with leading zeros must all survive.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.Row(i), table.Row(i)) << i;
    EXPECT_TRUE(used.RefusesDuplicates());
    // Three barcodes: "0012345678905", "123456789012345678" and "4000". The empty barcode of item
    // 29999 adds none.
    EXPECT_EQ(used.Count(), 3);
    EXPECT_TRUE(used.Contains("0012345678905"));
}

// The rows 1 to 100 are sorted in descending order, so the chosen rows come out as 90, 50, 10
// whatever the order of the ids.
TEST(PluWorkbook, ExportFollowsColumnsAndSelection)
{
    TempDir dir;
    PluTable table;
    for (int n = 1; n <= 100; ++n)
        table.AppendRow(MakeRow(n, "Item " + std::to_string(n), "", n, "000000001"));
    table.Sort(TPluField::NUMB, false);
    // Rows 10, 50 and 90 by their ids; the sheet keeps the table's order.
    const std::vector<TPluRowId> chosen = {table.Id(table.FindNumber(10)), table.Id(table.FindNumber(90)),
                                           table.Id(table.FindNumber(50))};
    ExportPluWorkbook(dir.File("some.xlsx"), table, WithoutUnit(), chosen, {});
    // 13 is the most columns read. It equals the design column count: WithoutUnit leaves 12, and
    // column 13 reads back empty.
    const TWorkbookSheet sheet = ReadWorkbookSheet(dir.File("some.xlsx"), 13);
    // Row 1 is left empty, titles are on row 2 and items start on row 3, so three items end on row
    // 5.
    EXPECT_EQ(sheet.LastRow(), 5);
    EXPECT_EQ(sheet.CellText(2, 3), "Tax Group");
    EXPECT_EQ(sheet.CellText(2, 12), "Flags");
    EXPECT_EQ(sheet.CellText(2, 13), "");
    EXPECT_EQ(sheet.CellText(3, 1), "90");
    EXPECT_EQ(sheet.CellText(4, 1), "50");
    EXPECT_EQ(sheet.CellText(5, 1), "10");
    // "2" is MakeRow's tax group; "Tax Group" is this column's title once the third design column
    // is gone.
    EXPECT_EQ(sheet.CellText(5, 3), "2");
    EXPECT_EQ(sheet.CellText(5, 12), "000000001");

    PluTable empty;
    ExportPluWorkbook(dir.File("empty.xlsx"), empty, PluDesignSheetColumns(), {}, {});
    const TWorkbookSheet titles = ReadWorkbookSheet(dir.File("empty.xlsx"), 13);
    // An empty table still gets the empty row and the titles, so the last row is 2.
    EXPECT_EQ(titles.LastRow(), 2);
    EXPECT_EQ(titles.CellText(2, 1), "Number");
    EXPECT_EQ(titles.CellText(2, 8), "Department");
}

// The import's edge cases in lists written by openpyxl and by LibreOffice.
TEST(PluWorkbook, ImportsWorkbooksOfOtherSoftware)
{
    // Each fixture exists in these four formats, and every format must give the same result.
    for (const std::string maker : {".openpyxl.xlsx", ".lo.xlsx", ".lo.ods", ".lo.xls"}) {
        SCOPED_TRACE(maker);
        PluTable table;
        TUsedBarcodes used;
        TPluImportResult r = ImportPluWorkbook(kFixtures + "plu-edge" + maker, table, used, {});
        // The refusal comes on sheet row 6, yet the rows read before it stay in the table
        // (RowsRead 3).
        EXPECT_EQ(r.ErrorText, "Excel file contain invalid data.\r\nRow: 6 Column: 6\r\nInvalid PLU price \"-1\"");
        EXPECT_EQ(r.RowsRead, 3);
        ASSERT_EQ(table.Count(), 3);
        const TPluRow& first = table.Row(0);
        // The long name comes back cut short.
        EXPECT_EQ(first.NAME, "Long quoted name of ");
        EXPECT_EQ(first.BARCODE, "0012345678905");
        EXPECT_DOUBLE_EQ(first.PRICE_SELL, 1.25);
        EXPECT_EQ(first.PLU_GROUP, 3);
        EXPECT_EQ(first.FLAGS, "000000000");
        const TPluRow& second = table.Row(1);
        EXPECT_EQ(second.NAME, Cp("Хляб"));
        EXPECT_EQ(second.BARCODE, "123456789012345678");
        EXPECT_DOUBLE_EQ(second.PRICE_SELL, 1.5);
        EXPECT_EQ(second.PLU_GROUP, 0);
        EXPECT_EQ(second.TAX_GROUP, 1);
        EXPECT_EQ(second.TAX_VALUE, "0.10");
        EXPECT_EQ(second.FLAGS, "000000001");
        EXPECT_DOUBLE_EQ(table.Row(2).PRICE_SELL, 0);
        // Only the first two items carry barcodes.
        EXPECT_EQ(used.Count(), 2);

        // Both are emptied so the next fixture starts from nothing.
        table.Clear();
        used = TUsedBarcodes();
        // Two rows with one number: the later row wins, but the barcodes of both rows stay in the
        // used set.
        r = ImportPluWorkbook(kFixtures + "plu-dup-numbers" + maker, table, used, {});
        EXPECT_EQ(r.ErrorText, "");
        ASSERT_EQ(table.Count(), 1);
        EXPECT_EQ(table.Row(0).NAME, "Second");
        EXPECT_EQ(table.Row(0).BARCODE, "222");
        EXPECT_TRUE(used.Contains("111") && used.Contains("222"));

        // Same table and set as before. The refusal is charged to column 14, past the 13 sheet
        // columns, and the item read before it stays.
        r = ImportPluWorkbook(kFixtures + "plu-dup-barcode" + maker, table, used, {});
        EXPECT_EQ(r.ErrorText, "Excel file contain invalid data.\r\nRow: 4 Column: 14\r\nString list does not allow duplicates");
        ASSERT_EQ(table.Count(), 1);
        EXPECT_EQ(table.Row(0).NAME, "One");

        // An empty sheet still clears the table and the used set, even though the set held
        // barcodes before.
        r = ImportPluWorkbook(kFixtures + "plu-a3-empty" + maker, table, used, {});
        EXPECT_EQ(r.ErrorText, "");
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(used.Count(), 0);
    }
}

TEST(PluWorkbook, ImportRefusalsAndAbort)
{
    TempDir dir;
    PluTable table;
    table.AppendRow(MakeRow(9, "Kept", "", 1, "000000000"));
    TUsedBarcodes used;
    // A file that is no workbook changes nothing.
    EXPECT_THROW(ImportPluWorkbook(kFixtures + "make_fixtures.py", table, used, {}), EWorkbook);
    EXPECT_EQ(table.Count(), 1);

    // A number the table refuses is charged to column 14 with the table's text;
    // a character outside the code page to its cell.
    TSheetData data;
    // Index 2 is sheet row 3, the first item row below the empty row and the titles.
    data.Rows.resize(5);
    data.Rows[2] = {TSheetCell::OfNumber(30000), TSheetCell::OfText("x"), {}, TSheetCell::OfNumber(2), {},
                    TSheetCell::OfNumber(1), TSheetCell::OfNumber(1), TSheetCell::OfNumber(1), TSheetCell::OfNumber(1)};
    WriteWorkbook(dir.File("big.xlsx"), data);
    TPluImportResult r = ImportPluWorkbook(dir.File("big.xlsx"), table, used, {});
    EXPECT_EQ(r.Row, 3);
    EXPECT_EQ(r.Column, 14);
    EXPECT_EQ(r.ErrorText.rfind("Excel file contain invalid data.\r\nRow: 3 Column: 14\r\nField NUMB: 30000", 0), 0u)
        << r.ErrorText;
    // Unlike the unreadable file, this refusal comes after the list was cleared, so the kept item
    // is gone.
    EXPECT_EQ(table.Count(), 0);

    data.Rows[2][0] = TSheetCell::OfNumber(1);
    data.Rows[2][1] = TSheetCell::OfText("Tea \xE2\x98\x95"); // U+2615
    WriteWorkbook(dir.File("cup.xlsx"), data);
    r = ImportPluWorkbook(dir.File("cup.xlsx"), table, used, {});
    EXPECT_EQ(r.ErrorText, "Excel file contain invalid data.\r\nRow: 3 Column: 2\r\n"
                           "The cell holds a character that the code page WINDOWS-1251 cannot hold.");

    // Abort before the second row keeps the first.
    data.Rows[2][1] = TSheetCell::OfText("Tea");
    // Rows 3 and 4 are both valid, with numbers 1 and 2.
    data.Rows[3] = data.Rows[2];
    data.Rows[3][0] = TSheetCell::OfNumber(2);
    WriteWorkbook(dir.File("two.xlsx"), data);
    int calls = 0;
    bool stop = false;
    // The callback latches to true once one item is in the table, so the second row is never
    // stored.
    r = ImportPluWorkbook(dir.File("two.xlsx"), table, used, [&] {
        ++calls;
        return stop = stop || table.Count() == 1;
    });
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(r.ErrorText, "");
    EXPECT_EQ(table.Count(), 1);
    // More than 13 calls for two rows shows the callback is asked more often than once per row.
    EXPECT_GT(calls, 13);
}

// A sheet exported with hidden and reordered columns, in either language, is
// read by its titles: each field from its own column, a field without a
// column kept from the item the table held (or a new item's start values).
TEST(PluWorkbookTitles, ColumnsAreFoundByTheirTitles)
{
    using F = TPluField;
    enum class Lang { English, Bulgarian };
    const struct {
        const char* name;
        std::vector<int> columns; // design positions from 0, in the sheet's order
        Lang exported, imported;
        std::vector<std::pair<int, std::string>> retitled; // sheet column from 0, its title
        // Fields whose column got a foreign title and so must not be read.
        std::vector<F> notRead;
    } cases[] = {
        {"hidden", {0, 1, 3, 4, 6, 7, 8, 9, 10, 11}, Lang::English, Lang::English, {}, {}},
        {"reordered", {5, 12, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}, Lang::English, Lang::English, {}, {}},
        {"hidden and reordered", {12, 5, 1, 0, 7, 4}, Lang::Bulgarian, Lang::Bulgarian, {}, {}},
        {"English titles read in Bulgarian", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, Lang::English,
         Lang::Bulgarian, {}, {}},
        {"design order in Bulgarian", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Lang::Bulgarian,
         Lang::Bulgarian, {}, {}},
        // Case and blanks do not matter; a column of another title is not read.
        {"other titles among ours", {6, 0, 5}, Lang::English, Lang::English,
         {{0, "Notes"}, {1, " nUMBER\t"}, {2, "  SELL price"}}, {F::PAY_TYPE}},
        // Without one title the export writes, the design columns are read.
        {"no known title", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Lang::English, Lang::English,
         {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {4, "E"}, {5, "F"}, {6, "G"}, {7, "H"}, {8, "I"}, {9, "J"},
          {10, "K"}, {11, "L"}, {12, "M"}},
         {}},
    };
    // Each case goes through both the xlsx and the CSV writer and reader.
    for (const auto& c : cases)
    for (const std::string fileName : {"list.xlsx", "list.csv"}) {
        SCOPED_TRACE(std::string(c.name) + " " + fileName);
        TempDir dir;
        PluTable table;
        // The table holds numbers 1, 2 and 9. The file holds 2, 1 and a new 7, so item 9 must
        // disappear and the order must follow the file.
        table.AppendRow(MakeRow(1, Cp("Кашкавал"), "0012345678905", 12.5, "000000001"));
        table.AppendRow(MakeRow(2, "Milk", "4000,5000", 0.999, "100000000"));
        table.AppendRow(MakeRow(9, "Gone", "", 3, "000000000"));
        // Indexed by number minus one, for items 1 and 2.
        const TPluRow was[] = {table.Row(0), table.Row(1)};
        PluTable file;
        file.AppendRow(Changed(table.Row(1)));
        file.AppendRow(Changed(table.Row(0)));
        file.AppendRow(Changed(MakeRow(7, "New", "7007", 4, "000000000")));

        std::vector<TPluSheetColumn> columns;
        {
            // The language object lives only in this block. Titles are taken in the export
            // language, and the built-in texts return before the import unless the import loads
            // Bulgarian itself.
            std::optional<TBulgarian> language;
            if (c.exported == Lang::Bulgarian)
                language.emplace();
            const std::vector<TPluSheetColumn> design = PluDesignSheetColumns();
            for (const int position : c.columns)
                columns.push_back(design[static_cast<size_t>(position)]);
        }
        // Retitling happens after the language is gone, so the replaced titles do not depend on
        // it.
        for (const auto& [column, title] : c.retitled)
            columns[static_cast<size_t>(column)].Title = title;
        ExportPluWorkbook(dir.File(fileName), file, columns, {}, {});

        std::optional<TBulgarian> language;
        if (c.imported == Lang::Bulgarian)
            language.emplace();
        TUsedBarcodes used;
        const TPluImportResult result = ImportPluWorkbook(dir.File(fileName), table, used, {});
        EXPECT_EQ(result.ErrorText, "");
        ASSERT_EQ(table.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const TPluRow& given = file.Row(i);
            // Fields without a column come from the table's old item, or from a new item's start
            // values for number 7. Then every read column overlays the file's value.
            TPluRow expected;
            if (given.NUMB == 7) {
                // As the item dialog starts a new item.
                expected.SetText(F::UNIT, "BUC");
                expected.SetInt(F::TAX_GROUP, 2);
                expected.SetInt(F::PAY_TYPE, 1);
                expected.SetInt(F::PLU_GROUP, 1);
                expected.SetInt(F::PLU_SUBGROUP, 1);
                expected.SetText(F::FLAGS, "000000000");
            } else {
                expected = was[given.NUMB - 1];
            }
            expected.SetInt(F::NUMB, given.NUMB);
            for (const TPluSheetColumn& column : columns)
                if (std::find(c.notRead.begin(), c.notRead.end(), column.Field) == c.notRead.end())
                    CopyField(expected, given, column.Field);
            EXPECT_EQ(table.Row(i), expected) << "row " << i;
            // Barcodes kept from the old item because their column was hidden must also be in the
            // used set.
            for (const std::string& barcode : PluBarcodes(expected.BARCODE))
                EXPECT_TRUE(used.Contains(barcode)) << barcode;
        }
    }
}

// Titles the import cannot follow refuse the file before the list changes;
// a refused cell is named by its own column in the sheet.
TEST(PluWorkbookTitles, RefusalsNameTheSheetsColumns)
{
    using F = TPluField;
    // Builds a column with a title that can differ from the design one.
    const auto column = [](F field, const std::string& title) { return TPluSheetColumn {field, title}; };
    // A tax group of 0 is refused, as the third case's error shows.
    TPluRow zeroVat = MakeRow(4, "Tea", "", 1, "000000000");
    zeroVat.SetInt(F::TAX_GROUP, 0);
    const struct {
        const char* name;
        std::vector<TPluSheetColumn> columns;
        std::string error;
        const char* left; // the one item the list holds afterwards
    } cases[] = {
        {"a title twice",
         {column(F::NUMB, "Number"), column(F::PRICE_SELL, "Sell Price"), column(F::PAY_TYPE, " sell price")},
         "Row: 2 Column: 3\r\nThe column title \"sell price\" is the title of column 2 as well.", "Kept"},
        {"no number column",
         {column(F::NAME, "PLU Name"), column(F::PRICE_SELL, "Sell Price")},
         "Row: 2 Column: 1\r\nNo column is titled \"Number\": the rows cannot be matched to items without it.",
         "Kept"},
        {"a cell in a moved column",
         {column(F::NAME, "PLU Name"), column(F::PRICE_SELL, "Sell Price"), column(F::TAX_GROUP, "Tax Group"),
          column(F::NUMB, "Number")},
         "Row: 4 Column: 3\r\nInvalid PLU VAT group \"0\"", "Coffee"},
    };
    // The export writes the list with the case's columns; the import reads it into a table already
    // holding "Kept" and barcode "99".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PluTable file;
        file.AppendRow(MakeRow(3, "Coffee", "", 2, "000000000"));
        file.AppendRow(zeroVat);
        ExportPluWorkbook(dir.File("list.xlsx"), file, c.columns, {}, {});

        PluTable table;
        table.AppendRow(MakeRow(9, "Kept", "99", 1, "000000000"));
        TUsedBarcodes used;
        used.Add("99");
        const TPluImportResult result = ImportPluWorkbook(dir.File("list.xlsx"), table, used, {});
        // The first two cases fail on the titles row (row 2) before any change. The third fails on
        // row 4, the second item, after Coffee from row 3 is stored.
        EXPECT_EQ(result.ErrorText, "Excel file contain invalid data.\r\n" + c.error);
        ASSERT_EQ(table.Count(), 1);
        EXPECT_EQ(table.Row(0).NAME, c.left);
        // "99" stays in the used set only while the list is untouched. Once the import starts, the
        // set is cleared along with the table.
        EXPECT_EQ(used.Contains("99"), std::string(c.left) == "Kept");
    }
}

// CSV from other programs has its titles on line 1 and the items right
// below; without a known title there, the design columns are read from line 2.
TEST(PluWorkbookTitles, CsvTitlesOnTheFirstLine)
{
    const struct {
        const char* name;
        std::string text;
        std::string error;
        std::vector<std::tuple<int, std::string, double, int>> items; // number, name, price, VAT group
    } cases[] = {
        {"our titles",
         "Sell Price;Number;PLU Name;Tax Group\r\n1,25;5;Хляб;3\r\n\"0,5\";6;Мляко;1\r\n", "",
         {{5, Cp("Хляб"), 1.25, 3}, {6, Cp("Мляко"), 0.5, 1}}},
        {"a vat group left out",
         "Number,PLU Name\n7,Tea\n", "", {{7, "Tea", 0, 2}}},
        {"titles of another program",
         "Code;Name;Measure;VAT;EAN;Price;Pay;Dept;Group;Tax;Value;Note;Marks\r\n"
         "8;Salt;KG;4;;0.9;1;1;1;;;;000000000\r\n",
         "", {{8, "Salt", 0.9, 4}}},
        {"a refused cell", "PLU Name;Number;Sell Price\r\nTea;5;1\r\nCake;6;abc\r\n",
         "Excel file contain invalid data.\r\nRow: 3 Column: 3\r\nInvalid PLU price \"abc\"", {{5, "Tea", 1, 2}}},
    };
    // Each text is written as a file and imported into an empty table; the rows read before a
    // refusal stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("list.csv", c.text);
        PluTable table;
        TUsedBarcodes used;
        const TPluImportResult result = ImportPluWorkbook(dir.File("list.csv"), table, used, {});
        EXPECT_EQ(result.ErrorText, c.error);
        ASSERT_EQ(table.Count(), static_cast<int>(c.items.size()));
        for (int i = 0; i < table.Count(); ++i) {
            const auto& [numb, name, price, vat] = c.items[static_cast<size_t>(i)];
            EXPECT_EQ(table.Row(i).NUMB, numb);
            EXPECT_EQ(table.Row(i).NAME, name);
            EXPECT_DOUBLE_EQ(table.Row(i).PRICE_SELL, price);
            EXPECT_EQ(table.Row(i).TAX_GROUP, vat);
        }
    }
}
