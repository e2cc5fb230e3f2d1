// The backup file: what is written reads back the same, and every kind of
// damage is refused with its reason and its place.

#include "support/SamplePlu.h"
#include "support/TempDir.h"

#include "core/backup/BackupFile.h"
#include "core/base/CodePage.h"

#include <gtest/gtest.h>

namespace {

// Builds a fresh backup on each call, so a test can compare what it read against an untouched
// copy. It holds a code-page fiscal name, a tax with an empty name, a deleted PLU and a cashier
// whose name and password carry commas.
TRegisterBackup SampleBackup()
{
    TRegisterBackup b;
    b.Time = "2026-12-10T15:04:44Z";
    TRegisterContent& c = b.Content;
    c.Info = {"SIM-ECR", "1.00.0", "SM00001234", "FM00005678", "1"};
    c.IsFiscal = true;
    c.Tin = "123456789";
    // Utf8ToCodePage gives an optional and it is dereferenced here, so the text must be one the
    // code page holds. The content keeps code-page bytes, while the file shows them as UTF-8.
    c.FiscalName = *Utf8ToCodePage("Магазин");
    c.Taxes = {{1, "Eco tax", ""}, {2, "", ""}};
    TECR_PLU plu = SamplePlu();
    plu.Price = 0.1 + 0.2; // needs all 17 digits to come back exactly
    c.Plues = {plu};
    // The first PLU was copied into the list above, so it keeps the sample's number 12; only this
    // second copy is number 13 and deleted.
    plu.Number = 13;
    plu.Flags[kPluDeletedFlag] = true;
    c.Plues.push_back(plu);
    TECR_Cashier cashier;
    cashier.Number = 3;
    cashier.Name = "Front, desk";
    cashier.Password = "12,3";
    cashier.Reports = true;
    c.Cashiers = {cashier};
    c.AdvLines[0] = c.FiscalName;
    c.AdvLines[9] = "Come again";
    return b;
}

// The sample's text with one piece replaced; the piece must be there.
std::string Tampered(const std::string& from, const std::string& to)
{
    // Each call writes a fresh sample and replaces only the first place where `from` occurs.
    std::string text = BackupToJson(SampleBackup());
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // If the piece is missing, the check above has already failed the test. Returning the text
    // unchanged keeps replace from being called with npos, which would throw std::out_of_range.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

TEST(BackupFile, WrittenFileReadsBackTheSameOneRecordALine)
{
    TempDir dir;
    const TRegisterBackup backup = SampleBackup();
    std::string error;
    ASSERT_TRUE(WriteBackupFile(dir.File("b.json"), backup, error)) << error;
    const std::string text = dir.Read("b.json");
    // rfind with start 0 can only match at the very beginning, so this checks that the file opens
    // with the format, its version and the time, each on its own two-space line.
    EXPECT_EQ(text.rfind("{\n  \"Format\": \"register-backup\",\n  \"FormatVersion\": 1,\n"
                         "  \"Time\": \"2026-12-10T15:04:44Z\",\n",
                         0),
              0u)
        << text;
    // Each tax is one compact object on its own line inside the indented array, and the empty
    // third field of the sample's taxes is not written.
    EXPECT_NE(text.find("\n  \"AlteTaxes\": [\n    {\"Number\":1,\"Name\":\"Eco tax\"},\n"
                        "    {\"Number\":2,\"Name\":\"\"}\n  ],\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Name\":\"Магазин\""), std::string::npos) << text;

    TRegisterBackup back;
    ASSERT_TRUE(ReadBackupFile(dir.File("b.json"), back, error)) << error;
    EXPECT_EQ(back.Time, backup.Time);
    // Writing what was read gives the same bytes, so reading neither loses nor changes anything
    // the writer puts out.
    EXPECT_EQ(BackupToJson(back), text);
    EXPECT_EQ(back.Content.Plues, backup.Content.Plues);
    EXPECT_EQ(back.Content.Cashiers, backup.Content.Cashiers);
    EXPECT_EQ(back.Content.AdvLines, backup.Content.AdvLines);

    // An empty register is a sound backup too, and a BOM from an editor is no damage.
    TRegisterBackup empty;
    dir.Write("e.json", "\xEF\xBB\xBF" + BackupToJson(empty));
    // `back` still holds the whole sample here; the empty PLU list afterwards shows that a read
    // replaces the content rather than adding to it.
    ASSERT_TRUE(ReadBackupFile(dir.File("e.json"), back, error)) << error;
    EXPECT_TRUE(back.Content.Plues.empty());

    // A file that cannot be replaced keeps what it had.
    EXPECT_FALSE(WriteBackupFile(dir.File("no/such/folder/b.json"), backup, error));
    // A write error names the path and the system's reason, while a read error names only the
    // path.
    EXPECT_EQ(error, "cannot write '" + dir.File("no/such/folder/b.json") + "': No such file or directory");
    EXPECT_FALSE(ReadBackupFile(dir.File("missing.json"), back, error));
    EXPECT_EQ(error, "cannot read '" + dir.File("missing.json") + "'");
}

// A time edited by hand may hold any letter the code page has: the text read
// in is the text written out, not a file that no longer reads.
TEST(BackupFile, HandEditedTimeWritesBackAsItWasRead)
{
    const std::string text = Tampered("\"2026-12-10T15:04:44Z\"", "\"10 декември 2026\"");
    TRegisterBackup read;
    std::string error;
    ASSERT_TRUE(BackupFromJson(text, read, error)) << error;
    // The time is kept in the code page, like the other texts of the content.
    EXPECT_EQ(read.Time, *Utf8ToCodePage("10 декември 2026"));
    EXPECT_EQ(BackupToJson(read), text);
    TRegisterBackup again;
    EXPECT_TRUE(BackupFromJson(BackupToJson(read), again, error)) << error;
}

TEST(BackupFile, DamageIsRefusedWithItsReasonAndPlace)
{
    // This opens the first PLU's record; put in place of the second record's opening, it gives two
    // records numbered 12, which is refused at item 2.
    const std::string plu12 = "{\"Number\":12,";
    const struct {
        // Messages for a list's field name the list and the item, counted from 1. Checks of a
        // record's values also add the record's own number, as "(PLU 12)"; the type, range and
        // character checks do not.
        std::string text;
        std::string error;
    } cases[] = {
        {"{\"Format\": \"register-backup\",\n  \"FormatVersion\": 1,\n  \"Time\" \"x\"}",
         "not JSON: expected ':' at line 3 column 10"},
        {"[1, 2]", "not a register backup (no \"Format\": \"register-backup\")"},
        {Tampered("\"FormatVersion\": 1", "\"FormatVersion\": 2"),
         "format version 2 is not one this program reads (it reads 1)"},
        {Tampered("\"Time\"", "\"When\""), "field \"Time\" is missing"},
        {Tampered("\n  \"AdvLines\"", "\n  \"Extra\": 0,\n  \"AdvLines\""), "unknown field \"Extra\""},
        {Tampered("\"Model\":\"SIM-ECR\",", ""), "Register: field \"Model\" is missing"},
        {Tampered("[\n    {\"Number\":1,\"Name\":\"Eco tax\"},\n    {\"Number\":2,\"Name\":\"\"}\n  ]", "{}"),
         "field \"AlteTaxes\" must be an array"},
        {Tampered("\"Group\":3", "\"Group\":256"),
         "Plues, item 1: field \"Group\" must be a whole number from 0 to 255"},
        {Tampered("\"Unit\":\"BUC\"", "\"Unit\":\"B,C\""), "Plues, item 1 (PLU 12): Unit must not contain a comma"},
        {Tampered("\"Unit\":\"BUC\"", "\"Unit\":\"日\""),
         "Plues, item 1: field \"Unit\" has characters that Windows-1251 cannot hold"},
        {Tampered(plu12, "{\"Number\":0,"), "Plues, item 1 (PLU 0): PLU number 0 is not possible"},
        {Tampered("{\"Number\":13,", plu12), "Plues, item 2 (PLU 12): the number is given twice"},
        {Tampered("{\"Number\":2,\"Name\":\"\"}", "{\"Number\":2,\"Name\":\"a\\nb\"}"),
         "AlteTaxes, item 2 (alte taxe 2): Name must not contain a line break"},
        {Tampered("\"Name\":\"Front, desk\"", "\"Name\":\"\""),
         "Cashiers, item 1 (cashier 3): Name must not be empty (writing a cashier without a name deletes it)"},
        {Tampered("\"Come again\"", "\"Come\\u0001again\""), "AdvLines: Line 9 must not contain a control character"},
        {Tampered("\"Come again\"]", "\"Come again\", \"\"]"), "AdvLines: an array of ten strings is expected"},
    };
    for (const auto& c : cases) {
        // Each case starts from a full sample, so the last check can see whether a refused read
        // changed its target.
        TRegisterBackup backup = SampleBackup();
        std::string error;
        EXPECT_FALSE(BackupFromJson(c.text, backup, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(backup.Content.Plues, SampleBackup().Content.Plues); // nothing filled from a bad file
    }
}
