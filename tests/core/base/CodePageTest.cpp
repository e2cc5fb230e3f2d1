// The code page's letters without regard to case, and the conversion to and
// from UTF-8.

#include "core/base/CodePage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

// The converters are opened once per thread and reused: a refused text must
// leave nothing behind for the next one, and every thread must get the same
// answers.
TEST(CodePageConversion, RefusalsLeaveNothingBehindAndEveryThreadAgrees)
{
    auto convertAll = [] {
        std::vector<std::string> out;
        for (const char* text : {"\xD0", "\xD0\x91\xD0", "\xE2\x82", "\xC3\xA9", "\xFF", "\xD0\x91\xD0\xBB\xD1\x8F\xD0\xB1"}) {
            const auto bytes = Utf8ToCodePage(text);
            out.push_back(bytes ? *bytes : "<refused>");
        }
        return out;
    };
    const std::vector<std::string> expected = {"<refused>", "<refused>", "<refused>", "<refused>", "<refused>",
                                               "\xC1\xEB\xFF\xE1"};
    EXPECT_EQ(convertAll(), expected);
    EXPECT_EQ(convertAll(), expected);
    std::vector<std::string> inThread;
    std::thread([&] { inThread = convertAll(); }).join();
    EXPECT_EQ(inThread, expected);

    // Every byte there and back, twice over the same converters.
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < 256; ++c) {
            const std::string byte(1, static_cast<char>(c));
            EXPECT_EQ(Utf8ToCodePage(CodePageToUtf8(byte)), byte) << c;
        }
    // Every character of the Basic Multilingual Plane outside the code page is
    // refused, every one inside comes back as itself.
    int held = 0;
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        const std::string utf8 = CodePointToUtf8(cp);
        if (const auto bytes = Utf8ToCodePage(utf8)) {
            ++held;
            ASSERT_EQ(bytes->size(), 1u) << std::hex << static_cast<uint32_t>(cp);
            EXPECT_EQ(CodePageToUtf8(*bytes), utf8) << std::hex << static_cast<uint32_t>(cp);
        }
    }
    EXPECT_EQ(held, 128); // the upper half, the unassigned byte's stand-in included
}
