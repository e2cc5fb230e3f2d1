/*
 * Tests the workbook layer. It reads the active sheet of an xlsx, ods, xls or CSV file into a
 * TWorkbookSheet addressed by 1-based row and column, keeping at most the columns asked for. It
 * writes TSheetData to those formats without leaving a temporary file, shows numbers as a
 * spreadsheet does, and refuses unreadable input with a message naming the place. Helpers make raw
 * bytes and hand-built zips for inputs no application writes, and ErrorOf turns a read into its
 * error text. Tests that call soffice check that LibreOffice and these readers agree both ways.
 */
#include "core/workbook/Workbook.h"
#include "support/TempDir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <minizip/zip.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const std::string kFixtures = WORKBOOK_FIXTURES "/";

// Reads the file as bytes, so truncated copies and CSV output compare byte for byte.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A zip of the given parts, for workbooks no application would write.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts)
{
    // Each part is deflated at level 6 with zip64 on. An ASSERT failure returns from this function
    // early, leaving the zip unfinished.
    zipFile zip = zipOpen64(path.c_str(), 0);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : parts) {
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Reads at most 13 columns. "(no error)" lets one comparison cover inputs that read without
// failing.
std::string ErrorOf(const std::string& path)
{
    try {
        ReadWorkbookSheet(path, 13);
    } catch (const EWorkbook& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(GeneralNumberText, ShowsNumbersAsASpreadsheetDoes)
{
    // At most 15 significant digits are shown. 0.1 + 0.2 becomes "0.3", a 13-digit whole number
    // stays whole, the 18-digit one rounds to 1.23456789012346E+17, and 1e20 uses the exponent
    // form.
    const std::vector<std::pair<double, std::string>> cases = {
        {12, "12"}, {0.5, "0.5"}, {3800000000001, "3800000000001"}, {0.1 + 0.2, "0.3"},
        {-1, "-1"}, {2.5, "2.5"}, {1e20, "1E+20"}, {0, "0"}, {123456789012345678.0, "1.23456789012346E+17"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(GeneralNumberText(value), text) << value;
}

// The same cells written by openpyxl and by LibreOffice in three formats.
TEST(ReadWorkbookSheet, ReadsCellsOfEveryKindInEachFormat)
{
    for (const std::string file : {"cells.openpyxl.xlsx", "cells.lo.xlsx", "cells.lo.ods", "cells.lo.xls"}) {
        SCOPED_TRACE(file);
        // Row 1 holds a title, row 2 is empty and the cells under test are on rows 3 and 4.
        const TWorkbookSheet sheet = ReadWorkbookSheet(kFixtures + file, 13);
        EXPECT_EQ(sheet.CellText(1, 1), "Cells of every kind");
        EXPECT_EQ(sheet.CellText(3, 1), "12");
        EXPECT_EQ(sheet.CellText(3, 2), "Мляко");
        EXPECT_EQ(sheet.CellText(3, 3), "0.5");
        // A large whole number reads back in full, and a text with leading zeros keeps them.
        EXPECT_EQ(sheet.CellText(3, 4), "3800000000001");
        EXPECT_EQ(sheet.CellText(3, 5), "0012345678905");
        // The 97/2003 reader (FreeXL) does not see boolean and formula cells.
        const bool xls = file == "cells.lo.xls";
        EXPECT_EQ(sheet.CellText(3, 6), xls ? "" : "TRUE");
        // openpyxl stores no value for a formula; LibreOffice stores 24.
        EXPECT_EQ(sheet.CellText(3, 7), file == "cells.openpyxl.xlsx" || xls ? "" : "24");
        EXPECT_EQ(sheet.CellText(3, 8), "");
        EXPECT_EQ(sheet.CellText(3, 9), "2.5");
        EXPECT_EQ(sheet.CellText(3, 10), "45293"); // 2024-01-02
        EXPECT_EQ(sheet.CellText(3, 11), "  padded  ");
        EXPECT_EQ(sheet.CellText(3, 12), "-1");
        EXPECT_EQ(sheet.CellText(3, 13), "000000001");
        EXPECT_EQ(sheet.CellText(4, 1), xls ? "" : "FALSE");
        EXPECT_EQ(sheet.CellText(4, 2), "1,5");
        // Past the last row a cell is simply empty, not an error.
        EXPECT_EQ(sheet.CellText(5, 1), "");
        EXPECT_EQ(sheet.LastRow(), 4);
    }
}

TEST(ReadWorkbookSheet, ReadsTheActiveSheetAndInlineStrings)
{
    EXPECT_EQ(ReadWorkbookSheet(kFixtures + "active-second.openpyxl.xlsx", 13).CellText(3, 1), "second sheet");
    TempDir dir;
    const std::string ns =
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"";
    // settings.xml names "Second" as the active table. In it two repeated empty rows come first,
    // so its cell lands on row 3. The text:s element stands for two spaces and the span's text
    // joins the paragraph, giving "second  sheet".
    WriteZip(dir.File("active.ods"),
             {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
              {"settings.xml", "<office:document-settings " + ns + "><office:settings><config:config-item-set>"
                               "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">Second"
                               "</config:config-item></config:config-item-set></office:settings>"
                               "</office:document-settings>"},
              {"content.xml", "<office:document-content " + ns + "><office:body><office:spreadsheet>"
                              "<table:table table:name=\"First\"/><table:table table:name=\"Second\">"
                              "<table:table-row table:number-rows-repeated=\"2\"/><table:table-row>"
                              "<table:table-cell office:value-type=\"string\"><text:p>second<text:s text:c=\"2\"/>"
                              "<text:span>sheet</text:span></text:p></table:table-cell></table:table-row>"
                              "</table:table></office:spreadsheet></office:body></office:document-content>"}});
    EXPECT_EQ(ReadWorkbookSheet(dir.File("active.ods"), 13).CellText(3, 1), "second  sheet");

    // Inline strings, rich text joined into one text, an error value kept as its text and a number
    // shown in exponent form.
    const TWorkbookSheet inl = ReadWorkbookSheet(kFixtures + "inline.xlsx", 13);
    EXPECT_EQ(inl.CellText(3, 1), "Inline");
    EXPECT_EQ(inl.CellText(3, 2), "Rich text");
    EXPECT_EQ(inl.CellText(3, 3), "AB");
    EXPECT_EQ(inl.CellText(3, 4), "#DIV/0!");
    EXPECT_EQ(inl.CellText(3, 5), "1E+20");
    EXPECT_EQ(inl.CellText(4, 1), "no reference");
}

// The 97/2003 reader runs in a process started afresh, not in a fork of
// this one, so that nothing of this process at that moment (a lock another
// thread holds) can stop it. A fork handler that ends the child stands for
// such state: a fork would give no cells.
TEST(ReadWorkbookSheet, ReadsXlsInAProcessStartedAfresh)
{
    // pthread_atfork cannot be undone, so the handler is registered once per process, and the flag
    // limits it to this read. The third argument is the child handler: a forked child would end at
    // once with status 97.
    static bool armed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork(nullptr, nullptr, [] {
            if (armed)
                _exit(97);
        });
    });
    armed = true;
    std::string cell;
    // Any read failure becomes the compared text, so the message shows why no cell came back.
    try {
        cell = ReadWorkbookSheet(kFixtures + "cells.lo.xls", 13).CellText(3, 2);
    } catch (const EWorkbook& e) {
        cell = e.what();
    }
    armed = false;
    EXPECT_EQ(cell, "Мляко");
}

TEST(ReadWorkbookSheet, KeepsOnlyTheColumnsAskedFor)
{
    // With two columns asked for, column 3 is empty though the file holds a value there.
    const TWorkbookSheet sheet = ReadWorkbookSheet(kFixtures + "cells.lo.xlsx", 2);
    EXPECT_EQ(sheet.CellText(3, 2), "Мляко");
    EXPECT_EQ(sheet.CellText(3, 3), "");
}

TEST(ReadWorkbookSheet, RefusesWhatIsNoReadableWorkbook)
{
    TempDir dir;
    // Plain text under an .xlsx name is not treated as CSV.
    WriteBytes(dir.File("text.xlsx"), "Number;Name\n1;Milk\n");
    // The cut copies keep a valid start but lose the rest of the file.
    WriteBytes(dir.File("cut.xlsx"), Slurp(kFixtures + "cells.lo.xlsx").substr(0, 3000));
    WriteBytes(dir.File("cut.xls"), Slurp(kFixtures + "cells.lo.xls").substr(0, 1000));
    WriteZip(dir.File("nosheet.xlsx"),
             {{"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<sheets/></workbook>"}});
    WriteZip(dir.File("other.zip"), {{"readme.txt", "hello"}});
    // The cell element is never closed, so the worksheet XML does not parse.
    WriteZip(dir.File("badxml.xlsx"),
             {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"A\" r:id=\"rId1\"/></sheets></workbook>"},
              {"xl/_rels/workbook.xml.rels",
               "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
               "</Relationships>"},
              {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></row></sheetData>"}});
    // The spaces compress well, so the zip is small while its part unpacks past the limit.
    WriteZip(dir.File("huge.xlsx"), {{"xl/workbook.xml", std::string(65 * 1024 * 1024, ' ')}});

    EXPECT_EQ(ErrorOf(dir.File("missing.xlsx")), "Cannot open \"" + dir.File("missing.xlsx") + "\": No such file or directory");
    EXPECT_EQ(ErrorOf(dir.File("text.xlsx")), "WorkBook not found.");
    EXPECT_EQ(ErrorOf(dir.File("cut.xlsx")), "WorkBook not found.");
    EXPECT_EQ(ErrorOf(dir.File("cut.xls")), "WorkBook not found.");
    // Found by fuzzing: it makes the 97/2003 reader run out of bounds.
    EXPECT_EQ(ErrorOf(kFixtures + "damaged-reader-overrun.xls"), "WorkBook not found.");
    EXPECT_EQ(ErrorOf(dir.File("other.zip")), "WorkBook not found.");
    EXPECT_EQ(ErrorOf(dir.File("nosheet.xlsx")), "Active Sheet not found.");
    // Only the start is checked; the parser's detail follows in the parentheses.
    EXPECT_EQ(ErrorOf(dir.File("badxml.xlsx")).rfind("The workbook is damaged: xl/worksheets/sheet1.xml does not parse (", 0), 0u)
        << ErrorOf(dir.File("badxml.xlsx"));
    EXPECT_EQ(ErrorOf(dir.File("huge.xlsx")),
              "The workbook is too large to read: its part \"xl/workbook.xml\" unpacks to more than 64 MB.");
}

// A million rows that repeat one filled row are refused, not spelled out.
TEST(ReadWorkbookSheet, RefusesASheetTooLargeToHold)
{
    TempDir dir;
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"S\"><table:table-row table:number-rows-repeated=\"1000000\">"
        "<table:table-cell table:number-columns-repeated=\"13\" office:value-type=\"float\" office:value=\"1\"/>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    // 1,000,000 rows of 13 cells make 13,000,000 cells, over the 4,000,000 limit, and the refusal
    // comes from the count rather than from filling them.
    WriteZip(dir.File("million.ods"), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                        {"content.xml", content}});
    EXPECT_EQ(ErrorOf(dir.File("million.ods")), "The sheet is too large to read: it holds more than 4000000 cells.");
}

TEST(WriteWorkbook, WritesWhatItReadsBackAndLeavesNoTemporaryFile)
{
    TempDir dir;
    TSheetData data;
    data.Name = "Export";
    data.BoldRow = 2;
    data.TextColumn = 13;
    data.Rows.resize(4);
    data.Rows[1] = {TSheetCell::OfText("Number"), TSheetCell::OfText("Name")};
    data.Rows[2] = {TSheetCell::OfNumber(7), TSheetCell::OfText("Сирене \"бяло\""), TSheetCell::OfText("0012345678905"),
                    TSheetCell::OfText("123456789012345678"), TSheetCell::OfNumber(1.5, "0.000")};
    data.Rows[3] = {TSheetCell::OfNumber(29999)};
    const std::string path = dir.File("out.xlsx");
    WriteWorkbook(path, data);
    const TWorkbookSheet sheet = ReadWorkbookSheet(path, 13);
    EXPECT_EQ(sheet.CellText(2, 1), "Number");
    EXPECT_EQ(sheet.CellText(3, 1), "7");
    EXPECT_EQ(sheet.CellText(3, 2), "Сирене \"бяло\"");
    EXPECT_EQ(sheet.CellText(3, 3), "0012345678905");
    EXPECT_EQ(sheet.CellText(3, 4), "123456789012345678");
    EXPECT_EQ(sheet.CellText(3, 5), "1.5");
    EXPECT_EQ(sheet.CellText(4, 1), "29999");
    EXPECT_EQ(sheet.LastRow(), 4);

    // A failed write keeps the old file and leaves nothing beside it.
    data.Name = "bad/name[]";
    EXPECT_THROW(WriteWorkbook(path, data), EWorkbook);
    EXPECT_EQ(ReadWorkbookSheet(path, 13).CellText(3, 1), "7");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.is_regular_file() ? 1 : 0;
    // Only out.xlsx is left: the failed write kept the old file and removed its work file.
    EXPECT_EQ(entries, 1);
}

// Our files opened by other software: LibreOffice reads the cells we wrote,
// and our .xls (written through it) reads back with the 97/2003 reader. The
// test command installs LibreOffice, so its absence is a failure here.
TEST(WriteWorkbook, OurFilesOpenInLibreOffice)
{
    ASSERT_TRUE(CanWriteXls()) << "LibreOffice (soffice) is not installed; the test command installs it";
    TempDir dir;
    TSheetData data;
    data.Name = "Export";
    data.BoldRow = 2;
    data.TextColumn = 3;
    data.Rows.resize(3);
    data.Rows[1] = {TSheetCell::OfText("NUMB"), TSheetCell::OfText("NAME"), TSheetCell::OfText("FLAGS")};
    data.Rows[2] = {TSheetCell::OfNumber(12), TSheetCell::OfText("Хляб"), TSheetCell::OfText("000000001")};
    WriteWorkbook(dir.File("out.xlsx"), data);
    WriteWorkbook(dir.File("out.xls"), data);

    const TWorkbookSheet xls = ReadWorkbookSheet(dir.File("out.xls"), 13);
    EXPECT_EQ(xls.CellText(3, 1), "12");
    EXPECT_EQ(xls.CellText(3, 2), "Хляб");
    EXPECT_EQ(xls.CellText(3, 3), "000000001");

    // A separate profile under the temporary folder keeps this run apart from any other
    // LibreOffice profile.
    const std::string cmd = "cd '" + dir.Path() + "' && soffice -env:UserInstallation=file://" + dir.File("profile") +
                            " --headless --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 out.xlsx >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The empty first row comes out as ",," because the sheet is three columns wide.
    EXPECT_EQ(Slurp(dir.File("out.csv")), ",,\nNUMB,NAME,FLAGS\n12,Хляб,000000001\n");
}

// --- CSV ---------------------------------------------------------------------

namespace {

using TGrid = std::vector<std::vector<std::string>>;

// Compares every given cell, checks the cell just after each row's last one is empty so extra
// columns show, and checks the row count. An empty row checks only that column 1 is empty.
void ExpectCells(const TWorkbookSheet& sheet, const TGrid& grid)
{
    EXPECT_EQ(sheet.LastRow(), static_cast<int>(grid.size()));
    for (size_t r = 0; r < grid.size(); ++r) {
        for (size_t c = 0; c < grid[r].size(); ++c)
            EXPECT_EQ(sheet.CellText(static_cast<int>(r) + 1, static_cast<int>(c) + 1), grid[r][c])
                << "row " << r + 1 << ", column " << c + 1;
        EXPECT_EQ(sheet.CellText(static_cast<int>(r) + 1, static_cast<int>(grid[r].size()) + 1), "")
            << "row " << r + 1 << " has more columns";
    }
}

// Counts regular files only, so folders such as a LibreOffice profile do not count.
int FilesIn(const std::string& folder)
{
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        entries += e.is_regular_file() ? 1 : 0;
    return entries;
}

// The sheet of the export's layout that make_csv_fixtures.py gives
// LibreOffice: row 1 empty, titles in row 2.
const TGrid kLibreOfficeSheet = {
    {},
    {"Number", "Име", "Price", "Barcode", "Note"},
    {"1", "Мляко", "1.5", "0012345678905", "a;b, \"c\""},
    {"2", "Хляб „Добруджа“", "2.35", "", "ред 1\nред 2"},
    {"3", "Tab\there", "-4", "000000000"},
};

// The rows make_csv_fixtures.py gives Python's csv module.
const TGrid kPythonRows = {
    {"Number", "Name", "Price", "Barcode"},
    {"1", "Сирене \"бяло\"", "3,20", "0012345678905"},
    {"2", "Two\r\nlines", "1.5"},
    {"3", "Comma, and; semicolon", "", "000000001"},
};

} // namespace

TEST(ReadCsv, ReadsFilesWrittenByOtherSoftware)
{
    const std::vector<std::pair<std::string, const TGrid*>> cases = {
        {"lo-semicolon.utf8.csv", &kLibreOfficeSheet},
        {"lo-comma.cp1251.csv", &kLibreOfficeSheet},
        {"lo-tab.utf8.csv", &kLibreOfficeSheet},
        {"python-quoted.bom.csv", &kPythonRows},
        {"python-all-quoted.cp1251.csv", &kPythonRows},
    };
    for (const auto& [file, grid] : cases) {
        SCOPED_TRACE(file);
        // Separators, quoting and encodings differ between these files, but each must give its
        // grid.
        ExpectCells(ReadWorkbookSheet(kFixtures + file, 13), *grid);
    }
}

// Separator, quotes, line ends and encodings on files too small to need
// another program.
TEST(ReadCsv, ReadsFieldsByTheSeparatorOfTheTitlesLine)
{
    struct TCase {
        const char* what;
        std::string bytes;
        TGrid cells;
        // 13 unless a case lowers it.
        int maxColumns = 13;
    };
    // The separator is the one of semicolon, comma and tab that occurs most often, outside quotes,
    // on the first line that holds more than separators. In "a,b;c,d" two commas beat one
    // semicolon, so "b;c" becomes one field.
    const std::vector<TCase> cases = {
        {"commas in titles lose to more semicolons", "Price, lv;Name;Unit\n1,5;Milk;kg\n",
         {{"Price, lv", "Name", "Unit"}, {"1,5", "Milk", "kg"}}},
        {"commas win when they are more", "a,b;c,d\n1,2;3,4\n", {{"a", "b;c", "d"}, {"1", "2;3", "4"}}},
        {"a tie goes to the semicolon", "a;b,c\n", {{"a", "b,c"}}},
        {"quoted separators do not count", "\"x;y\",z\n", {{"x;y", "z"}}},
        {"nor after a doubled quote", "\"a\"\"b;c\",d\n", {{"a\"b;c", "d"}}},
        {"no separator: one column", "Name\n1,5;2\n", {{"Name"}, {"1,5;2"}}},
        {"titles after a line of separators and an empty line", "\t\t\n\nA\tB\n1\t2,5\n",
         {{}, {}, {"A", "B"}, {"1", "2,5"}}},
        {"CR, CR LF and LF end lines; the last needs none", "a;b\rc;d\r\ne;f\ng", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g"}}},
        {"quoted texts stay as they are", "\"0012\";\"a\"\"b\";x\"y;\"\";\" 1 \"\n",
         {{"0012", "a\"b", "x\"y", "", " 1 "}}},
        {"text after a closing quote is kept", "\"ab\"c;d\n", {{"abc", "d"}}},
        {"unquoted blanks and numbers are kept", " 1.50 ;007\n", {{" 1.50 ", "007"}}},
        {"line breaks inside quotes stay in the cell", "a;b\n\"1\r\n2\";\"3\n\n4\"\nz\n",
         {{"a", "b"}, {"1\r\n2", "3\n\n4"}, {"z"}}},
        {"columns past the limit are dropped", "a;b;c\n1;2;3\n", {{"a", "b"}, {"1", "2"}}, 2},
        {"UTF-8 without a byte-order mark", "Мляко;И\n", {{"Мляко", "И"}}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFМляко;1\n", {{"Мляко", "1"}}},
        {"Windows-1251", "\xCC\xEB\xFF\xEA\xEE;\x84\xE0\x93\n", {{"Мляко", "„а“"}}},
        {"an empty file", "", {}},
    };
    // One folder serves all cases, with the same file written again for each.
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("in.csv", c.bytes);
        ExpectCells(ReadWorkbookSheet(dir.File("in.csv"), c.maxColumns), c.cells);
    }
}

// The name decides only for a file that is no workbook by its content.
TEST(ReadCsv, TellsCsvByTheNameAfterTheContent)
{
    TempDir dir;
    // The .CSV extension is matched regardless of case.
    dir.Write("UPPER.CSV", "a;b\n");
    ExpectCells(ReadWorkbookSheet(dir.File("UPPER.CSV"), 13), {{"a", "b"}});
    // Content comes first: workbook bytes under a .csv name are read as a workbook.
    dir.Write("workbook.csv", Slurp(kFixtures + "cells.lo.xlsx"));
    EXPECT_EQ(ReadWorkbookSheet(dir.File("workbook.csv"), 13).CellText(3, 2), "Мляко");
    dir.Write("list.txt", "a;b\n");
    EXPECT_EQ(ErrorOf(dir.File("list.txt")), kWorkbookNotFound);
}

TEST(ReadCsv, RefusesWhatItCannotReadWithThePlace)
{
    // Columns count characters, not bytes. In "М;\xFF" after the mark, "М" is column 1 though it
    // takes two bytes, so the bad byte is column 3.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xEF\xBB\xBFМ;\xFF\n",
         "The file is marked as UTF-8 but is not: line 1, column 3 holds a byte sequence that UTF-8 does not allow."},
        {"a;b\r\n\xC0\xAF;c\n", // an overlong "/" is no UTF-8, but Windows-1251
         "(no error)"},
        {"a;b\r\ncd\x98\n",
         "The file is neither UTF-8 nor Windows-1251: line 2, column 3 holds the byte 0x98, which Windows-1251 does "
         "not define."},
        {std::string("a;b\nc\0d\n", 8), "The file is not a CSV text: line 2, column 2 holds a zero byte."},
        {"\xFF\xFE" + std::string("a\0;\0", 4), "The file is not a CSV text: line 1, column 4 holds a zero byte."},
        {"a;b\nc;\"open\n\nМ;x\n", "The CSV file is damaged: the quote opened on line 2, column 3 is never closed."},
    };
    TempDir dir;
    for (const auto& [bytes, error] : cases) {
        dir.Write("in.csv", bytes);
        EXPECT_EQ(ErrorOf(dir.File("in.csv")), error) << bytes;
    }
    EXPECT_EQ(ErrorOf(dir.File("missing.csv")),
              "Cannot open \"" + dir.File("missing.csv") + "\": No such file or directory");
    // The file is all zero bytes past its start, yet the size message wins, so the size is checked
    // before the content.
    std::filesystem::resize_file(dir.File("in.csv"), 64u * 1024 * 1024 + 1);
    EXPECT_EQ(ErrorOf(dir.File("in.csv")), "The CSV file is too large to read: it holds more than 64 MB.");
}

namespace {

// The export's layout: an empty first row, titles, then items with a price
// in its format, a barcode and flags that look like numbers, and texts that
// need quotes.
TSheetData ExportSheet()
{
    TSheetData data;
    data.Name = "Export";
    data.BoldRow = 2;
    data.TextColumn = 5;
    data.Rows.resize(4);
    data.Rows[1] = {TSheetCell::OfText("Number"), TSheetCell::OfText("Name"), TSheetCell::OfText("Price"),
                    TSheetCell::OfText("Barcode"), TSheetCell::OfText("Flags"), TSheetCell::OfText("Note")};
    data.Rows[2] = {TSheetCell::OfNumber(7), TSheetCell::OfText("Сирене \"бяло\""), TSheetCell::OfNumber(1.5, "0.000"),
                    TSheetCell::OfText("0012345678905"), TSheetCell::OfText("000000000"), TSheetCell::OfText("a;b, c")};
    // 0.1 + 0.2 is written as "0.3", an empty cell stays empty, and "-5" is a text that looks like
    // a number.
    data.Rows[3] = {TSheetCell::OfNumber(29999), TSheetCell::OfText(" padded"), TSheetCell::OfNumber(0.1 + 0.2),
                    TSheetCell {}, TSheetCell::OfText("-5"), TSheetCell::OfText("line\nbreak")};
    return data;
}

const TGrid kExportCells = {
    {},
    {"Number", "Name", "Price", "Barcode", "Flags", "Note"},
    {"7", "Сирене \"бяло\"", "1.500", "0012345678905", "000000000", "a;b, c"},
    {"29999", " padded", "0.3", "", "-5", "line\nbreak"},
};

} // namespace

TEST(WriteCsv, WritesTheExportAsItReadsBack)
{
    TempDir dir;
    const std::string path = dir.File("out.csv");
    WriteWorkbook(path, ExportSheet());
    // Written with a byte-order mark, semicolons and CR LF. Texts are always quoted, even when
    // they look like numbers, and their quotes are doubled. Numbers are unquoted and take their
    // format ("1.500"). A line break inside a quoted text stays a bare LF.
    EXPECT_EQ(Slurp(path), "\xEF\xBB\xBF\r\n"
                           "Number;Name;Price;Barcode;Flags;Note\r\n"
                           "7;\"Сирене \"\"бяло\"\"\";1.500;\"0012345678905\";\"000000000\";\"a;b, c\"\r\n"
                           "29999;\" padded\";0.3;;\"-5\";\"line\nbreak\"\r\n");
    // Quoted texts stay as they are, so the barcode and flags keep their leading zeros on reading
    // back.
    ExpectCells(ReadWorkbookSheet(path, 13), kExportCells);
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

// LibreOffice, told to keep quoted fields as texts, opens our file with the
// same cells; it stores the price as the number it shows.
TEST(WriteCsv, OurFilesOpenInLibreOffice)
{
    ASSERT_TRUE(CanWriteXls()) << "LibreOffice (soffice) is not installed; the test command installs it";
    TempDir dir;
    WriteWorkbook(dir.File("out.csv"), ExportSheet());
    const std::string cmd = "cd '" + dir.Path() + "' && soffice -env:UserInstallation=file://" + dir.File("profile") +
                            " --headless --infilter='Text - txt - csv (StarCalc):59,34,76,1,,1033,true'"
                            " --convert-to xlsx out.csv >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    TGrid expected = kExportCells;
    // LibreOffice stores the price as a number, so the xlsx gives back "1.5", not the CSV's
    // "1.500".
    expected[2][2] = "1.5";
    ExpectCells(ReadWorkbookSheet(dir.File("out.xlsx"), 13), expected);
}

// Each failure names the file chosen with the system's text, keeps the old
// file and leaves nothing beside it. A file size limit makes the writes
// themselves fail, which works for root as well.
TEST(WriteCsv, FailsCleanlyAndKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.File("list.csv");
    dir.Write("list.csv", "old");
    // A folder with a CSV name, used as a target that cannot be written.
    std::filesystem::create_directory(dir.File("folder.csv"));

    TSheetData big;
    // 5000 rows of a 26-character text need far more than the 4096-byte limit set below.
    big.Rows.assign(5000, {TSheetCell::OfText("Some text to fill the file")});
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string writeError;
    try {
        WriteWorkbook(path, big);
    } catch (const EWorkbook& e) {
        writeError = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(writeError, "Cannot write \"" + path + "\": File too large");

    // A missing folder fails when the file is created. A folder as the target fails as a write,
    // with the system's text in both.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.File("no/such/list.csv"), "Cannot create \"" + dir.File("no/such/list.csv") + "\": No such file or directory"},
        {dir.File("folder.csv"), "Cannot write \"" + dir.File("folder.csv") + "\": Is a directory"},
    };
    for (const auto& [target, error] : cases) {
        try {
            WriteWorkbook(target, ExportSheet());
            ADD_FAILURE() << target << " was written";
        } catch (const EWorkbook& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
    }
    EXPECT_EQ(dir.Read("list.csv"), "old");
    // list.csv is the only regular file left: the folder does not count, and no work file remains.
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}
