/*
 * Checks the integer parser and the INI file class. Sections and keys are found without regard to
 * case. UpdateFile writes the file back so that lines the program did not change keep their bytes
 * and their own line ends, while the lines it adds take the first line's end. A failed write must
 * leave the old file in place and name it, and a file reached through a symbolic link is written
 * through that link. The last test checks the code page conversion both ways.
 */
#include "core/base/CodePage.h"
#include "core/base/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Hex is read after '$', 0x or 0X and wraps into 32 bits, so $FFFFFFFF gives -1, while a decimal
// number past 2147483647 is refused. Blanks and tabs around the number are allowed, but not inside
// it.
TEST(TryStrToInt, ReadsDecimalAndBothHexPrefixesAndRefusesTheRest)
{
    struct Case { const char* text; bool ok; int value; } cases[] = {
        {"17", true, 17}, {"-5", true, -5}, {"$1F", true, 31}, {"0x1f", true, 31},
        {"0X10", true, 16}, {" 3", true, 3}, {"3 ", true, 3}, {"3\t", true, 3}, {" ", false, 0}, {"2147483647", true, 2147483647},
        {"$FFFFFFFF", true, -1}, {"", false, 0}, {"abc", false, 0}, {"3 4", false, 0},
        {"12a", false, 0}, {"2147483648", false, 0}, {"$", false, 0}, {"0x", false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(IniFile, MatchesNamesWithoutCaseAndKeepsEverythingElseByteForByte)
{
    TempDir dir;
    dir.Write("a.ini", "; note\r\n[Other]\r\nKeep = this \r\n\r\n[Sec]\r\nB=2\r\nA=1\r\n\r\n[Last]\r\nZ=0");
    {
        TIniFile ini(dir.File("a.ini"));
        // The key was written "Keep " and is still found as KEEP, and the value " this " loses
        // only its leading blank.
        EXPECT_EQ(ini.ReadString("other", "KEEP", "x"), "this ") << "trailing blanks are part of the value";
        EXPECT_EQ(ini.ReadInteger("SEC", "b", 0), 2);
        // A new key goes after the last key of its section, before the blank line. Writing "a"
        // changes A's value and keeps its spelling. A new section is added at the end after a
        // blank line, and Z=0 gains a line end.
        ini.WriteString("SEC", "c", "3");
        ini.WriteString("sec", "a", "10");
        ini.WriteString("New", "k", "v ");
        std::string err;
        ASSERT_TRUE(ini.UpdateFile(err));
    }
    EXPECT_EQ(dir.Read("a.ini"), "; note\r\n[Other]\r\nKeep = this \r\n\r\n[Sec]\r\nB=2\r\nA=10\r\nc=3\r\n\r\n"
                                 "[Last]\r\nZ=0\r\n\r\n[New]\r\nk=v \r\n");
    TIniFile again(dir.File("a.ini"));
    // Sections and keys come back in file order with their spelling as written, and a key is
    // looked for only in its own section.
    EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"Other", "Sec", "Last", "New"}));
    EXPECT_EQ(again.ReadSection("sec"), (std::vector<std::string>{"B", "A", "c"}));
    EXPECT_EQ(again.ReadString("new", "K", ""), "v ");
    EXPECT_FALSE(again.ValueExists("Sec", "Keep"));
}

// A file edited on two systems has both kinds of line end; a lone CR may end
// it. Lines the program leaves alone keep their own ends, values read without
// them, and lines the program writes take the first line's.
TEST(IniFile, MixedLineEndsWriteBackAsTheyWere)
{
    TempDir dir;
    const std::vector<std::string> files = {
        "[S]\nA=1\r\nB=2\n\r\n[T]\r\nC=3\r",
        "[S]\r\nA=1\nB=2\r\n[T]\nC=3",
        "[S]\nA=1\r\r\nB=\r\n",
    };
    for (const std::string& content : files) {
        dir.Write("m.ini", content);
        TIniFile ini(dir.File("m.ini"));
        // A line ends at CR LF, so in "1\r\r\n" the first CR belongs to the value.
        EXPECT_EQ(ini.ReadString("S", "A", "x"), content.find("1\r\r") != std::string::npos ? "1\r" : "1");
        std::string err;
        ASSERT_TRUE(ini.UpdateFile(err));
        // Written back with nothing changed, each file is the same byte for byte, including a last
        // line's lone CR or a missing end.
        EXPECT_EQ(dir.Read("m.ini"), content);
    }
    dir.Write("m.ini", "[S]\nA=1\r\nB=2\n[T]\r\nC=3\r");
    TIniFile ini(dir.File("m.ini"));
    EXPECT_EQ(ini.ReadString("T", "C", ""), "3");
    ini.WriteString("S", "A", "9");
    ini.WriteString("T", "D", "4");
    std::string err;
    ASSERT_TRUE(ini.UpdateFile(err));
    // A=9 keeps its own LF, the last line's lone CR becomes CR LF once D=4 follows it, and D=4
    // takes the first line's LF.
    EXPECT_EQ(dir.Read("m.ini"), "[S]\nA=9\nB=2\n[T]\r\nC=3\r\nD=4\n");

    // A value that ends in CR on the last line keeps it once lines follow.
    dir.Write("c.ini", "[S]\nA=4\r\r");
    TIniFile cr(dir.File("c.ini"));
    EXPECT_EQ(cr.ReadString("S", "A", ""), "4\r");
    cr.WriteString("T", "B", "5");
    ASSERT_TRUE(cr.UpdateFile(err));
    // The file ended "A=4\r\r", where the last CR ends the line and the first belongs to the
    // value. With a section written after it, the line must still read as 4 followed by a CR.
    EXPECT_EQ(TIniFile(dir.File("c.ini")).ReadString("S", "A", ""), "4\r");
}

TEST(IniFile, ANewFileGetsPlainLines)
{
    TempDir dir;
    TIniFile ini(dir.File("n.ini"));
    EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
    ini.WriteString("S", "K", "1");
    ini.WriteString("T", "L", "2");
    std::string err;
    ASSERT_TRUE(ini.UpdateFile(err));
    // With no file there is no first line to copy, so the lines end in LF, and the sections are
    // kept apart by a blank line.
    EXPECT_EQ(dir.Read("n.ini"), "[S]\nK=1\n\n[T]\nL=2\n");
}

TEST(IniFile, FailedWriteLeavesTheOldFileAndNamesIt)
{
    TempDir dir;
    dir.Write("ro.ini", "[S]\nK=old\n");
    chmod(dir.File("ro.ini").c_str(), 0444);
    TIniFile ini(dir.File("ro.ini"));
    ini.WriteString("S", "K", "new");
    std::string err;
    EXPECT_FALSE(ini.UpdateFile(err));
    // The message names the file, and the read-only mode kept the old text in place.
    EXPECT_EQ(err, "Unable to write to " + dir.File("ro.ini"));
    EXPECT_EQ(dir.Read("ro.ini"), "[S]\nK=old\n");
}

TEST(IniFile, ALinkedFileIsWrittenThroughItsLink)
{
    TempDir dir;
    dir.Write("real.ini", "[S]\nK=1\n");
    ASSERT_EQ(symlink(dir.File("real.ini").c_str(), dir.File("link.ini").c_str()), 0);
    TIniFile ini(dir.File("link.ini"));
    ini.WriteString("S", "K", "2");
    std::string err;
    ASSERT_TRUE(ini.UpdateFile(err));
    EXPECT_EQ(dir.Read("real.ini"), "[S]\nK=2\n");
    struct stat st {};
    // lstat looks at the link itself: the save put the new text in the file the link points to and
    // left the link a link.
    ASSERT_EQ(lstat(dir.File("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(CodePage, RoundTripsCyrillicAndRefusesWhatItCannotHold)
{
    const std::string cp = "\xC5\xE5 \xB9";  // Ее №
    const std::string utf8 = CodePageToUtf8(cp);
    EXPECT_EQ(utf8, "\xD0\x95\xD0\xB5 \xE2\x84\x96");
    EXPECT_EQ(Utf8ToCodePage(utf8), cp);
    EXPECT_EQ(Utf8ToCodePage("\xE4\xB8\xAD"), std::nullopt);  // a CJK character
    // One character the code page lacks refuses the whole text, even after characters it can hold.
    EXPECT_EQ(Utf8ToCodePage("a\xE4\xB8\xAD\xC2\x98"), std::nullopt);

    // Every byte comes back, the unassigned 0x98 included.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string allUtf8 = CodePageToUtf8(all);
    // The unassigned byte 0x98 comes out as U+0098, written C2 98, and that reads back as 0x98.
    EXPECT_NE(allUtf8.find("\xC2\x98"), std::string::npos);
    EXPECT_EQ(Utf8ToCodePage(allUtf8), all);
    EXPECT_EQ(Utf8ToCodePage("\xC2\x98\xC2\x98x"), "\x98\x98x");
    EXPECT_EQ(Utf8ToCodePage("\xFF"), std::nullopt);          // not UTF-8
}

