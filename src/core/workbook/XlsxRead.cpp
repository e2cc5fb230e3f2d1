/*
 * Reads the active worksheet of an .xlsx package into a TWorkbookSheet of text. The path runs from
 * the package relationships to the workbook part, then from its sheet list and active tab to the
 * sheet part, and from the workbook's relationships to the shared strings, which are loaded before
 * the cells. Each cell's text is chosen by its type attribute. Cells beyond maxColumns or with
 * empty text are skipped.
 */
#include "core/workbook/SheetReaders.h"
#include "core/workbook/ZipXml.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace workbook_read {

namespace {

// "AB12" -> column 28, row 12.
bool ParseCellRef(const char* ref, int& row, int& column)
{
    int c = 0, r = 0;
    const char* p = ref;
    // Accepts only uppercase letters followed by digits, with nothing after. "AB12" gives c = 1,
    // then 1 × 26 + 2 = 28, and r = 12. "$A$1", "a1", "A" and "12" are refused.
    while (*p >= 'A' && *p <= 'Z') {
        c = c * 26 + (*p - 'A' + 1);
        // The caps keep the sums far from int overflow: anything over 1048576 columns or 16777216
        // rows is refused.
        if (c > 1 << 20)
            return false;
        ++p;
    }
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        if (r > 1 << 24)
            return false;
        ++p;
    }
    if (*p || c == 0 || r == 0)
        return false;
    row = r;
    column = c;
    return true;
}

// All text of the <t> elements below node, leaving out phonetic runs.
void CollectRunText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // Only <t> and <r> children are followed, so other elements and text lying directly in
        // node are left out.
        if (Is(c, "t"))
            out += c.text().get();
        else if (Is(c, "r"))
            CollectRunText(c, out);
    }
}


std::string JoinPartPath(const std::string& base, const std::string& target)
{
    // A leading slash means the path is relative to the package root, so "/xl/workbook.xml"
    // becomes "xl/workbook.xml".
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::string folder = base.substr(0, base.rfind('/') + 1);
    std::string rest = target;
    // Each "../" drops the base's last folder. From "xl/worksheets/sheet1.xml", "../media/a.png"
    // cuts the folder "xl/worksheets/" to "xl/" and gives "xl/media/a.png". From "xl/", rfind
    // finds nothing and npos + 1 = 0 empties the folder.
    while (rest.rfind("../", 0) == 0) {
        rest.erase(0, 3);
        if (!folder.empty())
            folder.erase(folder.rfind('/', folder.size() - 2) + 1);
    }
    return folder + rest;
}

std::string RelsPathOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    // For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty part gives
    // "_rels/.rels", the package's own relationships.
    return folder + "_rels/" + file + ".rels";
}

// Target of the relationship with this id (or, with an empty id, of the
// first whose type ends in typeSuffix).
std::string RelTarget(TZip& zip, const std::string& part, const std::string& id, const char* typeSuffix)
{
    const std::string relsName = RelsPathOf(part);
    // A missing relationship file means no target, not an error.
    if (!zip.Has(relsName))
        return {};
    const pugi::xml_document rels = ParseXml(zip.Read(relsName), relsName);
    for (pugi::xml_node r = Child(rels, "Relationships").first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element)
            continue;
        const std::string type = r.attribute("Type").value();
        // The first matching relationship wins, and its target is resolved against the folder of
        // part.
        const bool match = id.empty() ? type.size() >= std::strlen(typeSuffix) &&
                                            type.compare(type.size() - std::strlen(typeSuffix), std::string::npos, typeSuffix) == 0
                                      : id == r.attribute("Id").value();
        if (match)
            return JoinPartPath(part, r.attribute("Target").value());
    }
    return {};
}

} // namespace

TWorkbookSheet ReadXlsxSheet(TZip& zip, int maxColumns)
{
    // The empty part reads the package relationships. Without an officeDocument relationship, the
    // usual path is tried.
    std::string workbookPart = RelTarget(zip, "", "", "/officeDocument");
    if (workbookPart.empty())
        workbookPart = "xl/workbook.xml";
    if (!zip.Has(workbookPart))
        throw EWorkbook(kWorkbookNotFound);
    const pugi::xml_document workbook = ParseXml(zip.Read(workbookPart), workbookPart);
    const pugi::xml_node wbRoot = Child(workbook, "workbook");

    // The active sheet is the workbook view's active tab among the sheets.
    std::vector<std::string> sheetIds;
    for (pugi::xml_node s = Child(Child(wbRoot, "sheets"), "sheet"); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && Is(s, "sheet"))
            sheetIds.push_back(Attr(s, "id").value());
    if (sheetIds.empty())
        throw EWorkbook(kActiveSheetNotFound);
    // activeTab counts from 0 in sheet order. If it is missing or out of range, the first sheet is
    // used.
    size_t active = Child(Child(wbRoot, "bookViews"), "workbookView").attribute("activeTab").as_uint(0);
    if (active >= sheetIds.size())
        active = 0;
    std::string sheetPart = RelTarget(zip, workbookPart, sheetIds[active], "");
    // If the active sheet's part is missing, the first sheet is tried before giving up.
    if (sheetPart.empty() || !zip.Has(sheetPart))
        sheetPart = RelTarget(zip, workbookPart, sheetIds[0], "");
    if (sheetPart.empty() || !zip.Has(sheetPart))
        throw EWorkbook(kActiveSheetNotFound);

    std::vector<std::string> shared;
    const std::string sharedPart = RelTarget(zip, workbookPart, "", "/sharedStrings");
    if (!sharedPart.empty() && zip.Has(sharedPart)) {
        const pugi::xml_document sst = ParseXml(zip.Read(sharedPart), sharedPart);
        // Shared strings are kept in document order, because cells refer to them by position.
        for (pugi::xml_node si = Child(sst, "sst").first_child(); si; si = si.next_sibling()) {
            if (si.type() != pugi::node_element || !Is(si, "si"))
                continue;
            std::string text;
            CollectRunText(si, text);
            shared.push_back(std::move(text));
        }
    }

    const pugi::xml_document doc = ParseXml(zip.Read(sheetPart), sheetPart);
    TWorkbookSheet sheet;
    int nextRow = 1;
    for (pugi::xml_node row = Child(Child(Child(doc, "worksheet"), "sheetData"), "row"); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || !Is(row, "row"))
            continue;
        // A row without r follows the previous one, so rows with r=3 and then no r give 3 and 4.
        // Rows below 1 are skipped without moving the count.
        const int rowNumber = row.attribute("r").as_int(nextRow);
        if (rowNumber < 1)
            continue;
        nextRow = rowNumber + 1;
        int nextColumn = 1;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !Is(c, "c"))
                continue;
            int r = rowNumber, col = nextColumn;
            // A cell whose r cannot be parsed is skipped and does not advance the column. A cell
            // without r takes the column after the previous cell. The row from a cell's own r is
            // used even if it differs from its row's.
            if (const char* ref = c.attribute("r").value(); *ref && !ParseCellRef(ref, r, col))
                continue;
            nextColumn = col + 1;
            // nextColumn advances before this check, so later cells without r keep their places.
            if (col > maxColumns)
                continue;
            const std::string type = c.attribute("t").value();
            const char* v = Child(c, "v").text().get();
            std::string text;
            if (type == "s") {
                const long index = std::strtol(v, nullptr, 10);
                // An empty, negative or too large index leaves the text empty, and the cell is
                // left out.
                if (*v && index >= 0 && static_cast<size_t>(index) < shared.size())
                    text = shared[static_cast<size_t>(index)];
            } else if (type == "inlineStr") {
                CollectRunText(Child(c, "is"), text);
            } else if (type == "b") {
                // "1" and "0" become TRUE and FALSE; any other value is kept as written.
                text = std::strcmp(v, "1") == 0 ? "TRUE" : std::strcmp(v, "0") == 0 ? "FALSE" : v;
            } else if (type == "str" || type == "e") {
                text = v;
            } else if (type == "d") {
                double serial = 0;
                text = DateSerial(v, serial) ? GeneralNumberText(serial) : std::string(v);
            } else {
                // Cells without a type, or of any type not listed above, go through
                // NumberCellText. No value means no cell.
                text = *v ? NumberCellText(v) : std::string();
            }
            if (!text.empty())
                sheet.SetCell(r, col, std::move(text));
        }
    }
    return sheet;
}

} // namespace workbook_read
