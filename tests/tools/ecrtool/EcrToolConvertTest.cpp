// ecrtool convert: JSON lines to .plu and back, standard input and output,
// workbooks and CSV, and the refusals that write nothing.

#include "ToolRun.h"

#include "core/base/CodePage.h"
#include "core/plu/PluFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Canonical lines, as convert writes them: keys in table order, shortest
// numbers, UTF-8 texts.
const std::string kLines =
    R"({"NUMB":1,"NAME":"Milk","UNIT":"BUC","TAX_GROUP":2,"PAY_TYPE":1,"PLU_GROUP":1,"BARCODE":"501","PRICE_SELL":0.5,"PLU_SUBGROUP":1,"ALTE_TAXE":"","TAX_VALUE":"","COMMENT":"","FLAGS":"000000000"})" "\n"
    R"({"NUMB":29999,"NAME":"Хляб \"Добруджа\"","UNIT":"бр.","TAX_GROUP":-1,"PAY_TYPE":9,"PLU_GROUP":30,"BARCODE":"3800000000001,501","PRICE_SELL":9999999.999,"PLU_SUBGROUP":10,"ALTE_TAXE":"Eco","TAX_VALUE":"0.05","COMMENT":"c","FLAGS":"01"})" "\n"
    R"({"NUMB":7,"NAME":"Old","UNIT":"BUC","TAX_GROUP":2,"PAY_TYPE":1,"PLU_GROUP":1,"BARCODE":"","PRICE_SELL":0,"PLU_SUBGROUP":1,"ALTE_TAXE":"","TAX_VALUE":"","COMMENT":"","FLAGS":"000000010"})" "\n";

// Convert runs "ecrtool convert IN OUT", with `input` as standard input; F names a file in the
// test's temporary folder.
class EcrToolConvert : public ::testing::Test {
protected:
    ToolRun Convert(const std::string& in, const std::string& out, const std::string& input = "") const
    {
        return RunTool({"convert", in, out}, input);
    }
    std::string F(const std::string& name) const { return dir_.File(name); }

    TempDir dir_;
};

} // namespace

TEST_F(EcrToolConvert, JsonLinesToPluFileAndBack)
{
    // A UTF-8 byte order mark in front and a trailing line of spaces are accepted; the output has
    // 3 fixed-size records, one per line.
    dir_.Write("in.jsonl", "\xEF\xBB\xBF" + kLines + "\n  \n");
    ToolRun r = Convert(F("in.jsonl"), F("list.plu"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::string plu = dir_.Read("list.plu");
    ASSERT_EQ(plu.size(), 3 * kPluRecordSize);
    const std::string second = plu.substr(kPluRecordSize, kPluRecordSize);
    // 29999 is 0x752F, stored little-endian in 4 bytes as 2F 75 00 00.
    EXPECT_EQ(second.substr(0, 4), std::string("\x2F\x75\0\0", 4)); // 29999
    const std::string name = *Utf8ToCodePage("Хляб \"Добруджа\"");
    // At offset 50, NAME is a length byte followed by the name's code-page bytes.
    EXPECT_EQ(second.substr(50, 1 + name.size()), static_cast<char>(name.size()) + name);
    double price;
    // memcpy reads the 8 bytes at offset 80 as a double without assuming the string's buffer is
    // aligned for it.
    std::memcpy(&price, second.data() + 80, 8);
    EXPECT_EQ(price, 9999999.999);
    // -1 in 4 bytes, two's complement, is FF FF FF FF.
    EXPECT_EQ(second.substr(96, 4), "\xFF\xFF\xFF\xFF"); // TAX_GROUP -1

    // "-" as output writes to standard output; the result equals kLines, so the byte order mark
    // and the blank line are gone.
    r = Convert(F("list.plu"), "-");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kLines);

    // Standard input to a .plu file gives the same bytes; .jsonl to .jsonl
    // gives the canonical lines.
    r = Convert("-", F("again.plu"), dir_.Read("in.jsonl"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.Read("again.plu"), plu);
    r = Convert(F("list.plu"), F("out.jsonl"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.Read("out.jsonl"), kLines);

    dir_.Write("empty.jsonl", "");
    // An empty input gives an empty .plu file and status 0.
    r = Convert(F("empty.jsonl"), F("empty.plu"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.Read("empty.plu"), "");
}

TEST_F(EcrToolConvert, TextsARecordCannotHoldAreCutWithANote)
{
    std::string line = kLines.substr(0, kLines.find('\n') + 1);
    // The 3-character BARCODE "501" becomes a 32-character text and the changed line is added as a
    // fourth row.
    line.replace(line.find("\"501\""), 5, "\"1234567890,1234567890,1234567890\"");
    dir_.Write("long.jsonl", kLines + line);
    const ToolRun r = Convert(F("long.jsonl"), F("long.plu"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("1 row(s)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("row 4 (BARCODE)"), std::string::npos) << r.err;
    // BARCODE's field at offset 25 keeps 24 characters: length byte 0x18 (24), then
    // "1234567890,1234567890,12"; the conversion still succeeds, with a note on standard error
    // naming the row.
    EXPECT_EQ(dir_.Read("long.plu").substr(3 * kPluRecordSize + 25, 25), "\x18" "1234567890,1234567890,12");
}

TEST_F(EcrToolConvert, RefusedRowsNameTheirPlaceAndWriteNothing)
{
    std::string first = kLines.substr(0, kLines.find('\n'));
    // Gives the first line with the first match of `from` swapped for `to`.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string l = first;
        l.replace(l.find(from), from.size(), to);
        return l;
    };
    // A record from a row where only NUMB is set, to 1.
    std::string record = EncodePluRecord([] {
        TPluRow row;
        row.SetInt(TPluField::NUMB, 1);
        return row;
    }());
    std::string numb30000 = record;
    // 30000 is 0x7530, one past the highest allowed NUMB, written little-endian as 30 75 00 00.
    numb30000.replace(0, 4, std::string("\x30\x75\0\0", 4));
    std::string overlong = record;
    // Offset 50 is NAME's length byte; 25 is one more than its capacity of 24.
    overlong[50] = 25;

    struct Case {
        const char* file;
        std::string content;
        std::string message;
    } cases[] = {
        {"a.jsonl", first + "\n" + with("\"NUMB\":1", "\"NUMB\":0"),
         "line 2: Field NUMB: 0 is outside the allowed range 1 to 29999."},
        {"b.jsonl", "\n" + with("\"PRICE_SELL\":0.5", "\"PRICE_SELL\":-0.01"),
         "line 2: Field PRICE_SELL: -0.01 is outside the allowed range 0 to 9999999.999."},
        {"c.jsonl", with("\"NAME\":\"Milk\"", "\"NAME\":\"Milk €\""), ""},
        {"d.jsonl", with("\"NAME\":\"Milk\"", "\"NAME\":\"Milk \xE2\x82\xAC\xE2\x98\x83\""),
         "line 1: field \"NAME\" has characters that Windows-1251 cannot hold"},
        {"e.jsonl", with("\"NUMB\":1", "\"NUMB\":1.5"), "line 1: field \"NUMB\" must be a whole number"},
        {"f.jsonl", with("\"NUMB\":1", "\"NUMB\":\"1\""), "line 1: field \"NUMB\" must be a whole number"},
        {"g.jsonl", with(",\"FLAGS\":\"000000000\"", ""), "line 1: field \"FLAGS\" is missing"},
        {"h.jsonl", with("\"NUMB\":1", "\"NUMB\":1,\"EXTRA\":0"), "line 1: unknown field \"EXTRA\""},
        {"i.jsonl", first + "\n{\"NUMB\":", "line 2: not JSON"},
        {"j.jsonl", with("\"TAX_GROUP\":2", "\"TAX_GROUP\":32768"),
         "line 1: Field TAX_GROUP: 32768 is outside the allowed range -32768 to 32767."},
        {"k.plu", record + numb30000, "record 2: Field NUMB: 30000 is outside the allowed range 1 to 29999."},
        {"l.plu", record + overlong, "record 2: the length byte of NAME is 25, more than its capacity of 24"},
    };
    // old.plu is written before each case; a refused input must leave it reading "old".
    for (const auto& c : cases) {
        dir_.Write(c.file, c.content);
        dir_.Write("old.plu", "old");
        const ToolRun r = Convert(F(c.file), F("old.plu"));
        if (c.message.empty()) { // the euro sign is in the code page
            EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
        EXPECT_EQ(dir_.Read("old.plu"), "old") << c.file;
    }

    // A missing input reports the system's error text and writes nothing to standard output.
    ToolRun r = Convert(F("missing.plu"), "-");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string hint = "\nTry 'ecrtool convert --help'.\n";
    const std::string neither = " is neither .plu, .jsonl, .xlsx, .xls, .ods, .csv nor -";
    // Each pair holds arguments and the error they must give, ending in the hint to convert's
    // help: too few or too many arguments, and an output or input whose extension is not one of
    // those listed.
    ExpectUsageErrors({{{"a.jsonl"}, "ecrtool convert: takes an input and an output file" + hint},
                       {{"a.jsonl", "b.txt"}, "ecrtool convert: 'b.txt'" + neither + hint},
                       {{"a.tsv", "-"}, "ecrtool convert: 'a.tsv'" + neither + hint},
                       {{"a", "b", "c"}, "ecrtool convert: takes an input and an output file" + hint}},
                      {"convert"});
}

TEST_F(EcrToolConvert, HelpShowsTheRowSchema)
{
    // Help goes to standard output with status 0 and shows the usage line, a sample row, the NUMB
    // limit, CSV and reading columns by title.
    const ToolRun r = RunTool({"convert", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* key :
         {"Usage: ecrtool convert IN OUT", "\"NUMB\":1", "\"FLAGS\":\"000000000\"", "29999", ".csv", "by its title"})
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
}

// Workbooks with the export's layout and the import's rules: a round trip
// keeps every value, a refused row writes nothing.
TEST_F(EcrToolConvert, WorkbooksBothWays)
{
    // A BARCODE with leading zeros and one of 18 digits must come back from .xlsx unchanged.
    const std::string lines =
        R"({"NUMB":1,"NAME":"Milk","UNIT":"BUC","TAX_GROUP":2,"PAY_TYPE":1,"PLU_GROUP":1,"BARCODE":"0012345678905","PRICE_SELL":0.5,"PLU_SUBGROUP":1,"ALTE_TAXE":"","TAX_VALUE":"","COMMENT":"","FLAGS":"000000001"})" "\n"
        R"({"NUMB":29999,"NAME":"Хляб","UNIT":"бр.","TAX_GROUP":1,"PAY_TYPE":9,"PLU_GROUP":30,"BARCODE":"123456789012345678,501","PRICE_SELL":9999999.999,"PLU_SUBGROUP":10,"ALTE_TAXE":"Eco","TAX_VALUE":"0.05","COMMENT":"c","FLAGS":"010000000"})" "\n";
    dir_.Write("in.jsonl", lines);
    ToolRun r = Convert(F("in.jsonl"), F("list.xlsx"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = Convert(F("list.xlsx"), "-");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines);

    // .ods can be read but not written; the error names the output.
    r = Convert(F("list.xlsx"), F("list.ods"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool convert: cannot write '" + dir_.File("list.ods") +
                         "': workbooks are written as .xlsx or .xls\n");

    dir_.Write("old.jsonl", "kept");
    // The fixture's row 6, column 6 holds the price -1, which is refused; old.jsonl keeps its
    // text.
    r = Convert(std::string(WORKBOOK_FIXTURES) + "/plu-edge.lo.ods", F("old.jsonl"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("ecrtool convert: '") + WORKBOOK_FIXTURES +
                         "/plu-edge.lo.ods': Excel file contain invalid data.\nRow: 6 Column: 6\n"
                         "Invalid PLU price \"-1\"\n");
    EXPECT_EQ(dir_.Read("old.jsonl"), "kept");

    // A text file named .xlsx fails on reading, with the workbook reader's message.
    dir_.Write("text.xlsx", "not a workbook");
    r = Convert(F("text.xlsx"), "-");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool convert: cannot read '" + dir_.File("text.xlsx") + "': WorkBook not found.\n");
}

// CSV in the export's layout goes both ways; a CSV made by hand with the
// titles in another order, on its first line, is read by its titles.
TEST_F(EcrToolConvert, CsvBothWaysAndColumnsFoundByTitle)
{
    // A NAME holding both ';' and ',' must survive the CSV round trip.
    const std::string lines =
        R"({"NUMB":1,"NAME":"Milk; fresh, 1l","UNIT":"BUC","TAX_GROUP":2,"PAY_TYPE":1,"PLU_GROUP":1,"BARCODE":"0012345678905","PRICE_SELL":0.5,"PLU_SUBGROUP":1,"ALTE_TAXE":"","TAX_VALUE":"","COMMENT":"","FLAGS":"000000001"})" "\n"
        R"({"NUMB":29999,"NAME":"Хляб","UNIT":"бр.","TAX_GROUP":1,"PAY_TYPE":9,"PLU_GROUP":30,"BARCODE":"123456789012345678,501","PRICE_SELL":9999999.999,"PLU_SUBGROUP":10,"ALTE_TAXE":"Eco","TAX_VALUE":"0.05","COMMENT":"c","FLAGS":"010000000"})" "\n";
    dir_.Write("in.jsonl", lines);
    ToolRun r = Convert(F("in.jsonl"), F("list.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The written CSV starts with a UTF-8 byte order mark.
    EXPECT_EQ(dir_.Read("list.csv").rfind("\xEF\xBB\xBF", 0), 0u);
    r = Convert(F("list.csv"), F("back.jsonl"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.Read("back.jsonl"), lines);

    // Missing fields take a new item's values.
    dir_.Write("hand.csv", "Sell Price;Flags;Number;PLU Name;Department\r\n1,5;000000001;3;Tea;4\r\n"
                           "2;000000000;5;Чай;2\r\n");
    r = Convert(F("hand.csv"), "-");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"NUMB":3,"NAME":"Tea","UNIT":"BUC","TAX_GROUP":2,"PAY_TYPE":1,"PLU_GROUP":1,"BARCODE":"","PRICE_SELL":1.5,"PLU_SUBGROUP":4,"ALTE_TAXE":"","TAX_VALUE":"","COMMENT":"","FLAGS":"000000001"})" "\n"
              R"({"NUMB":5,"NAME":"Чай","UNIT":"BUC","TAX_GROUP":2,"PAY_TYPE":1,"PLU_GROUP":1,"BARCODE":"","PRICE_SELL":2,"PLU_SUBGROUP":2,"ALTE_TAXE":"","TAX_VALUE":"","COMMENT":"","FLAGS":"000000000"})" "\n");

    // Rows count from the title line and columns from 1, so the bad price "x" is reported at row
    // 2, column 3.
    dir_.Write("bad.csv", "PLU Name;Number;Sell Price\r\nTea;5;x\r\n");
    dir_.Write("old.jsonl", "kept");
    r = Convert(F("bad.csv"), F("old.jsonl"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool convert: '" + F("bad.csv") +
                         "': Excel file contain invalid data.\nRow: 2 Column: 3\nInvalid PLU price \"x\"\n");
    EXPECT_EQ(dir_.Read("old.jsonl"), "kept");
}
