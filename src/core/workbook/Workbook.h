#pragma once
// Workbooks and CSV files without a spreadsheet application: the program
// reads and writes the files itself. Texts on this side are UTF-8; the callers convert to and
// from the code page.
//
//   TWorkbookSheet sheet = ReadWorkbookSheet("list.xlsx", 13); // throws EWorkbook
//   std::string a3 = sheet.CellText(3, 1);
//
//   TSheetData out; out.Name = "Export"; ... ; WriteWorkbook("list.xlsx", out); // throws EWorkbook

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Every failure of this layer. The message is meant for the user as it is.
class EWorkbook : public std::runtime_error {
public:
    explicit EWorkbook(const std::string& message) : std::runtime_error(message) {}
};

// The texts the import shows for a file that is no workbook and a workbook
// without a sheet to read.
inline constexpr const char* kWorkbookNotFound = "WorkBook not found.";
inline constexpr const char* kActiveSheetNotFound = "Active Sheet not found.";

// One sheet's cells as the texts a spreadsheet shows in the General format:
// numbers without trailing zeros and in full up to 15 significant digits
// (12, 0.5, 3800000000001), booleans as TRUE/FALSE, formulas by their cached
// value, dates by their serial number.
class TWorkbookSheet {
public:
    // Rows and columns count from 1. Empty for a cell that holds nothing.
    const std::string& CellText(int row, int column) const;
    // The highest row that holds a cell; 0 for an empty sheet.
    int LastRow() const { return lastRow_; }

    void SetCell(int row, int column, std::string text);

private:
    std::vector<std::vector<std::string>> rows_; // rows_[row - 1][column - 1]
    size_t cellCount_ = 0;
    int lastRow_ = 0;
};

// Reads the active sheet (else the first) of an .xlsx, .ods or .xls file,
// keeping columns 1..maxColumns. The format is told by the file's content,
// not its name. Throws EWorkbook: the system's text when the file cannot be
// read, kWorkbookNotFound when it is no workbook of these formats or is
// damaged past reading, kActiveSheetNotFound when it holds no sheet, and a
// text naming the limit for a sheet too large to read.
//
// A file that is none of these and whose name ends ".csv" (in any case) is
// read as CSV, row r being the file's r-th record (its r-th line unless a
// quoted field holds line breaks), so titles on line 1 and on line 2 both
// come through as they stand:
// - Encoding: a UTF-8 byte-order mark makes it UTF-8, and a sequence UTF-8
//   does not allow is then refused; without a mark, well-formed UTF-8 is
//   UTF-8 and anything else Windows-1251, where the one byte the code page
//   does not define (0x98) is refused. A zero byte (UTF-16, binary files)
//   is refused too. Refusals name the line and column.
// - Separator: of ";", TAB and ",", the one found most often outside quotes
//   on the titles line, the first line holding more than separators and
//   blanks; a tie goes to ";", then TAB; none there makes the file one
//   column, whatever later lines hold.
// - Fields: RFC 4180 quotes (separators and line breaks inside, "" for a
//   quote); line ends CR LF, LF or CR. Every field is taken as the text it
//   holds, quoted or not ("0012" stays "0012", "1,5" stays "1,5"). A quote
//   never closed is refused with the place it was opened.
// - Limits: files over 64 MB are refused before they are read; the sheet's
//   cell limit holds as for the other formats.
TWorkbookSheet ReadWorkbookSheet(const std::string& path, int maxColumns);

// A number written as a spreadsheet's General format shows it.
std::string GeneralNumberText(double value);

// --- Writing ---------------------------------------------------------------

struct TSheetCell {
    enum class Kind { Empty, Text, Number };
    Kind Type = Kind::Empty;
    std::string Text;     // UTF-8, for Kind::Text
    double Number = 0;    // for Kind::Number
    std::string Format;   // number format, e.g. "0.000"; empty for General

    static TSheetCell OfText(std::string text) { return {Kind::Text, std::move(text), 0, {}}; }
    static TSheetCell OfNumber(double value, std::string format = {})
    {
        return {Kind::Number, {}, value, std::move(format)};
    }
};

struct TSheetData {
    std::string Name;
    // Rows[r][c] is the cell of row r + 1, column c + 1.
    std::vector<std::vector<TSheetCell>> Rows;
    int BoldRow = 0;     // 1-based row shown bold and vertically centred; 0 for none
    int TextColumn = 0;  // 1-based column formatted as text ("@"); 0 for none
};

// Writes one sheet as a workbook; widths are fitted to the contents. The
// format follows the extension: ".xlsx" natively, ".xls" by converting the
// .xlsx with LibreOffice when it is installed. The file is written beside the
// target and renamed over it (SafeSave.h), so a failure leaves no half
// workbook and the old file as it was; a target marked read-only is refused.
// Throws EWorkbook, naming the target and giving the system's text for a
// failed write ("Cannot write \"<path>\": No space left on device").
//
// ".csv" (in any case) writes CSV: UTF-8 with a byte-order mark, ";" between
// fields, CR LF after every row, one line per row of Rows (an empty row is an
// empty line). Numbers are written as shown in their format ("1.500" for
// "0.000", General otherwise) with "." as the decimal point. A text is quoted
// (RFC 4180, quotes doubled) when it holds ";", ",", TAB, a quote or a line
// break, starts or ends with a blank, or starts with a digit, "+", "-", "."
// or "=": a reader that honours quotes then keeps "0012" a text. Name,
// BoldRow and TextColumn have no place in CSV.
void WriteWorkbook(const std::string& path, const TSheetData& sheet);

// True when LibreOffice, needed for writing .xls, can be started.
bool CanWriteXls();
