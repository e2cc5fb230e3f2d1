// The sheet the readers fill, and the texts a spreadsheet shows for stored
// values.

#include "core/workbook/SheetReaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const std::string kEmpty;

// A whole text as a number, leading blanks allowed.
bool ParseDouble(const char* text, double& value)
{
    const char* end = text + std::strlen(text);
    while (text < end && *text == ' ')
        ++text;
    const auto r = std::from_chars(text, end, value);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace

const std::string& TWorkbookSheet::CellText(int row, int column) const
{
    if (row < 1 || column < 1 || static_cast<size_t>(row) > rows_.size())
        return kEmpty;
    const std::vector<std::string>& cells = rows_[static_cast<size_t>(row) - 1];
    return static_cast<size_t>(column) > cells.size() ? kEmpty : cells[static_cast<size_t>(column) - 1];
}

void TWorkbookSheet::SetCell(int row, int column, std::string text)
{
    // Far more than any list the program holds, far less than the memory of
    // a machine: a sheet past it is refused instead of exhausting memory.
    constexpr size_t kMaxCells = 4'000'000;
    if (row < 1 || column < 1)
        return;
    if (cellCount_ >= kMaxCells || static_cast<size_t>(row) > kMaxCells)
        throw EWorkbook("The sheet is too large to read: it holds more than " + std::to_string(kMaxCells) +
                        " cells.");
    if (rows_.size() < static_cast<size_t>(row))
        rows_.resize(static_cast<size_t>(row));
    std::vector<std::string>& cells = rows_[static_cast<size_t>(row) - 1];
    if (cells.size() < static_cast<size_t>(column))
        cells.resize(static_cast<size_t>(column));
    cellCount_ += cells[static_cast<size_t>(column) - 1].empty() ? 1 : 0;
    cells[static_cast<size_t>(column) - 1] = std::move(text);
    lastRow_ = std::max(lastRow_, row);
}

std::string GeneralNumberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? "0" : "#NUM!";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, r.ptr);
    for (char& ch : text)
        if (ch == 'e')
            ch = 'E';
    return text;
}

namespace workbook_read {

std::string NumberCellText(const char* raw)
{
    // Most stored numbers are already what General shows (12, 0.125): a plain
    // decimal of at most 15 digits only loses trailing zeros.
    const char* p = raw + (*raw == '-');
    int digits = 0;
    const char* point = nullptr;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.' && !point)
            point = p;
        else
            break;
    }
    if (!*p && digits > 0 && digits <= 15 && (p[-1] != '.') && !(raw[0] == '0' && raw[1] >= '0' && raw[1] <= '9')) {
        std::string text(raw);
        if (point) {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
        }
        if (text != "-0" && text != "-")
            return text;
    }
    double v = 0;
    return ParseDouble(raw, v) ? GeneralNumberText(v) : std::string(raw);
}

bool DateSerial(const std::string& iso, double& serial)
{
    int y = 0, m = 0, d = 0, hh = 0, mm = 0;
    double ss = 0;
    const int n = std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &m, &d, &hh, &mm, &ss);
    if (n < 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // Days from civil, proleptic Gregorian.
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468; // since 1970-01-01
    serial = static_cast<double>(days + 25569) + (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
}

} // namespace workbook_read
