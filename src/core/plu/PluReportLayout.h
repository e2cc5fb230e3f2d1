#pragma once
// The printed PLU list laid out on pages, below any drawing: which columns
// stand side by side on a page (a band), how wide each one is, where its
// texts break into lines and which rows go on which page. Nothing here
// draws or knows a font: text widths come from a measure that the painter
// hands in, so the program's preview and the PDF file that ecrtool writes
// lay a list out alike.
//
// Lengths are report pixels (1/96 inch); texts are UTF-8.
//
// Two ways to lay a report out:
//  - at the grid's widths: each column as wide as the grid shows it, and at
//    least as wide as its title and its longest word. Columns that do not
//    fit beside each other continue on further bands of pages, and every
//    band also shows the key column (the item number), at the left unless
//    the band holds it in its own place.
//  - fitted to the page width: every column on the same page, each as wide
//    as its texts when they all fit; otherwise titles break first, then the
//    columns are narrowed where that costs the fewest extra lines.
// Either way no text is cut: a text wider than its column breaks into lines
// at blanks and after commas, and a word wider than the column breaks
// between two characters. Every page shows the column titles; the report's
// title stands on the first page.

#include "core/plu/PluTable.h"

#include <string>
#include <string_view>
#include <vector>

struct TReportColumn {
    std::string Title;
    bool RightAligned = false;
    // The grid's width, for the layout at the grid's widths; 0 lets the
    // texts decide.
    double Width = 0;
};

struct TReportTable {
    std::string Title;
    std::vector<TReportColumn> Columns;
    std::vector<std::vector<std::string>> Rows; // one text per column
    // The column that tells the rows apart, shown on every band; -1: none.
    int KeyColumn = -1;
};

enum class TReportFont { Title, Header, Cell };

// How wide a text is in a report font and how high one of its lines.
class TReportMeasure {
public:
    virtual ~TReportMeasure() = default;
    virtual double Width(TReportFont font, std::string_view text) const = 0;
    virtual double LineHeight(TReportFont font) const = 0;
};

// The printable area of a page.
struct TReportPageSize {
    double Width = 0;
    double Height = 0;
};

// Room around the texts: left and right of a text in its frame (the frame's
// line takes one pixel more), above and below the lines of a row or of the
// titles together, and around the report's title.
inline constexpr double kReportCellPadding = 4;
inline constexpr double kReportRowPadding = 6;
inline constexpr double kReportTitlePadding = 12;

struct TReportPlacedColumn {
    int Column = 0; // index into TReportTable::Columns
    double X = 0;   // left edge on the page
};

struct TReportBand {
    std::vector<TReportPlacedColumn> Columns; // left to right
    double HeaderHeight = 0;
    std::vector<double> RowHeights; // one per row of the table
};

struct TReportPage {
    int Band = 0;
    bool Title = false; // the report's title above the column titles
    int FirstRow = 0;
    int EndRow = 0;     // one past the last row on the page
};

struct TReportLayout {
    TReportPageSize Page;
    double TitleHeight = 0;
    std::vector<double> Widths;                               // per column, frame included
    std::vector<std::vector<std::string>> TitleLines;         // per column
    std::vector<std::vector<std::vector<std::string>>> Lines; // [row][column]; empty text: no line
    std::vector<TReportBand> Bands;
    std::vector<TReportPage> Pages; // at least one, even without rows
    // Some word did not fit its column whole and was broken between two
    // characters.
    bool WordsBroken = false;
};

TReportLayout LayOutReport(const TReportTable& table, const TReportMeasure& measure, TReportPageSize page,
                           bool fitToWidth);

// Whether a report fitted to the page width reads better across the page:
// portrait is the rule; landscape when it keeps whole the words that
// portrait would break, or, breaking the same, needs fewer pages.
bool FittedReportWantsLandscape(const TReportTable& table, const TReportMeasure& measure,
                                TReportPageSize portrait);

// One printed column of the PLU list: the field and its title (code page
// text, as the grid shows it).
struct TPluReportColumn {
    TPluField Field;
    std::string Title;
};

// The PLU list as a report: the given columns in their order, every row in
// the table's current order with the grid's texts, numbers right-aligned,
// the item number as the key column when it is printed. title is code page
// text.
TReportTable PluReportTable(const PluTable& table, const std::vector<TPluReportColumn>& columns,
                            const std::string& title);
