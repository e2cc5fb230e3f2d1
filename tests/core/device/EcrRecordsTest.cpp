// The register's record files: line layouts, number texts, escaping and the
// failure texts of the readers, without a register.

#include "core/device/EcrRecords.h"
#include "support/SamplePlu.h"

#include <gtest/gtest.h>

#include <locale>

namespace {

// Returns the parse exception's text, or "(no error)" if parsing succeeds. None of the expected
// texts say "(no error)", so a parse that should fail but succeeds shows up as a mismatch.
std::string ParseError(const TLineList& lines)
{
    TECR_PLU plu;
    try {
        ParsePluLines(lines, plu);
    } catch (const ERecordFormat& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(EcrRecords, SplitTextKeepsEmptySegmentsAndAppends)
{
    std::vector<std::string> list{"x"};
    // The parts are appended after what the list already holds. A doubled separator gives an empty
    // part, and so does a trailing separator.
    SplitText("a,,b,", list, ',');
    EXPECT_EQ(list, (std::vector<std::string>{"x", "a", "", "b", ""}));
    list.clear();
    // Empty input still gives one part, an empty string.
    SplitText("", list, ',');
    EXPECT_EQ(list, (std::vector<std::string>{""}));
}

TEST(EcrRecords, EscapingRoundTrip)
{
    // Every comma becomes the escape text, including each comma of a pair.
    EXPECT_EQ(EscapeCommas("a,b,,c"), "a^x2c;b^x2c;^x2c;c");
    // Only the full escape text, ending in its semicolon, turns back into a comma; a piece without
    // the semicolon stays as written.
    EXPECT_EQ(UnescapeCommas("a^x2c;b^x2c^x2c;"), "a,b^x2c,");
    // A name that already holds the escape text reads back with a comma.
    EXPECT_EQ(UnescapeCommas(EscapeCommas("x^x2c;y")), "x,y");
}

TEST(EcrRecords, PriceTexts)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.5, "1.5"},
        {2, "2"},
        {0.125, "0.125"},
        {0.99, "0.99"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},                  // rounded to 15 digits, not shortest round trip
        {100, "100"},
        {0, "0"},
        {-1.5, "-1.5"},
        {0.00001, "0.00001"},
        {0.0001234, "0.0001234"},
        {9.999999999999999e-6, "0.00001"},   // rounding decides the form
        {0.000001, "1E-6"},
        {0.0000099, "9.9E-6"},
        {1.5e-7, "1.5E-7"},
        {1e-300, "1E-300"},
        {999999999999999, "999999999999999"},
        {123456789012345.6, "123456789012346"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {1.23456789012345678, "1.23456789012346"},
        {-0.000001, "-1E-6"},
    };
    // In the table, every text has at most 15 significant digits. Numbers smaller than 0.00001,
    // and numbers from 1E15 up, switch to the exponent form. For example, 9.999999999999999e-6
    // rounds to 1.00000000000000e-5 and is written plainly as 0.00001, while 123456789012345.6
    // rounds to the integer 123456789012346.
    for (const auto& c : cases)
        EXPECT_EQ(FormatPrice(c.value), c.text) << c.value;
}

TEST(EcrRecords, PriceTextIgnoresTheProcessLocale)
{
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The facet is handed to std::locale, which deletes it when the last locale using it goes
    // away. The old global locale is kept so it can be put back.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    EXPECT_EQ(FormatPrice(0.1), "0.1");
    EXPECT_DOUBLE_EQ(RecordStrToFloat("0.1"), 0.1);
    // The checks above are EXPECTs, so a failure does not stop this line, and the global locale is
    // always restored for the tests that follow.
    std::locale::global(old);
}

TEST(EcrRecords, NumberConversions)
{
    EXPECT_EQ(RecordStrToInt("42"), 42);
    EXPECT_EQ(RecordStrToInt("-7"), -7);
    EXPECT_EQ(RecordStrToInt("+7"), 7);
    // The accepted range runs from -2147483648 up to 4294967295. The failing cases just outside
    // both ends show where it stops.
    EXPECT_EQ(RecordStrToInt("4294967295"), 4294967295LL);
    EXPECT_EQ(RecordStrToInt("-2147483648"), -2147483648LL);
    // Surrounding spaces, hex prefixes and doubled signs are refused, and so is an empty string.
    // Each one throws with the same message shape.
    for (const char* bad : {"", "abc", "1a", " 1", "1 ", "4294967296", "-2147483649", "--1", "+-1", "0x10", "1.0"}) {
        try {
            RecordStrToInt(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const ERecordFormat& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
        }
    }
    EXPECT_EQ(RecordHexToInt("1ff"), 0x1FFu);
    EXPECT_EQ(RecordHexToInt("00000004"), 4u);
    EXPECT_THROW(RecordHexToInt("-1"), ERecordFormat);
    EXPECT_THROW(RecordHexToInt("1G"), ERecordFormat);
    // At most eight hex digits are allowed: 100000000 is one past FFFFFFFF and is refused.
    EXPECT_THROW(RecordHexToInt("100000000"), ERecordFormat);

    EXPECT_DOUBLE_EQ(RecordStrToFloat("1E-6"), 1e-6);
    // Exponent forms and a missing leading zero are read.
    EXPECT_DOUBLE_EQ(RecordStrToFloat("-.5"), -0.5);
    // Infinity, NaN, hex floats and a comma as decimal point are refused, as are a lone sign or
    // point.
    for (const char* bad : {"", "1,5", "inf", "nan", "0x1p3", "1.5 ", "+", "."}) {
        try {
            RecordStrToFloat(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const ERecordFormat& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid floating point value");
        }
    }
}

TEST(EcrRecords, PluLinesAsWritten)
{
    // The lines always come in this order: plu, bar, prc, dep, alte, flg. A comma in the name
    // travels escaped.
    EXPECT_EQ(PluFileLines(SamplePlu()),
              (TLineList{"plu,12,Bread^x2c;white", "bar,501", "prc,1.5,2,BUC", "dep,1,3,", "alte,0,,", "flg,20,2,,"}));

    // Flag 8 alone is bit 0x100, which is written in hex as "100".
    TECR_PLU p = SamplePlu();
    p.PayType = 1;
    p.Flags = {};
    p.Flags[8] = true;
    p.AlteTaxeId = 4;
    p.TaxValue = "0.5";
    p.AlteTaxeName = "Eco";
    const TLineList lines = PluFileLines(p);
    EXPECT_EQ(lines[4], "alte,4,0.5,Eco");
    EXPECT_EQ(lines[5], "flg,100");
    p.PayType = 0;
    p.Flags = {};
    // Once the pay type and the flags are changed, the flg line shrinks to the forms checked here.
    EXPECT_EQ(PluFileLines(p)[5], "flg,00");
}

TEST(EcrRecords, PluRoundTripOverFlagsAndPayTypes)
{
    // 7 bit patterns times 5 pay types gives 35 write-and-read round trips.
    for (uint32_t bits : {0x000u, 0x001u, 0x020u, 0x080u, 0x0FFu, 0x100u, 0x1FFu}) {
        for (int payType : {0, 1, 2, 3, 255}) {
            TECR_PLU p = SamplePlu();
            p.Name = "a^x2c;b,c";
            p.Barcode = "111,222";
            p.Price = 0.1;
            for (int i = 0; i < kPluFlagCount; ++i)
                p.Flags[i] = (bits >> i) & 1;
            p.PayType = static_cast<uint8_t>(payType);
            p.AlteTaxeId = 7;
            p.TaxValue = "3";
            p.AlteTaxeName = "Tax";
            p.Comment = "note";
            TECR_PLU back;
            // The barcode holds a raw comma, yet comes back whole, because the bar line keeps
            // everything after its tag.
            ParsePluLines(PluFileLines(p), back);
            TECR_PLU expected = p;
            expected.Name = "a,b,c";
            // Pay type 0 reads back as 1; every other pay type reads back as written.
            expected.PayType = payType <= 1 ? 1 : payType;
            EXPECT_EQ(back, expected) << bits << "/" << payType;
        }
    }
}

TEST(EcrRecords, PluLayoutsReadTheSameValues)
{
    TECR_PLU six, alteSecond, five;
    // Six lines, with alte fifth.
    ParsePluLines({"plu,5,Milk", "bar,1,2", "prc,2.25,3,L", "dep,4,6,cold", "alte,9,0.2,Eco", "flg,1FF,0,,"}, six);
    // The alte line may also come second, and gives the same record.
    ParsePluLines({"plu,5,Milk", "alte,9,0.2,Eco", "bar,1,2", "prc,2.25,3,L", "dep,4,6,cold", "flg,1FF,0,,"},
                  alteSecond);
    // With no alte line, the alte fields are left empty or zero, as checked below.
    ParsePluLines({"plu,5,Milk", "bar,1,2", "prc,2.25,3,L", "dep,4,6,cold", "flg,1FF,0,,"}, five);
    EXPECT_EQ(six, alteSecond);
    EXPECT_EQ(six.Number, 5u);
    EXPECT_EQ(six.Barcode, "1,2");
    EXPECT_DOUBLE_EQ(six.Price, 2.25);
    EXPECT_EQ(six.TaxGroup, 3);
    EXPECT_EQ(six.SubGroup, 4);
    EXPECT_EQ(six.Group, 6);
    EXPECT_EQ(six.Comment, "cold");
    EXPECT_EQ(six.AlteTaxeId, 9);
    EXPECT_EQ(six.TaxValue, "0.2");
    EXPECT_EQ(six.AlteTaxeName, "Eco");
    EXPECT_EQ(six.PayType, 1);
    EXPECT_EQ(five.AlteTaxeId, 0);
    EXPECT_EQ(five.TaxValue, "");
    EXPECT_EQ(five.AlteTaxeName, "");
    EXPECT_EQ(five.Comment, "cold");
    // A three-item alte line names the tax without a tax value.
    ParsePluLines({"plu,5,Milk", "alte,9,Eco", "bar,", "prc,1,1,", "dep,1,1,", "flg,0"}, five);
    // The same record variable is reused here, so these values come from the new parse.
    EXPECT_EQ(five.AlteTaxeId, 9);
    EXPECT_EQ(five.AlteTaxeName, "Eco");
    EXPECT_EQ(five.TaxValue, "");
}

TEST(EcrRecords, PluFlagLinesAndBarcodes)
{
    const struct {
        const char* flg;
        uint32_t bits;
        int payType;
    } flags[] = {{"flg,20", 0x20, 1}, {"flg,1FF,0,,", 0x1FF, 1}, {"flg,80,3,,", 0x80, 4}, {"flg,20,2", 0x20, 1}};
    // The pay field is read as the stored value plus one, and lines without it give 1. For
    // example, "flg,80,3,," gives 4, and "flg,1FF,0,," gives 1.
    for (const auto& f : flags) {
        TECR_PLU p;
        ParsePluLines({"plu,1,x", "bar,", "prc,1,1,", "dep,1,1,", "alte,0,,", f.flg}, p);
        EXPECT_EQ(PluFlagBits(p.Flags), f.bits) << f.flg;
        EXPECT_EQ(p.PayType, f.payType) << f.flg;
    }
    const struct {
        const char* bar;
        const char* barcode;
    } bars[] = {
        {"bar,", ""}, {"bar", ""}, {"bar,111,222", "111,222"}, {"bar,,", ","},
        {"bar,a b,c\"d,e", "a b,c\"d,e"}, {"bar,x\ty", "x\ty"}, {"bar,\"q\"", "\"q\""},
    };
    // After the tag, the bar line is kept verbatim: quotes, tabs and commas included. A line
    // without a comma gives an empty barcode.
    for (const auto& b : bars) {
        TECR_PLU p;
        ParsePluLines({"plu,1,x", b.bar, "prc,1,1,", "dep,1,1,", "alte,0,,", "flg,0"}, p);
        EXPECT_EQ(p.Barcode, b.barcode) << b.bar;
        // Written back, a barcode list with a comma in it is the same line again.
        if (std::string(b.bar).find(',') != std::string::npos) {
            // Lines without a comma are left out of the check, because a bare "bar" is not written
            // back the same way.
            EXPECT_EQ(PluFileLines(p)[1], b.bar);
        }
    }
}

TEST(EcrRecords, PluReadFailures)
{
    const struct {
        TLineList lines;
        const char* error;
    } cases[] = {
        {{}, "List index out of bounds (1)"},
        {{"plu,1,x"}, "List index out of bounds (1)"},
        {{"plu,1,x", "bar,", "prc,1,1,", "dep,1,1,"}, "List index out of bounds (4)"},
        {{"plu,1", "bar,", "prc,1,1,", "dep,1,1,", "flg,0"}, "List index out of bounds (2)"},
        {{"plu,x1,x", "bar,", "prc,1,1,", "dep,1,1,", "flg,0"}, "'x1' is not a valid integer value"},
        {{"plu,1,x", "bar,", "prc,1;5,1,", "dep,1,1,", "flg,0"}, "'1;5' is not a valid floating point value"},
        {{"plu,1,x", "bar,", "prc,1,1", "dep,1,1,", "flg,0"}, "List index out of bounds (3)"},
        {{"plu,1,x", "bar,", "prc,1,1,", "dep,1,1,", "flg,zz"}, "'zz' is not a valid integer value"},
        {{"plu,1,x", "bar,", "prc,1,1,", "dep,1,1,", "flg"}, "List index out of bounds (1)"},
        {{"plu,1,x", "bar,", "prc,1,1,", "dep,1,1,", "alte,q,1,n", "flg,0"}, "'q' is not a valid integer value"},
    };
    // Each broken layout must fail with exactly the text listed, whether a whole line is missing
    // or an item is. A bad alte number is reported even though the alte line itself is optional.
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(c.lines), c.error);
}

TEST(EcrRecords, PluNameIsCutAndEightBitFieldsKeepLowBits)
{
    TECR_PLU p;
    // The number is the largest value allowed. The 300-character name is cut to 255. Out-of-range
    // 8-bit fields keep their low byte: 300 becomes 44, -1 becomes 255 and 257 becomes 1.
    ParsePluLines({"plu,4294967295," + std::string(300, 'n'), "bar,", "prc,1,300,", "dep,-1,257,", "flg,0,255,,"}, p);
    EXPECT_EQ(p.Number, 4294967295u);
    EXPECT_EQ(p.Name.size(), 255u);
    EXPECT_EQ(p.TaxGroup, 44);
    EXPECT_EQ(p.SubGroup, 255);
    EXPECT_EQ(p.Group, 1);
    EXPECT_EQ(p.PayType, 0); // 255 + 1 keeps its low 8 bits
}

TEST(EcrRecords, WriteChecksNameTheField)
{
    // The sample record passes with an empty problem text.
    EXPECT_EQ(PluWriteProblem(SamplePlu()), "");
    const struct {
        void (*change)(TECR_PLU&);
        const char* problem;
    } cases[] = {
        {[](TECR_PLU& p) { p.Unit = "k,g"; }, "Unit must not contain a comma"},
        {[](TECR_PLU& p) { p.Comment = "a,b"; }, "Comment must not contain a comma"},
        {[](TECR_PLU& p) { p.TaxValue = "0,5"; }, "TaxValue must not contain a comma"},
        {[](TECR_PLU& p) { p.AlteTaxeName = "x,"; }, ""}, // travels escaped
        {[](TECR_PLU& p) { p.AlteTaxeName = "x\ny"; }, "AlteTaxeName must not contain a line break"},
        {[](TECR_PLU& p) { p.Name = "a\r\nb"; }, "Name must not contain a line break"},
        {[](TECR_PLU& p) { p.Barcode = "1\n2"; }, "Barcode must not contain a line break"},
        {[](TECR_PLU& p) { p.Name = std::string(256, 'x'); }, "Name is longer than 255 characters"},
        {[](TECR_PLU& p) { p.Price = 1.7976931348623157e308; }, "Price is out of range"},
        {[](TECR_PLU& p) { p.Price = 1.79769313486231e308; }, ""},
    };
    // Unit, Comment and TaxValue may not hold commas, but AlteTaxeName may, since it is escaped.
    // Line breaks are refused in every field listed, including a lone carriage return. At 15
    // digits the largest double would be written as 1.79769313486232E308, past the largest double;
    // the second price is written unchanged.
    for (const auto& c : cases) {
        TECR_PLU p = SamplePlu();
        c.change(p);
        EXPECT_EQ(PluWriteProblem(p), c.problem);
    }
    // A tax record's name may hold a comma but not a line break.
    EXPECT_EQ(AlteTaxeWriteProblem({3, "a,b", ""}), "");
    EXPECT_EQ(AlteTaxeWriteProblem({3, "a\rb", ""}), "Name must not contain a line break");
    EXPECT_EQ(AlteTaxeWriteProblem({3, "ab", ""}), "");
    // Cashier passwords follow the same line-break rule.
    TECR_Cashier c;
    c.Password = "a\rb";
    EXPECT_EQ(CashierWriteProblem(c), "Password must not contain a line break");
}

TEST(EcrRecords, AlteTaxeLines)
{
    // Only the number and the name are written; the third value does not appear in the line.
    EXPECT_EQ(AlteTaxeFileLines({3, "Eco", "ignored"}), (TLineList{"alte,3,Eco"}));
    EXPECT_EQ(AlteTaxeFileLines({3, "", ""}), (TLineList{"alte,3,"}));
    // A comma in a tax name travels escaped, in the tax's file and in a PLU's
    // alte line alike, and reads back as typed; spaces stay as they are.
    EXPECT_EQ(AlteTaxeFileLines({3, "Eco,  bio", ""}), (TLineList{"alte,3,Eco^x2c;  bio"}));
    TECR_ALTETAXE comma;
    // Reading the tax's own file turns the escape text back into the typed comma, and both spaces
    // are kept.
    ParseAlteTaxeLines({"alte,3,Eco^x2c;  bio"}, comma);
    EXPECT_EQ(comma.Name, "Eco,  bio");
    TECR_PLU plu = SamplePlu();
    plu.AlteTaxeName = "Eco,  bio";
    const TLineList pluLines = PluFileLines(plu);
    // The last item of a PLU's alte line is the escaped tax name.
    EXPECT_EQ(pluLines[4].substr(pluLines[4].rfind(',') + 1), "Eco^x2c;  bio");
    TECR_PLU back;
    ParsePluLines(pluLines, back);
    EXPECT_EQ(back.AlteTaxeName, "Eco,  bio");
    TECR_ALTETAXE t;
    t.NumberText = "x";
    // Extra items and extra lines are ignored. The value set before the parse does not survive,
    // since the whole record is compared afterwards.
    ParseAlteTaxeLines({"alte,8,Green,extra", "more"}, t);
    EXPECT_EQ(t, (TECR_ALTETAXE{8, "Green", ""}));
    // An empty list, or an alte line with no name item, throws.
    EXPECT_THROW(ParseAlteTaxeLines({}, t), ERecordFormat);
    try {
        ParseAlteTaxeLines({"alte,8"}, t);
        ADD_FAILURE();
    } catch (const ERecordFormat& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }
}

TEST(EcrRecords, CashierLinesAndChecks)
{
    TECR_Cashier c;
    c.Number = 3;
    c.Name = "Front";
    c.Password = "p,w";
    c.Reports = true;
    // The password is escaped. The flags are written as 8 hex digits, with Sell = 1, Admin = 2,
    // Reports = 4 and Program = 8, so Reports alone gives 00000004.
    EXPECT_EQ(CashierFileLines(c), (TLineList{"oper,3,Front", "pass,p^x2c;w", "flg,00000004"}));

    // All 16 combinations of the four rights survive a write and a read, along with a negative
    // number and an escaped name.
    for (uint32_t bits = 0; bits < 16; ++bits) {
        TECR_Cashier w;
        w.Number = -5;
        w.Name = "N,1";
        w.Sell = bits & 1;
        w.Admin = bits & 2;
        w.Reports = bits & 4;
        w.Program = bits & 8;
        TECR_Cashier r;
        ParseCashierLines("-5", CashierFileLines(w), r);
        EXPECT_EQ(r, w) << bits;
    }

    TECR_Cashier r;
    // The cashier number comes from the first argument, 7, not from the oper line's 9. Flags 0F
    // turn all four rights on.
    ParseCashierLines("7", {"oper,9,Front", "pass,", "flg,0000000F"}, r);
    EXPECT_EQ(r.Number, 7);
    EXPECT_EQ(r.Name.Str(), "Front");
    EXPECT_TRUE(r.Sell && r.Admin && r.Reports && r.Program);

    const struct {
        TLineList lines;
        const char* error;
    } cases[] = {
        {{"oper,1,a", "pass,", "flg,0", "x"}, "Unexpected file content!"},
        {{"oper,1,a", "pass,"}, "Unexpected file content!"},
        {{"oper,1", "pass,", "flg,0"}, "Unexpected OperContent count!"},
        {{"oper,1,a", "pass,a,b", "flg,0"}, "Unexpected passContent count!"},
        {{"oper,1,a", "pass,", "flg,0,"}, "Unexpected flagContent count!"},
        {{"Oper,1,a", "pass,", "flg,0"}, "Unexpected OperContent content!"},
        {{"oper,1,a", "word,", "flg,0"}, "Unexpected passContent content!"},
        {{"oper,1,a", "pass,", "flags,0"}, "Unexpected flagContent content!"},
        {{"oper,1,a", "pass,", "flg,xyz"}, "'xyz' is not a valid integer value"},
    };
    // Exactly three lines are required, each with a fixed tag in lower case and a fixed item
    // count, and each problem has its own message text.
    for (const auto& cs : cases) {
        try {
            ParseCashierLines("1", cs.lines, r);
            ADD_FAILURE() << cs.error;
        } catch (const ERecordFormat& e) {
            EXPECT_STREQ(e.what(), cs.error);
        }
    }
    try {
        // A number text that is not an integer fails with the integer message.
        ParseCashierLines("abc", {"oper,1,a", "pass,", "flg,0"}, r);
        ADD_FAILURE();
    } catch (const ERecordFormat& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    // Texts longer than the record holds are cut to 255 bytes.
    ParseCashierLines("1", {"oper,1," + std::string(300, 'a'), "pass," + std::string(256, 'b'), "flg,0"}, r);
    // Name and Password come back through Str(), cut to 255 bytes.
    EXPECT_EQ(r.Name.Str(), std::string(255, 'a'));
    EXPECT_EQ(r.Password.Str(), std::string(255, 'b'));
}
