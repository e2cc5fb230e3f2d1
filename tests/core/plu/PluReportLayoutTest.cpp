// The printed list's pages: bands at the grid's widths with the key column
// on each, the fitted layout on one band, texts that wrap instead of being
// cut, rows over pages, and the PLU table as a report. A measure of fixed
// character widths stands in for the fonts.

#include "core/plu/PluReportLayout.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every character (not byte) 10 px in the cells, 12 px in the bold titles.
class TFixedMeasure : public TReportMeasure {
public:
    double Width(TReportFont font, std::string_view text) const override
    {
        double chars = 0;
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++chars;
        return chars * (font == TReportFont::Cell ? 10 : font == TReportFont::Header ? 12 : 14);
    }
    double LineHeight(TReportFont font) const override { return font == TReportFont::Title ? 20 : 15; }
};

constexpr double kExtra = 2 * kReportCellPadding + 1;
constexpr double kRow = 15 + kReportRowPadding; // a row of one line

TReportTable Table(const std::vector<std::pair<std::string, double>>& columns, int rows,
                   const std::function<std::string(int row, int column)>& text, int key = 0)
{
    TReportTable t;
    t.Title = "PLU Items";
    for (const auto& [title, width] : columns)
        t.Columns.push_back({title, false, width});
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (size_t c = 0; c < columns.size(); ++c)
            row.push_back(text(r, static_cast<int>(c)));
        t.Rows.push_back(row);
    }
    t.KeyColumn = key;
    return t;
}

std::vector<int> BandColumns(const TReportLayout& layout, int band)
{
    std::vector<int> out;
    for (const TReportPlacedColumn& c : layout.Bands[band].Columns)
        out.push_back(c.Column);
    return out;
}

// What every layout promises: no line wider than its column, no band wider
// than the page, the lines holding the text, every band's pages holding
// every row once and in order, each page's height within the page, the
// title on the first page only.
void ExpectSound(const TReportTable& table, const TReportLayout& layout)
{
    const TFixedMeasure m;
    auto joined = [](const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines)
            s += l;
        return s;
    };
    auto squeezed = [](std::string s) {
        std::erase(s, ' ');
        std::erase(s, '\n');
        std::erase(s, '\r');
        return s;
    };
    for (size_t c = 0; c < table.Columns.size(); ++c) {
        for (const std::string& line : layout.TitleLines[c])
            EXPECT_LE(m.Width(TReportFont::Header, line), layout.Widths[c] - kExtra + 0.01) << line;
        EXPECT_EQ(squeezed(joined(layout.TitleLines[c])), squeezed(table.Columns[c].Title));
        for (size_t r = 0; r < table.Rows.size(); ++r) {
            for (const std::string& line : layout.Lines[r][c])
                EXPECT_LE(m.Width(TReportFont::Cell, line), layout.Widths[c] - kExtra + 0.01)
                    << "row " << r << " column " << c << ": " << line;
            EXPECT_EQ(squeezed(joined(layout.Lines[r][c])), squeezed(table.Rows[r][c]));
        }
    }
    for (const TReportBand& band : layout.Bands) {
        const TReportPlacedColumn& last = band.Columns.back();
        EXPECT_LE(last.X + layout.Widths[last.Column], layout.Page.Width + 0.01);
    }
    ASSERT_FALSE(layout.Pages.empty());
    std::vector<int> next(layout.Bands.size(), 0);
    for (size_t p = 0; p < layout.Pages.size(); ++p) {
        const TReportPage& page = layout.Pages[p];
        EXPECT_EQ(page.Title, p == 0);
        EXPECT_EQ(page.FirstRow, next[page.Band]) << "page " << p;
        next[page.Band] = page.EndRow;
        double y = (page.Title ? layout.TitleHeight : 0) + layout.Bands[page.Band].HeaderHeight;
        for (int r = page.FirstRow; r < page.EndRow; ++r)
            y += layout.Bands[page.Band].RowHeights[r];
        if (page.EndRow - page.FirstRow > 1) {
            EXPECT_LE(y, layout.Page.Height + 0.01) << "page " << p;
        }
    }
    for (int end : next)
        EXPECT_EQ(end, static_cast<int>(table.Rows.size()));
}

} // namespace

TEST(PluReportLayout, AtTheGridsWidthsEveryBandShowsTheKeyColumnAndEveryPageItsTitles)
{
    // Widths: key 81 (its title), Name 100, A/B/C 300 each, Flags 99 (its
    // nine characters, wider than the grid's 30). Page 700 wide.
    const TReportTable t = Table({{"Number", 60}, {"Name", 100}, {"A", 300}, {"B", 300}, {"C", 300}, {"Flags", 30}},
                                 30, [](int r, int c) { return c == 0 ? std::to_string(r + 1) : c == 5 ? "000000010" : "x"; });
    const TReportLayout layout = LayOutReport(t, TFixedMeasure(), {700, 300}, false);
    ExpectSound(t, layout);
    EXPECT_EQ(layout.Widths, (std::vector<double>{81, 100, 300, 300, 300, 99}));
    ASSERT_EQ(layout.Bands.size(), 3u);
    EXPECT_EQ(BandColumns(layout, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(BandColumns(layout, 1), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(BandColumns(layout, 2), (std::vector<int>{0, 5}));
    // 300 high: the first page holds (300 - 32 - 21) / 21 = 11 rows, the
    // others (300 - 21) / 21 = 13.
    const int perBand = 3; // 11 + 13 + 6
    ASSERT_EQ(layout.Pages.size(), 3u * perBand);
    EXPECT_EQ(layout.Pages[0].EndRow, 11);
    EXPECT_EQ(layout.Pages[3].EndRow, 13);
    EXPECT_FALSE(layout.WordsBroken);
}

TEST(PluReportLayout, TheKeyKeepsItsPlaceInTheBandThatReachesPastItAndLeadsTheOthers)
{
    struct TCase {
        std::vector<std::pair<std::string, double>> columns;
        int key;
        std::vector<std::vector<int>> bands;
    };
    const TCase cases[] = {
        {{{"A", 300}, {"K", 50}, {"B", 300}, {"C", 300}}, 1, {{0, 1, 2}, {1, 3}}},
        {{{"A", 300}, {"B", 300}, {"C", 300}, {"K", 50}}, 3, {{3, 0, 1}, {2, 3}}},
        {{{"A", 300}, {"B", 300}, {"C", 300}}, -1, {{0, 1}, {2}}},
        {{{"K", 50}}, 0, {{0}}},
    };
    for (const TCase& c : cases) {
        const TReportTable t = Table(c.columns, 3, [](int, int) { return "1"; }, c.key);
        const TReportLayout layout = LayOutReport(t, TFixedMeasure(), {700, 500}, false);
        ExpectSound(t, layout);
        ASSERT_EQ(layout.Bands.size(), c.bands.size()) << "key " << c.key;
        for (size_t b = 0; b < c.bands.size(); ++b)
            EXPECT_EQ(BandColumns(layout, static_cast<int>(b)), c.bands[b]) << "key " << c.key << " band " << b;
    }
}

TEST(PluReportLayout, TextsWrapAtBlanksAndAfterCommasAndOnlyWordsWiderThanAPageBreakInside)
{
    const std::string cyrillic = "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"; // Ж x 8
    const std::vector<std::string> texts = {"alpha beta gamma", "1111,2222,3333", cyrillic, "one\r\ntwo",
                                            std::string(90, 'w')};
    const TReportTable t = Table({{"N", 30}, {"Text", 69}}, static_cast<int>(texts.size()),
                                 [&](int r, int c) { return c == 0 ? std::to_string(r) : texts[r]; });
    const TReportLayout layout = LayOutReport(t, TFixedMeasure(), {700, 1000}, false);
    ExpectSound(t, layout);
    // The column widens to its longest word, the 90 w's, but no further
    // than the page beside the key column.
    EXPECT_EQ(layout.Widths[1], 700 - layout.Widths[0]);
    // A page-wide column takes the short texts whole.
    EXPECT_EQ(layout.Lines[0][1], std::vector<std::string>{"alpha beta gamma"});
    EXPECT_EQ(layout.Lines[3][1], (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(layout.Lines[4][1].size(), 2u);
    EXPECT_TRUE(layout.WordsBroken);
    EXPECT_EQ(layout.Bands[0].RowHeights[3], 2 * 15 + kReportRowPadding);

    // Narrow, and fitted, so that the words decide.
    const TReportTable narrow = Table({{"Text", 0}}, 3, [&](int r, int) { return texts[r]; }, -1);
    const TReportLayout fitted = LayOutReport(narrow, TFixedMeasure(), {60 + kExtra, 1000}, true);
    ExpectSound(narrow, fitted);
    EXPECT_EQ(fitted.Lines[0][0], (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(fitted.Lines[1][0], (std::vector<std::string>{"1111,", "2222,", "3333"}));
    EXPECT_EQ(fitted.Lines[2][0], (std::vector<std::string>{cyrillic.substr(0, 12), cyrillic.substr(12)}))
        << "six characters a line, none split";
    EXPECT_TRUE(fitted.WordsBroken);
}

TEST(PluReportLayout, FittedAllColumnsShareOnePageAndTheFewestRowsTakeASecondLine)
{
    // Number 1..40, a name of 20 characters in every row, a comment of 30
    // in two rows: something must wrap, and the comment gives way although
    // narrowing the names alone would free enough too.
    auto text = [](int r, int c) -> std::string {
        if (c == 0)
            return std::to_string(r + 1);
        if (c == 2)
            return "Name aaa bbb ccc dd" + std::string(1, static_cast<char>('a' + r % 26));
        return r % 20 == 0 ? "comment comment comment commen" : "";
    };
    const TReportTable t = Table({{"Number", 500}, {"Comment", 500}, {"Name", 500}}, 40, text);
    const TFixedMeasure m;
    // Naturals: 81, 309, 209 = 599. At 460 the comment narrows to its
    // longest word (93), and what that frees beyond the need goes back to it.
    struct TCase {
        double page;
        std::vector<double> widths;
        int wrappedRows;
    };
    for (const TCase& c : {TCase{600, {81, 309, 209}, 0}, TCase{460, {81, 170, 209}, 2}}) {
        const TReportLayout layout = LayOutReport(t, m, {c.page, 2000}, true);
        ExpectSound(t, layout);
        ASSERT_EQ(layout.Bands.size(), 1u) << c.page;
        EXPECT_EQ(layout.Widths, c.widths) << c.page;
        int wrapped = 0;
        for (size_t r = 0; r < t.Rows.size(); ++r)
            wrapped += layout.Bands[0].RowHeights[r] > kRow;
        EXPECT_EQ(wrapped, c.wrappedRows) << c.page;
        EXPECT_EQ(layout.Pages.size(), 1u);
    }

    // Titles give way before cells: "Sell Price" over one-character cells.
    const TReportTable titles = Table({{"Sell Price", 0}, {"Pay Type", 0}}, 2, [](int, int) { return "1"; }, -1);
    const TReportLayout tight = LayOutReport(titles, m, {130, 500}, true);
    ExpectSound(titles, tight);
    EXPECT_EQ(tight.TitleLines[0], (std::vector<std::string>{"Sell", "Price"}));
    EXPECT_EQ(tight.Bands[0].HeaderHeight, 2 * 15 + kReportRowPadding);
    EXPECT_EQ(tight.Bands[0].RowHeights, (std::vector<double>{kRow, kRow}));
}

TEST(PluReportLayout, AWideListIsFittedAcrossThePageAndANarrowOneUpright)
{
    const TReportPageSize a4{718, 1047};
    const TReportTable narrow = Table({{"Number", 0}, {"Name", 0}}, 300, [](int r, int) { return std::to_string(r); });
    EXPECT_FALSE(FittedReportWantsLandscape(narrow, TFixedMeasure(), a4));
    // Ten columns of 9-character words: 10 * 99 fits across (1047), not
    // upright (718), where words would break.
    std::vector<std::pair<std::string, double>> columns(10, {"T", 0});
    const TReportTable wide = Table(columns, 300, [](int, int) { return "123456789"; });
    EXPECT_TRUE(FittedReportWantsLandscape(wide, TFixedMeasure(), a4));
    EXPECT_TRUE(LayOutReport(wide, TFixedMeasure(), a4, true).WordsBroken);
    EXPECT_FALSE(LayOutReport(wide, TFixedMeasure(), {a4.Height, a4.Width}, true).WordsBroken);
}

TEST(PluReportLayout, ARowTallerThanAPageStandsAloneAndAnEmptyListStillHasItsTitles)
{
    std::string words;
    for (int i = 0; i < 20; ++i)
        words += i ? " x" : "x";
    const TReportTable t = Table({{"N", 0}, {"Text", 0}}, 3, [&](int r, int c) {
        return c == 0 ? std::to_string(r) : r == 1 ? words : "y";
    });
    // Four words a line in a 100-wide page: the second row is 5 lines, 81
    // px, higher than the 79 below the titles of a 100-high page.
    const TReportLayout layout = LayOutReport(t, TFixedMeasure(), {100, 100}, true);
    ExpectSound(t, layout);
    EXPECT_EQ(layout.Lines[1][1].size(), 5u);
    ASSERT_EQ(layout.Pages.size(), 3u);
    EXPECT_EQ(layout.Pages[1].FirstRow, 1);
    EXPECT_EQ(layout.Pages[1].EndRow, 2);

    const TReportTable empty = Table({{"Number", 0}}, 0, [](int, int) { return ""; });
    for (bool fit : {false, true}) {
        const TReportLayout none = LayOutReport(empty, TFixedMeasure(), {700, 1000}, fit);
        ASSERT_EQ(none.Pages.size(), 1u);
        EXPECT_TRUE(none.Pages[0].Title);
        EXPECT_EQ(none.Pages[0].EndRow, 0);
    }
}

TEST(PluReportLayout, ThePluTableBecomesTheGridsTextsInUtf8WithTheNumberAsKey)
{
    PluTable table;
    for (int numb : {12, 3}) {
        TPluRow row;
        row.SetInt(TPluField::NUMB, numb);
        row.SetText(TPluField::NAME, "\xCC\xEB\xFF\xEA\xEE"); // "Мляко" in Windows-1251
        row.SetFloat(TPluField::PRICE_SELL, 1.5);
        table.AppendRow(row);
    }
    const TReportTable report = PluReportTable(
        table, {{TPluField::NAME, "PLU Name"}, {TPluField::NUMB, "Number"}, {TPluField::PRICE_SELL, "Sell Price"}},
        "PLU Items");
    EXPECT_EQ(report.Title, "PLU Items");
    EXPECT_EQ(report.KeyColumn, 1);
    ASSERT_EQ(report.Columns.size(), 3u);
    EXPECT_FALSE(report.Columns[0].RightAligned);
    EXPECT_TRUE(report.Columns[1].RightAligned);
    EXPECT_TRUE(report.Columns[2].RightAligned);
    EXPECT_EQ(report.Rows, (std::vector<std::vector<std::string>>{
                               {"\xD0\x9C\xD0\xBB\xD1\x8F\xD0\xBA\xD0\xBE", "12", "1.500"},
                               {"\xD0\x9C\xD0\xBB\xD1\x8F\xD0\xBA\xD0\xBE", "3", "1.500"}}));
}
