/*
 * Reads one sheet of an OpenDocument spreadsheet out of its zip. The sheet is the table named
 * ActiveTable in settings.xml, or the first table in content.xml when there is no such name or no
 * table carries it. ReadOdsSheet walks the rows through ForEachOdsRow and turns each cell into
 * text with OdsCellText, which gathers paragraph text through CollectOdsText. Repeated rows and
 * columns are expanded only where they hold text, within maxColumns and a row cap.
 */
#include "core/workbook/SheetReaders.h"
#include "core/workbook/ZipXml.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace workbook_read {

namespace {

// A paragraph's text: spans, spaces (text:s), tabs and line breaks.
void CollectOdsText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out += c.value();
        } else if (c.type() == pugi::node_element) {
            // A run of spaces without a count attribute counts as one space; the count is capped
            // at 1024 so that one element cannot grow the text without bound.
            if (Is(c, "s"))
                out.append(std::min(Attr(c, "c").as_uint(1), 1024u), ' ');
            else if (Is(c, "tab"))
                out += '\t';
            else if (Is(c, "line-break"))
                out += '\n';
            else if (!Is(c, "annotation"))
                CollectOdsText(c, out);
        }
    }
}

std::string OdsCellText(const pugi::xml_node& cell)
{
    const std::string type = Attr(cell, "value-type").value();
    // Numeric cells give the value attribute's text through NumberCellText, not the shown text,
    // except the 1/TRUE and 0/FALSE pairs, which come back as TRUE or FALSE.
    if (type == "float" || type == "percentage" || type == "currency") {
        // LibreOffice keeps a boolean as the number 1 or 0 shown as TRUE or FALSE.
        const std::string value = Attr(cell, "value").value();
        const std::string shown = Child(cell, "p").text().get();
        if ((value == "1" && shown == "TRUE") || (value == "0" && shown == "FALSE"))
            return shown;
        return NumberCellText(value.c_str());
    }
    if (type == "boolean")
        return std::strcmp(Attr(cell, "boolean-value").value(), "true") == 0 ? "TRUE" : "FALSE";
    if (type == "date") {
        // A date that DateSerial cannot take falls through to the cell's paragraph text.
        double serial = 0;
        if (DateSerial(Attr(cell, "date-value").value(), serial))
            return GeneralNumberText(serial);
    }
    std::string text;
    bool first = true;
    // Only text:p children count, each on its own line: paragraphs "a" and "b" give "a\nb".
    for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element || !Is(p, "p"))
            continue;
        if (!first)
            text += '\n';
        first = false;
        CollectOdsText(p, text);
    }
    return text;
}

// The rows of a table, also inside row groups and header rows.
template <class F> void ForEachOdsRow(const pugi::xml_node& parent, F&& f)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (Is(c, "table-row"))
            f(c);
        else if (Is(c, "table-row-group") || Is(c, "table-header-rows") || Is(c, "table-rows"))
            ForEachOdsRow(c, f);
    }
}

} // namespace

TWorkbookSheet ReadOdsSheet(TZip& zip, int maxColumns)
{
    if (!zip.Has("content.xml"))
        throw EWorkbook(kWorkbookNotFound);
    std::string activeName;
    // Without settings.xml or an ActiveTable item, activeName stays empty and the first table is
    // read.
    if (zip.Has("settings.xml")) {
        const pugi::xml_document settings = ParseXml(zip.Read("settings.xml"), "settings.xml");
        const pugi::xpath_node item = settings.select_node("//*[local-name()='config-item'][@*[local-name()='name']='ActiveTable']");
        if (item)
            activeName = item.node().text().get();
    }
    const pugi::xml_document content = ParseXml(zip.Read("content.xml"), "content.xml");
    const pugi::xml_node spreadsheet = Child(Child(Child(content, "document-content"), "body"), "spreadsheet");
    pugi::xml_node table;
    // The first table stays the fallback until a table whose name matches the active one replaces
    // it and ends the search.
    for (pugi::xml_node t = spreadsheet.first_child(); t; t = t.next_sibling()) {
        if (t.type() != pugi::node_element || !Is(t, "table"))
            continue;
        if (!table)
            table = t;
        if (!activeName.empty() && activeName == Attr(t, "name").value()) {
            table = t;
            break;
        }
    }
    if (!table)
        throw EWorkbook(kActiveSheetNotFound);

    TWorkbookSheet sheet;
    long row = 1;
    ForEachOdsRow(table, [&](const pugi::xml_node& r) {
        // max keeps a repeat written as 0 from dropping the row; the column repeat below is
        // guarded the same way.
        const long repeat = std::max(1L, static_cast<long>(Attr(r, "number-rows-repeated").as_uint(1)));
        long column = 1;
        std::vector<std::pair<long, std::string>> cells;
        // Covered cells of a merged area take their column too, so the cells right of a merge keep
        // their positions.
        for (pugi::xml_node c = r.first_child(); c && column <= maxColumns; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !(Is(c, "table-cell") || Is(c, "covered-table-cell")))
                continue;
            const long colRepeat = std::max(1L, static_cast<long>(Attr(c, "number-columns-repeated").as_uint(1)));
            const std::string text = OdsCellText(c);
            // An empty cell is not stored, but it still moves column on by its repeat count.
            if (!text.empty())
                for (long k = 0; k < colRepeat && column + k <= maxColumns; ++k)
                    cells.emplace_back(column + k, text);
            column += colRepeat;
        }
        // Repeated rows are how a sheet's empty tail is written; only rows
        // with content are spelled out, and only up to the largest sheet.
        if (!cells.empty()) {
            // A row with text and number-rows-repeated 3, met at row 5, fills rows 5, 6 and 7; no
            // row past 1 << 20 is filled.
            const long last = std::min(row + repeat - 1, 1L << 20);
            for (long k = row; k <= last; ++k)
                for (const auto& [col, text] : cells)
                    sheet.SetCell(static_cast<int>(k), static_cast<int>(col), text);
        }
        // row moves on for empty rows as well, so the rows after a blank stretch keep their
        // numbers.
        row += repeat;
    });
    return sheet;
}

} // namespace workbook_read
