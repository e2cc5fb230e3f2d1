// The text of a CSV file written by the program: the cells as a spreadsheet
// shows them, quoted where a reader would otherwise split them or take a
// text for a number.

#include "core/workbook/Csv.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace workbook_csv {
namespace {

constexpr char kSeparator = ';';

// A text is quoted when it holds a separator of any of the usual kinds (so
// that a reader guessing the separator finds only ours outside quotes), a
// quote or a line break; when it starts or ends with a blank, which readers
// may trim; and when a spreadsheet would turn it into a number or a formula
// on opening: barcodes with leading zeros, "000000000" flags.
bool NeedsQuotes(const std::string& text)
{
    if (text.empty())
        return false;
    if (text.find_first_of(";,\t\"\r\n") != std::string::npos)
        return true;
    const unsigned char first = static_cast<unsigned char>(text.front());
    return first == ' ' || text.back() == ' ' || std::isdigit(first) || first == '+' || first == '-' ||
           first == '.' || first == '=';
}

void AppendText(std::string& out, const std::string& text)
{
    if (!NeedsQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::string FormattedNumberText(double value, const std::string& format)
{
    // Only fixed-decimal formats are used ("0.000"); General otherwise. The
    // text does not depend on the process's locale.
    const size_t point = format.find('.');
    if (format.rfind("0", 0) == 0 && point != std::string::npos && std::isfinite(value)) {
        char buf[512];
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                     static_cast<int>(format.size() - point - 1));
        if (r.ec == std::errc())
            return std::string(buf, r.ptr);
    }
    return GeneralNumberText(value);
}

std::string CsvFileText(const TSheetData& sheet)
{
    // The byte-order mark makes spreadsheet programs take the file as UTF-8
    // instead of the system's code page.
    std::string out = "\xEF\xBB\xBF";
    for (const auto& row : sheet.Rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += kSeparator;
            const TSheetCell& cell = row[c];
            if (cell.Type == TSheetCell::Kind::Number)
                out += FormattedNumberText(cell.Number, cell.Format);
            else if (cell.Type == TSheetCell::Kind::Text)
                AppendText(out, cell.Text);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace workbook_csv
