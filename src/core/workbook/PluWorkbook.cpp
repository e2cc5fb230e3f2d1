/*
 * Moves the PLU table to and from a spreadsheet. Export writes the chosen rows below an empty
 * first row and a title row, one cell per given column. Import finds the title row and maps its
 * titles, in the current language or in English, to the thirteen design positions through
 * LayoutOfTitles. It then empties the table and the barcode register and rebuilds them row by row,
 * checking each cell. It stops at the first empty number cell, at abort, or at the first failing
 * row, and keeps the rows stored before that point.
 */
#include "core/workbook/PluWorkbook.h"

#include "core/app/PluFieldLabels.h"
#include "core/base/CodePage.h"
#include "core/base/IniFile.h"
#include "core/base/TextUtil.h"
#include "core/workbook/Csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

// Columns the import reads, and the one its failures past the cells name.
constexpr int kSheetColumns = 13;
// Failures that belong to no cell, such as a duplicate barcode or a field the row refuses, are
// charged to the column after the last one.
constexpr int kAfterLastColumn = 14;
constexpr int kTitleRow = 2;
constexpr size_t kMaxCellText = 255;
// How far right titles are looked for: other programs put columns of their
// own between ours.
constexpr int kTitledColumns = 64;
// Design positions of the fields the import treats apart.
constexpr int kNumberPosition = 1;
constexpr int kBarcodePosition = 5;

// A row's failure: the column it is charged to and the text shown.
struct ERowFailure {
    // A sheet column counted from 1, not a design position; a title failure with no column of its
    // own uses 1.
    int Column;
    std::string Text;
};

// Drops every quote, not only those at the ends: a"b becomes ab.
std::string RemoveQuotes(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

std::string FirstChars(const std::string& text, size_t count) { return text.substr(0, std::min(count, text.size())); }

// A cell as the import sees it: code page text, blanks and control
// characters trimmed from both ends, at most 255 characters.
std::string ReadCell(const TWorkbookSheet& sheet, int row, int column)
{
    // Trimming comes before the conversion and the 255 cut after it; a character the code page
    // lacks fails the row in this column.
    const std::optional<std::string> text =
        Utf8ToCodePage(std::string(Trim(sheet.CellText(row, column), IsBlankOrControl)));
    if (!text)
        throw ERowFailure {column, "The cell holds a character that the code page " + std::string(kCodePage) +
                                       " cannot hold."};
    return FirstChars(*text, kMaxCellText);
}

std::string FailureText(const char* prefix, const std::string& cell) { return std::string(prefix) + cell + "\""; }

std::string ImportErrorText(int row, int column, const std::string& reason)
{
    return std::string(kExcelInvalidData) + "\r\nRow: " + std::to_string(row) + " Column: " + std::to_string(column) +
           "\r\n" + reason;
}

// The order here fixes design positions 1..13; UNIT, Department and Flags keep fixed titles,
// whatever label function is passed.
std::vector<TPluSheetColumn> DesignColumns(std::string (*label)(TPluField))
{
    const auto column = [label](TPluField f) { return TPluSheetColumn {f, label(f)}; };
    // The grid's own titles where they are not the catalogue's labels.
    return {column(TPluField::NUMB),         column(TPluField::NAME),
            {TPluField::UNIT, "UNIT"},       column(TPluField::TAX_GROUP),
            column(TPluField::BARCODE),      column(TPluField::PRICE_SELL),
            column(TPluField::PAY_TYPE),     {TPluField::PLU_SUBGROUP, "Department"},
            column(TPluField::PLU_GROUP),    column(TPluField::ALTE_TAXE),
            column(TPluField::TAX_VALUE),    column(TPluField::COMMENT),
            {TPluField::FLAGS, "Flags"}};
}

// Where the sheet holds each field: Column[p] is the sheet column of the
// field at design position p (1..13), 0 when the sheet has none.
struct TSheetLayout {
    // Index 0 is unused, so design positions index the array directly.
    std::array<int, kSheetColumns + 1> Column {};
    // True only for a layout built from titles that are out of design order; the import then keeps
    // the earlier values of the fields the sheet lacks.
    bool ByTitles = false;
};

TSheetLayout DesignLayout()
{
    TSheetLayout layout;
    for (int p = 1; p <= kSheetColumns; ++p)
        layout.Column[p] = p;
    return layout;
}

// The titles the export writes: the grid's in the current language and in
// English, so that a file keeps reading after the language changed.
class TKnownTitles {
public:
    TKnownTitles() : shown_(PluDesignSheetColumns()), english_(DesignColumns(PluFieldBuiltInLabel)) {}

    // The design position (1..13) of the title in a cell, 0 for one the
    // export never writes.
    int PositionAt(const TWorkbookSheet& sheet, int row, int column) const
    {
        // A title that cannot be converted, or is blank, gives 0. Matching ignores case and tries
        // the current language before English; both lists share one order, so either match gives
        // the same position.
        const std::optional<std::string> title = TitleAt(sheet, row, column);
        if (title && !title->empty())
            for (const std::vector<TPluSheetColumn>* design : {&shown_, &english_})
                for (size_t i = 0; i < design->size(); ++i)
                    if (CodePageEqualNoCase(*title, (*design)[i].Title))
                        return static_cast<int>(i) + 1;
        return 0;
    }
    bool AnyIn(const TWorkbookSheet& sheet, int row) const
    {
        for (int c = 1; c <= kTitledColumns; ++c)
            if (PositionAt(sheet, row, c) != 0)
                return true;
        return false;
    }
    static std::optional<std::string> TitleAt(const TWorkbookSheet& sheet, int row, int column)
    {
        return Utf8ToCodePage(std::string(Trim(sheet.CellText(row, column), IsBlankOrControl)));
    }
    const std::string& NumberTitle() const { return shown_[kNumberPosition - 1].Title; }

private:
    std::vector<TPluSheetColumn> shown_;
    std::vector<TPluSheetColumn> english_;
};

// The export puts the titles in row 2 below an empty row 1; other programs
// write a CSV file's titles on its first line and the items right below.
int TitleRowOf(const TWorkbookSheet& sheet, const TKnownTitles& titles, bool csv)
{
    // Spreadsheet files always use row 2. A CSV file uses row 2 when that row holds a known title.
    // Otherwise it uses row 1 when any of row 1's first 64 cells is not blank, so a header line
    // directly above the items makes row 1 the titles.
    if (!csv || titles.AnyIn(sheet, kTitleRow))
        return kTitleRow;
    for (int c = 1; c <= kTitledColumns; ++c)
        if (!Trim(sheet.CellText(1, c), IsBlankOrControl).empty())
            return 1;
    return kTitleRow;
}

// Throws ERowFailure (charged to the title row) for titles the import
// cannot follow.
TSheetLayout LayoutOfTitles(const TWorkbookSheet& sheet, const TKnownTitles& titles, int titleRow)
{
    // Design order means each of the first thirteen columns carries its own position's title;
    // that, or no known title at all, reads the sheet by position.
    bool designOrder = true;
    for (int c = 1; c <= kSheetColumns && designOrder; ++c)
        designOrder = titles.PositionAt(sheet, titleRow, c) == c;
    if (designOrder || !titles.AnyIn(sheet, titleRow))
        return DesignLayout();

    TSheetLayout layout;
    // Unknown titles are skipped; a position titled twice fails, charged to the later column and
    // naming the earlier one.
    for (int c = 1; c <= kTitledColumns; ++c) {
        const int position = titles.PositionAt(sheet, titleRow, c);
        if (position == 0)
            continue;
        if (const int first = layout.Column[position])
            throw ERowFailure {c, "The column title \"" + *TKnownTitles::TitleAt(sheet, titleRow, c) +
                                      "\" is the title of column " + std::to_string(first) + " as well."};
        layout.Column[position] = c;
    }
    // Without a number column no row could be matched to an item, so the layout is refused and
    // charged to column 1.
    if (layout.Column[kNumberPosition] == 0)
        throw ERowFailure {1, "No column is titled \"" + titles.NumberTitle() +
                                  "\": the rows cannot be matched to items without it."};
    layout.ByTitles = true;
    return layout;
}

// What a new item holds before the user changes anything in the item dialog.
TPluRow NewItemDefaults()
{
    // Used only for numbers that were not in the table before a by-titles import, so fields the
    // sheet lacks get these values.
    TPluRow row;
    row.UNIT = "BUC";
    row.TAX_GROUP = 2;
    row.PAY_TYPE = row.PLU_GROUP = row.PLU_SUBGROUP = 1;
    row.FLAGS = "000000000";
    return row;
}

} // namespace

int SheetTextToInt(const std::string& text)
{
    // The settings' integer reading: decimal, or hexadecimal after "$".
    int value = 0;
    // A text that does not convert gives 0, which every caller refuses because each requires a
    // value above 0.
    return TryStrToInt(text, value) ? value : 0;
}

double SheetTextToNumber(const std::string& text)
{
    // from_chars takes no leading '+', so it is skipped; the whole text must convert, and to a
    // finite number.
    const auto convert = [](const std::string& t, double& out) {
        if (t.empty())
            return false;
        const char* first = t.data();
        const char* last = t.data() + t.size();
        if (*first == '+')
            ++first;
        const auto r = std::from_chars(first, last, out);
        return r.ec == std::errc() && r.ptr == last && std::isfinite(out);
    };
    double value = 0;
    if (convert(text, value))
        return value;
    // A decimal comma is tried next, and only the first one: "1,5" gives 1.5, while "1,234,5"
    // fails.
    std::string comma = text;
    if (const size_t at = comma.find(','); at != std::string::npos) {
        comma[at] = '.';
        if (convert(comma, value))
            return value;
    }
    // -1 marks failure; callers refuse values below 0, or 0 and below, so a negative text fails
    // the same way.
    return -1;
}

std::vector<TPluSheetColumn> PluDesignSheetColumns() { return DesignColumns(PluFieldDisplayLabel); }

void ExportPluWorkbook(const std::string& path, const PluTable& table, const std::vector<TPluSheetColumn>& columns,
                       const std::vector<TPluRowId>& selected, const TPluSheetPump& pump)
{
    TSheetData sheet;
    sheet.Name = "Export";
    sheet.BoldRow = kTitleRow;
    sheet.TextColumn = kSheetColumns;
    // Row 1 stays empty and row 2 holds the titles, the layout TitleRowOf expects of an exported
    // file.
    sheet.Rows.resize(kTitleRow);
    for (const TPluSheetColumn& column : columns)
        sheet.Rows[kTitleRow - 1].push_back(TSheetCell::OfText(CodePageToUtf8(column.Title)));

    // An empty selection exports every row.
    const std::unordered_set<TPluRowId> chosen(selected.begin(), selected.end());
    sheet.Rows.reserve(static_cast<size_t>(table.Count()) + kTitleRow);
    for (int position = 0; position < table.Count(); ++position) {
        if (!chosen.empty() && !chosen.count(table.Id(position)))
            continue;
        const TPluRow& row = table.Row(position);
        std::vector<TSheetCell> cells;
        cells.reserve(columns.size());
        for (const TPluSheetColumn& column : columns) {
            // Text fields go out as text, the price as a number shown with three decimals, and
            // every other field as a plain integer.
            if (PluFieldIsText(column.Field))
                cells.push_back(TSheetCell::OfText(CodePageToUtf8(row.Text(column.Field))));
            else if (column.Field == TPluField::PRICE_SELL)
                cells.push_back(TSheetCell::OfNumber(row.PRICE_SELL, "0.000"));
            else
                cells.push_back(TSheetCell::OfNumber(static_cast<double>(row.Int(column.Field))));
        }
        sheet.Rows.push_back(std::move(cells));
        // The pump's result is not looked at during export.
        if (pump)
            pump();
    }
    WriteWorkbook(path, sheet);
}

TPluImportResult ImportPluWorkbook(const std::string& path, PluTable& table, TUsedBarcodes& barcodes,
                                   const TPluSheetPump& pump)
{
    // The import stops when pump is set and returns true.
    const auto aborted = [&pump] { return pump && pump(); };
    barcodes.RefuseDuplicates();
    // Up to 64 columns are read, so titles can be found right of the design columns.
    const TWorkbookSheet sheet = ReadWorkbookSheet(path, kTitledColumns);

    TPluImportResult result;
    const auto fail = [&result](int row, const ERowFailure& failure) {
        result.Row = row;
        result.Column = failure.Column;
        result.ErrorText = ImportErrorText(row, failure.Column, failure.Text);
    };
    const TKnownTitles titles;
    const int titleRow = TitleRowOf(sheet, titles, workbook_csv::IsCsvPath(path));
    TSheetLayout layout;
    try {
        // A title failure returns before the table is touched, with RowsRead at 0.
        layout = LayoutOfTitles(sheet, titles, titleRow);
    } catch (const ERowFailure& failure) {
        fail(titleRow, failure);
        return result;
    }
    const auto& at = layout.Column;
    const auto present = [&at](int position) { return at[position] != 0; };

    // A field the sheet lacks keeps the item's value from before the import.
    std::unordered_map<int, TPluRow> before;
    // The snapshot is keyed by number; when two items share a number, emplace keeps the first.
    if (layout.ByTitles)
        for (int position = 0; position < table.Count(); ++position)
            before.emplace(table.Row(position).NUMB, table.Row(position));
    {
        // From here on the table and the barcode register hold only what the file gives; a later
        // failure leaves just the rows stored before it.
        TPluUpdateGuard suspended(table);
        table.Close();
        barcodes.Clear();
        table.Open();
    }

    // No upper bound: the loop ends at the first empty number cell, at abort, or at a failing row.
    for (int r = titleRow + 1;; ++r) {
        if (aborted()) {
            result.Aborted = true;
            break;
        }
        try {
            // An empty number cell ends the items; when conversion fails, the row is still
            // processed and fails when its number cell is read again below, charged to that
            // column.
            if (ReadCell(sheet, r, at[kNumberPosition]).empty())
                break;
        } catch (const ERowFailure&) {
            // A first cell that is not empty, whatever its characters.
        }
        try {
            std::string cell[kSheetColumns + 1];
            int numb = 0, taxGroup = 0, payType = 0, department = 0, group = 0;
            double price = 0;
            // Only present columns are read; c is the design position and at[c] the sheet column
            // that each failure is charged to.
            for (int c = 1; c <= kSheetColumns; ++c) {
                if (!present(c))
                    continue;
                cell[c] = ReadCell(sheet, r, at[c]);
                const std::string& t = cell[c];
                // Number, tax group, pay type and department need an integer above 0: "abc" reads
                // as 0 and fails.
                switch (c) {
                case 1:
                    if ((numb = SheetTextToInt(t)) <= 0)
                        throw ERowFailure {at[c], FailureText("Invalid PLU number \"", t)};
                    break;
                case 4:
                    if ((taxGroup = SheetTextToInt(t)) <= 0)
                        throw ERowFailure {at[c], FailureText("Invalid PLU VAT group \"", t)};
                    break;
                case 6:
                    // A price of 0 passes; only a text that is not a number, or a negative one,
                    // fails.
                    if ((price = SheetTextToNumber(t)) < 0)
                        throw ERowFailure {at[c], FailureText("Invalid PLU price \"", t)};
                    break;
                case 7:
                    if ((payType = SheetTextToInt(t)) <= 0)
                        throw ERowFailure {at[c], FailureText("Invalid PLU pay type \"", t)};
                    break;
                case 8:
                    if ((department = SheetTextToInt(t)) <= 0)
                        throw ERowFailure {at[c], FailureText("Invalid PLU department \"", t)};
                    break;
                case 9:
                    // Checked as a number, stored as an integer: "2.5" passes and is 0.
                    if (SheetTextToNumber(t) <= 0)
                        throw ERowFailure {at[c], FailureText("Invalid PLU group \"", t)};
                    group = SheetTextToInt(t);
                    break;
                default:
                    break;
                }
                // An abort within a row lets that row finish; the loop ends once the row is
                // stored.
                if (aborted())
                    result.Aborted = true;
            }

            // A number given twice in the file: the later row changes the
            // item the earlier one made.
            const int existing = table.FindNumber(numb);
            // A number already imported takes its row from the table. Otherwise a by-titles import
            // starts from the item's values before the import, or from the defaults. A positional
            // import starts from an empty row, because that layout gives every field.
            TPluRow row;
            if (existing >= 0)
                row = table.Row(existing);
            else if (layout.ByTitles) {
                const auto kept = before.find(numb);
                row = kept != before.end() ? kept->second : NewItemDefaults();
            }

            // A kept barcode is entered again unless the earlier row of the
            // same number entered it already.
            const std::string barcode = present(kBarcodePosition) ? RemoveQuotes(cell[kBarcodePosition]) : row.BARCODE;
            // Barcodes are registered when the column is present or the item is new; a duplicate,
            // including one split out by PluBarcodes, fails the row in the column after the last.
            if (present(kBarcodePosition) || existing < 0) {
                try {
                    for (const std::string& part : PluBarcodes(barcode)) {
                        barcodes.Add(part);
                        if (aborted())
                            result.Aborted = true;
                    }
                } catch (const EDuplicateBarcode& e) {
                    throw ERowFailure {kAfterLastColumn, e.what()};
                }
            }

            // Present flags shorter than kPluFlagsWidth are replaced by nine zeros; absent flags
            // keep the row's own.
            std::string flags = present(13) ? RemoveQuotes(cell[13]) : row.FLAGS;
            if (present(13) && flags.size() < static_cast<size_t>(kPluFlagsWidth))
                flags = "000000000";
            try {
                row.SetInt(TPluField::NUMB, numb);
                row.SetText(TPluField::BARCODE, barcode);
                // Name and comment keep the first 20 characters of their code-page text.
                if (present(2))
                    row.SetText(TPluField::NAME, FirstChars(RemoveQuotes(cell[2]), 20));
                if (present(3))
                    row.SetText(TPluField::UNIT, RemoveQuotes(cell[3]));
                if (present(6))
                    row.SetFloat(TPluField::PRICE_SELL, price);
                if (present(9))
                    row.SetInt(TPluField::PLU_GROUP, group);
                if (present(8))
                    row.SetInt(TPluField::PLU_SUBGROUP, department);
                if (present(4))
                    row.SetInt(TPluField::TAX_GROUP, taxGroup);
                if (present(7))
                    row.SetInt(TPluField::PAY_TYPE, payType);
                if (present(10))
                    row.SetText(TPluField::ALTE_TAXE, RemoveQuotes(cell[10]));
                if (present(11))
                    row.SetText(TPluField::TAX_VALUE, RemoveQuotes(cell[11]));
                if (present(12))
                    row.SetText(TPluField::COMMENT, FirstChars(RemoveQuotes(cell[12]), 20));
                row.SetText(TPluField::FLAGS, flags);
                // Stores into the existing row or appends; a field the row refuses fails the row
                // in the column after the last.
                if (existing >= 0)
                    table.SetRow(existing, std::move(row));
                else
                    table.AppendRow(std::move(row));
            } catch (const EPluFieldError& e) {
                throw ERowFailure {kAfterLastColumn, e.what()};
            }
            // Counted only once the row is stored.
            ++result.RowsRead;
        } catch (const ERowFailure& failure) {
            // The failing row and column are recorded and the import ends; earlier rows stay in
            // the table.
            fail(r, failure);
            break;
        }
        if (result.Aborted)
            break;
    }
    return result;
}
