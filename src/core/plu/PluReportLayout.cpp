#include "core/plu/PluReportLayout.h"

#include "core/base/CodePage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace {

// Widths that differ by less are equal: sums of measured widths are not
// exact, and a text as wide as its room must not break.
constexpr double kSlack = 0.01;
// Padding on both sides and the frame's line.
constexpr double kCellExtra = 2 * kReportCellPadding + 1;

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The lines a text holds by itself; carriage returns are dropped.
std::vector<std::string> Paragraphs(std::string_view text)
{
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\n')
            out.emplace_back();
        else if (c != '\r')
            out.back() += c;
    }
    return out;
}

// The pieces a line may break between: each ends after a run of blanks or
// after a comma (barcode lists break between two barcodes, not inside one).
std::vector<std::string_view> Pieces(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool blankRunEnds = text[i] == ' ' && (i + 1 == text.size() || text[i + 1] != ' ');
        if (blankRunEnds || text[i] == ',') {
            out.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

// Length in bytes of the UTF-8 character at the start of text.
size_t CharLength(std::string_view text)
{
    size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

struct TTextSizes {
    double Natural = 0;  // on one line (the widest of its own lines)
    double LongestWord = 0;
};

TTextSizes Sizes(std::string_view text, TReportFont font, const TReportMeasure& measure)
{
    TTextSizes sizes;
    if (text.empty())
        return sizes;
    for (const std::string& paragraph : Paragraphs(text)) {
        sizes.Natural = std::max(sizes.Natural, measure.Width(font, paragraph));
        for (std::string_view piece : Pieces(paragraph))
            sizes.LongestWord = std::max(sizes.LongestWord, measure.Width(font, TrimRight(piece)));
    }
    return sizes;
}

// Breaks text into lines no wider than room; sets broken when a word had
// to break between characters.
std::vector<std::string> Wrap(std::string_view text, double room, TReportFont font,
                              const TReportMeasure& measure, bool& broken)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    auto fits = [&](std::string_view s) { return measure.Width(font, TrimRight(s)) <= room + kSlack; };
    for (const std::string& paragraph : Paragraphs(text)) {
        if (fits(paragraph)) {
            lines.emplace_back(TrimRight(paragraph));
            continue;
        }
        std::string line;
        for (std::string_view piece : Pieces(paragraph)) {
            if (fits(line + std::string(piece))) {
                line += piece;
                continue;
            }
            if (!TrimRight(line).empty())
                lines.emplace_back(TrimRight(line));
            line.clear();
            if (fits(piece)) {
                line = piece;
                continue;
            }
            // A word wider than the column: as many characters a line as
            // fit, one at least.
            broken = true;
            std::string_view rest = TrimRight(piece);
            while (!rest.empty()) {
                size_t take = CharLength(rest);
                while (take < rest.size()) {
                    const size_t next = take + CharLength(rest.substr(take));
                    if (!fits(rest.substr(0, next)))
                        break;
                    take = next;
                }
                if (take == rest.size()) {
                    line = rest;
                    break;
                }
                lines.emplace_back(rest.substr(0, take));
                rest.remove_prefix(take);
            }
        }
        if (!TrimRight(line).empty() || lines.empty())
            lines.emplace_back(TrimRight(line));
    }
    return lines;
}

struct TColumnSizes {
    TTextSizes Title;
    double CellNatural = 0;
    double CellWord = 0;
    std::vector<double> Cells; // each row's natural width
};

std::vector<TColumnSizes> MeasureColumns(const TReportTable& table, const TReportMeasure& measure)
{
    std::vector<TColumnSizes> out(table.Columns.size());
    for (size_t c = 0; c < out.size(); ++c) {
        out[c].Title = Sizes(table.Columns[c].Title, TReportFont::Header, measure);
        out[c].Cells.reserve(table.Rows.size());
    }
    for (const auto& row : table.Rows) {
        for (size_t c = 0; c < out.size(); ++c) {
            const TTextSizes s =
                c < row.size() ? Sizes(row[c], TReportFont::Cell, measure) : TTextSizes{};
            out[c].Cells.push_back(s.Natural);
            out[c].CellNatural = std::max(out[c].CellNatural, s.Natural);
            out[c].CellWord = std::max(out[c].CellWord, s.LongestWord);
        }
    }
    return out;
}

double Sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

// At the grid's widths: widened to the title and the longest word, but no
// column wider than a page beside the key column.
std::vector<double> GridWidths(const TReportTable& table, const std::vector<TColumnSizes>& sizes, double pageWidth)
{
    std::vector<double> widths(sizes.size());
    for (size_t c = 0; c < sizes.size(); ++c)
        widths[c] = std::max({table.Columns[c].Width, sizes[c].Title.Natural + kCellExtra,
                              sizes[c].CellWord + kCellExtra});
    const int key = table.KeyColumn;
    if (key >= 0)
        widths[key] = std::min(widths[key], pageWidth / 2);
    for (size_t c = 0; c < widths.size(); ++c)
        if (static_cast<int>(c) != key)
            widths[c] = std::min(widths[c], pageWidth - (key >= 0 ? widths[key] : 0));
    return widths;
}

// Lines beyond the first that a text of natural width takes in a column
// of width, about: words may break a little earlier.
int ExtraLines(double natural, double width)
{
    const double room = width - kCellExtra;
    if (natural <= room + kSlack)
        return 0;
    return std::max(1, static_cast<int>(std::ceil(natural / room)) - 1);
}

// Narrows columns from widths towards smallest until they sum to room,
// choosing the narrowings that cost the fewest extra lines in all (a
// knapsack over whole pixels): a column whose long texts are few gives way
// before one where every row would take a second line.
void Narrow(std::vector<double>& widths, const std::vector<double>& smallest, const std::vector<TColumnSizes>& sizes,
            double room)
{
    const int need = static_cast<int>(std::ceil(Sum(widths) - room - kSlack));
    if (need <= 0)
        return;
    struct TOption {
        double Width;
        int Gain;
        long Cost;
    };
    const size_t n = widths.size();
    std::vector<std::vector<TOption>> options(n);
    for (size_t c = 0; c < n; ++c) {
        // The widths the cells need, in whole pixels, each with how many
        // cells need it: a long list has many cells but few such widths.
        std::map<int, int> needs;
        for (double cell : sizes[c].Cells)
            if (cell > 0)
                ++needs[static_cast<int>(std::ceil(cell + kCellExtra - kSlack))];
        // Narrower widths worth trying: just wide enough for some cells, or
        // the narrowest the column's words allow.
        std::vector<double> candidates{smallest[c]};
        for (const auto& [width, count] : needs)
            if (width > smallest[c] && width < widths[c])
                candidates.push_back(width);
        for (double width : candidates) {
            const int gain = static_cast<int>(std::floor(widths[c] - width));
            if (gain <= 0)
                continue;
            long cost = 0;
            for (auto it = needs.upper_bound(static_cast<int>(std::floor(width + kSlack))); it != needs.end(); ++it)
                cost += static_cast<long>(it->second) * ExtraLines(it->first - kCellExtra, width);
            options[c].push_back({width, gain, cost});
        }
    }
    // best[i][g]: the fewest extra lines with which the first i columns
    // gain g pixels (need standing for need or more); from[i][g] the step.
    constexpr long kNone = std::numeric_limits<long>::max();
    std::vector<std::vector<long>> best(n + 1, std::vector<long>(need + 1, kNone));
    std::vector<std::vector<std::pair<int, int>>> from(n + 1, std::vector<std::pair<int, int>>(need + 1));
    best[0][0] = 0;
    for (size_t c = 0; c < n; ++c) {
        for (int g = 0; g <= need; ++g) {
            if (best[c][g] == kNone)
                continue;
            auto offer = [&](int to, long cost, int option) {
                if (cost < best[c + 1][to]) {
                    best[c + 1][to] = cost;
                    from[c + 1][to] = {g, option};
                }
            };
            offer(g, best[c][g], -1);
            for (size_t o = 0; o < options[c].size(); ++o)
                offer(std::min(need, g + options[c][o].Gain), best[c][g] + options[c][o].Cost, static_cast<int>(o));
        }
    }
    if (best[n][need] == kNone) {
        // Whole pixels fell short of what the fractions give: the narrowest.
        widths = smallest;
        return;
    }
    const std::vector<double> before = widths;
    for (size_t c = n, g = need; c > 0; --c) {
        const auto [previous, option] = from[c][g];
        if (option >= 0)
            widths[c - 1] = options[c - 1][option].Width;
        g = previous;
    }
    // What a step gained beyond the need goes back to the narrowed columns.
    double spare = room - Sum(widths);
    for (size_t c = 0; c < n && spare > 0; ++c) {
        const double back = std::min(spare, before[c] - widths[c]);
        widths[c] += back;
        spare -= back;
    }
}

// Fitted: every column on the page.
std::vector<double> FittedWidths(const std::vector<TColumnSizes>& sizes, double pageWidth)
{
    const size_t n = sizes.size();
    std::vector<double> whole(n), oneLine(n), smallest(n);
    for (size_t c = 0; c < n; ++c) {
        whole[c] = std::max(sizes[c].Title.Natural, sizes[c].CellNatural) + kCellExtra;
        oneLine[c] = std::max(sizes[c].Title.LongestWord, sizes[c].CellNatural) + kCellExtra;
        smallest[c] = std::max(sizes[c].Title.LongestWord, sizes[c].CellWord) + kCellExtra;
    }
    if (Sum(whole) <= pageWidth + kSlack)
        return whole;
    if (Sum(oneLine) <= pageWidth + kSlack) {
        // The cells stay on one line; what is left spares titles a break.
        const double share = (pageWidth - Sum(oneLine)) / (Sum(whole) - Sum(oneLine));
        for (size_t c = 0; c < n; ++c)
            oneLine[c] += (whole[c] - oneLine[c]) * share;
        return oneLine;
    }
    if (Sum(smallest) <= pageWidth + kSlack) {
        Narrow(oneLine, smallest, sizes, pageWidth);
        return oneLine;
    }
    // Not even the longest words fit beside each other: they break.
    const double scale = pageWidth / Sum(smallest);
    for (double& w : smallest)
        w *= scale;
    return smallest;
}

// Bands of columns at the grid's widths, each holding the key column.
std::vector<std::vector<int>> GridBands(const TReportTable& table, const std::vector<double>& widths,
                                        double pageWidth)
{
    const int key = table.KeyColumn;
    const double keyWidth = key >= 0 ? widths[key] : 0;
    std::vector<std::vector<int>> bands;
    double used = 0;
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        if (c == key)
            continue;
        if (bands.empty() || used + widths[c] > pageWidth + kSlack) {
            bands.emplace_back();
            used = keyWidth;
        }
        bands.back().push_back(c);
        used += widths[c];
    }
    if (key < 0)
        return bands;
    if (bands.empty()) {
        bands.push_back({key});
        return bands;
    }
    // The key keeps its own place in the band that reaches past it, or at
    // the end of the last band; elsewhere it leads.
    size_t home = bands.size() - 1;
    for (size_t b = 0; b < bands.size(); ++b)
        if (bands[b].back() > key) {
            home = b;
            break;
        }
    for (size_t b = 0; b < bands.size(); ++b) {
        auto& band = bands[b];
        auto at = band.begin();
        if (b == home)
            at = std::find_if(band.begin(), band.end(), [key](int c) { return c > key; });
        band.insert(at, key);
    }
    return bands;
}

} // namespace

TReportLayout LayOutReport(const TReportTable& table, const TReportMeasure& measure, TReportPageSize page,
                           bool fitToWidth)
{
    TReportLayout layout;
    layout.Page = page;
    layout.TitleHeight = measure.LineHeight(TReportFont::Title) + kReportTitlePadding;
    const std::vector<TColumnSizes> sizes = MeasureColumns(table, measure);
    const size_t rowCount = table.Rows.size();
    layout.Widths = fitToWidth ? FittedWidths(sizes, page.Width) : GridWidths(table, sizes, page.Width);

    const size_t n = table.Columns.size();
    layout.TitleLines.resize(n);
    for (size_t c = 0; c < n; ++c)
        layout.TitleLines[c] = Wrap(table.Columns[c].Title, layout.Widths[c] - kCellExtra, TReportFont::Header,
                                    measure, layout.WordsBroken);
    layout.Lines.resize(rowCount);
    for (size_t r = 0; r < rowCount; ++r) {
        layout.Lines[r].resize(n);
        for (size_t c = 0; c < n && c < table.Rows[r].size(); ++c)
            layout.Lines[r][c] = Wrap(table.Rows[r][c], layout.Widths[c] - kCellExtra, TReportFont::Cell, measure,
                                      layout.WordsBroken);
    }

    std::vector<std::vector<int>> bandColumns;
    if (fitToWidth || n == 0) {
        bandColumns.emplace_back(n);
        std::iota(bandColumns.back().begin(), bandColumns.back().end(), 0);
    } else {
        bandColumns = GridBands(table, layout.Widths, page.Width);
    }
    const double headerLine = measure.LineHeight(TReportFont::Header);
    const double cellLine = measure.LineHeight(TReportFont::Cell);
    for (const std::vector<int>& columns : bandColumns) {
        TReportBand band;
        double x = 0;
        size_t titleLines = 1;
        for (int c : columns) {
            band.Columns.push_back({c, x});
            x += layout.Widths[c];
            titleLines = std::max(titleLines, layout.TitleLines[c].size());
        }
        band.HeaderHeight = titleLines * headerLine + kReportRowPadding;
        band.RowHeights.resize(rowCount);
        for (size_t r = 0; r < rowCount; ++r) {
            size_t lines = 1;
            for (int c : columns)
                lines = std::max(lines, layout.Lines[r][c].size());
            band.RowHeights[r] = lines * cellLine + kReportRowPadding;
        }
        layout.Bands.push_back(std::move(band));
    }

    for (size_t b = 0; b < layout.Bands.size(); ++b) {
        const TReportBand& band = layout.Bands[b];
        size_t row = 0;
        do {
            TReportPage p;
            p.Band = static_cast<int>(b);
            p.Title = layout.Pages.empty();
            p.FirstRow = static_cast<int>(row);
            double y = (p.Title ? layout.TitleHeight : 0) + band.HeaderHeight;
            while (row < rowCount) {
                const bool fits = y + band.RowHeights[row] <= page.Height + kSlack;
                // A row taller than a page gets a page to itself.
                if (!fits && row > static_cast<size_t>(p.FirstRow))
                    break;
                y += band.RowHeights[row];
                ++row;
                if (!fits)
                    break;
            }
            p.EndRow = static_cast<int>(row);
            layout.Pages.push_back(p);
        } while (row < rowCount);
    }
    return layout;
}

bool FittedReportWantsLandscape(const TReportTable& table, const TReportMeasure& measure, TReportPageSize portrait)
{
    const TReportLayout upright = LayOutReport(table, measure, portrait, true);
    const TReportLayout across = LayOutReport(table, measure, {portrait.Height, portrait.Width}, true);
    if (upright.WordsBroken != across.WordsBroken)
        return upright.WordsBroken;
    return across.Pages.size() < upright.Pages.size();
}

TReportTable PluReportTable(const PluTable& table, const std::vector<TPluReportColumn>& columns,
                            const std::string& title)
{
    TReportTable report;
    report.Title = CodePageToUtf8(title);
    for (size_t c = 0; c < columns.size(); ++c) {
        report.Columns.push_back({CodePageToUtf8(columns[c].Title), !PluFieldIsText(columns[c].Field), 0});
        if (columns[c].Field == TPluField::NUMB && report.KeyColumn < 0)
            report.KeyColumn = static_cast<int>(c);
    }
    report.Rows.reserve(table.Count());
    for (int position = 0; position < table.Count(); ++position) {
        const TPluRow& row = table.Row(position);
        std::vector<std::string> texts;
        texts.reserve(columns.size());
        for (const TPluReportColumn& column : columns)
            texts.push_back(CodePageToUtf8(row.DisplayText(column.Field)));
        report.Rows.push_back(std::move(texts));
    }
    return report;
}
