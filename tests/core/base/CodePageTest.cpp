// The code page's letters without regard to case.

#include "core/base/CodePage.h"

#include <gtest/gtest.h>

namespace {

std::string Cp(const char* utf8) { return *Utf8ToCodePage(utf8); }

} // namespace

TEST(CodePageCase, CyrillicAndLatinLettersCompareWithoutCase)
{
    EXPECT_EQ(CodePageUpperText(Cp("abc ёжзя ѓўїј")), Cp("ABC ЁЖЗЯ ЃЎЇЈ"));
    EXPECT_TRUE(CodePageEqualNoCase(Cp("Хляб"), Cp("хЛЯБ")));
    EXPECT_FALSE(CodePageEqualNoCase("ab", "abc"));
    EXPECT_LT(CodePageCompareNoCase("abc", "ABD"), 0);
    EXPECT_LT(CodePageCompareNoCase("ab", "AB "), 0);
    EXPECT_EQ(CodePageCompareNoCase("\xFF", "\xDF"), 0); // я Я
    EXPECT_GT(CodePageCompareNoCase("\xE0", "z"), 0);    // Cyrillic after Latin
}

TEST(CodePageCase, UpperCaseIsStableAndAppendsAfterWhatIsThere)
{
    // An upper-case form that still had a lower-case letter would sort and
    // find differently from the text it came from.
    for (int c = 0; c < 256; ++c) {
        const char upper = CodePageUpper(static_cast<char>(c));
        EXPECT_EQ(CodePageUpper(upper), upper) << c;
    }
    EXPECT_EQ(CodePageUpper('\x98'), '\x98'); // the unassigned byte
    EXPECT_EQ(CodePageUpper('7'), '7');

    std::string key = "k:";
    AppendCodePageUpper(key, Cp("мляко"));
    EXPECT_EQ(key, "k:" + Cp("МЛЯКО"));
    EXPECT_TRUE(CodePageStartsNoCase(Cp("Мляко"), Cp("мЛ")));
    EXPECT_FALSE(CodePageStartsNoCase("ab", "abc"));
}
