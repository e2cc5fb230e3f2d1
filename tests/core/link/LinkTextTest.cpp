// The link's pure parts: checksum, packet bytes and headers, tokens, line
// lists, error texts and how error lines accumulate.

#include "core/base/CodePage.h"
#include "core/link/LinkPacket.h"
#include "core/link/LintelCommProbe.h"

#include <gtest/gtest.h>

namespace {

// Check value plus packet layout: two ESC bytes, a one-hex-digit frame, the type letter, a
// four-hex-digit data length, the data, and four hex checksum characters.
TEST(LinkCrc, CheckValueAndPacketBytes)
{
    EXPECT_EQ(LinkCrc16("123456789", 9), 0xFEE8);
    // Frame 1 gives '1', type 'S', and 8 data bytes give length "0008"; "CCC2" is the checksum
    // text that follows the data.
    EXPECT_EQ(BuildPacket(1, 'S', "ping 111"), "\x1B\x1B" "1S0008ping 111CCC2");
    // Empty data still carries a full length field "0000" and a four-character checksum.
    EXPECT_EQ(BuildPacket(2, 'O', ""), "\x1B\x1B" "2O00008FF1");
    // FRAME is one uppercase digit, LEN four uppercase digits.
    const std::string p = BuildPacket(15, 'Q', std::string(0xABC, 'x'));
    // Frame 15 is written as 'F' and length 0xABC as "0ABC", zero-padded to four digits.
    EXPECT_EQ(p.substr(2, 6), "FQ0ABC");
    // 2 sync bytes, 6 header bytes, 0xABC data bytes and 4 checksum characters.
    EXPECT_EQ(p.size(), 2 + 6 + 0xABC + 4u);
}

// Each header field is parsed on its own: a bad frame or length becomes -1, a rejected type letter
// is still kept, and Fault() names only the first bad field, or gives null when none is bad.
TEST(LinkPacketHeader, FieldsAndTheFirstFaultyOne)
{
    struct Case {
        std::string header;
        int frame;
        char type;
        long length;
        const char* fault;
    } cases[] = {
        { "1S0008", 1, 'S', 8, nullptr },
        { "fLabcd", 15, 'L', 0xABCD, nullptr },
        { "0OFFFF", 0, 'O', 0xFFFF, nullptr },
        { "GS0008", -1, 'S', 8, "FRAME" },
        { "1K0000", 1, 'K', 0, "TYPE" },
        { "1T0000", 1, 'T', 0, "TYPE" },
        { "1S00x8", 1, 'S', -1, "LEN" },
        { "1S 008", 1, 'S', -1, "LEN" },
        // Every field is read; the fault named is the first.
        { "GZ00x8", -1, 'Z', -1, "FRAME" },
        { "1ZFFFg", 1, 'Z', -1, "TYPE" },
    };
    // "fLabcd" shows that lowercase hex digits are accepted in both the frame and the length.
    for (const auto& c : cases) {
        const TPacketHeader h = ParsePacketHeader(c.header);
        EXPECT_EQ(h.Frame, c.frame) << c.header;
        EXPECT_EQ(h.Type, c.type) << c.header;
        EXPECT_EQ(h.Length, c.length) << c.header;
        EXPECT_STREQ(h.Fault(), c.fault) << c.header;
    }
}

// With remove false the text is left as it was; with remove true the token and one following
// delimiter are cut off.
TEST(LinkNextToken, QuotesDelimitersAndRemoval)
{
    struct Case {
        std::string text, token, restAfterRemove;
    } cases[] = {
        { "ping 111", "ping", "111" },
        { "ls", "ls", "" },
        { "\"a b\" c", "a b", "c" },
        { "a\"b c\"d e", "ab cd", "e" },
        { " x", "", "x" },
        { "", "", "" },
        { "\"open", "open", "" },
    };
    for (const auto& c : cases) {
        std::string keep = c.text;
        // A quote opens and closes a quoted span whose marks are dropped, so "a\"b c\"d" joins
        // into one token; an unclosed quote runs to the end.
        EXPECT_EQ(NextToken(keep, ' ', '"', false), c.token) << c.text;
        EXPECT_EQ(keep, c.text);
        std::string cut = c.text;
        // A leading delimiter yields an empty token, and only that delimiter is removed, so " x"
        // leaves "x".
        EXPECT_EQ(NextToken(cut, ' ', '"', true), c.token) << c.text;
        EXPECT_EQ(cut, c.restAfterRemove) << c.text;
    }
}

// Each line gets CRLF after it, so an empty list gives no bytes and one empty line gives a bare
// CRLF.
TEST(LinkLines, ToDataAndBack)
{
    EXPECT_EQ(LinesToData({}), "");
    EXPECT_EQ(LinesToData({ "" }), "\r\n");
    EXPECT_EQ(LinesToData({ "a", "b" }), "a\r\nb\r\n");

    using V = std::vector<std::string>;
    // A trailing line break opens no extra empty line, while a lone CR or LF each ends a line.
    EXPECT_EQ(DataToLines(""), V {});
    EXPECT_EQ(DataToLines("\r\n"), V { "" });
    EXPECT_EQ(DataToLines("a\r\nb"), (V { "a", "b" }));
    EXPECT_EQ(DataToLines("a\r\nb\r\n"), (V { "a", "b" }));
    // "\n\r" counts as two breaks, which yields the empty line between "c" and "d".
    EXPECT_EQ(DataToLines("a\rb\nc\n\rd"), (V { "a", "b", "c", "", "d" }));
    EXPECT_EQ(DataToLines("a\r\n\r\n"), (V { "a", "" }));
    // The NUL byte ends the data, so everything after "cd" is ignored.
    EXPECT_EQ(DataToLines(std::string("ab\r\ncd\0ef\r\ngh", 12)), (V { "ab", "cd" }));
}

// The texts as the link has always given them, as bytes: the English ones
// and the Bulgarian ones in Windows-1251.
const char* const kEnglishBytes[] = {
    "",
    "Unexpected system error!",
    "Fail opening com port: ",
    "COM port is not active.",
    "Error writing to COM.",
    "Device does not respond.",
    "Invalid responce from device.",
    "Device respond with wrong frame.",
    "Device cancel data receiving.",
    "Device respond with retry request",
    "Device is bussy. Try again later.",
    "Error in packet. Invalid checksum.",
    "Communication error.",
};
const char* const kBulgarianBytes[] = {
    "",
    "\xCD\xE5\xEE\xF7\xE0\xEA\xE2\xE0\xED\xE0 \xF1\xE8\xF1\xF2\xE5\xEC\xED\xE0 \xE3\xF0\xE5\xF8\xEA\xE0!",
    "\xCD\xE5\xF3\xF1\xEF\xE5\xF8\xED\xEE \xEE\xF2\xE2\xE0\xF0\xFF\xED\xE5 \xED\xE0 COM \xEF\xEE\xF0\xF2\xE0: ",
    "COM \xEF\xEE\xF0\xF2\xE0 \xED\xE5 \xE5 \xEE\xF2\xE2\xEE\xF0\xE5\xED.",
    "\xCD\xE5\xF3\xF1\xEF\xE5\xF8\xED\xEE \xEF\xE8\xF1\xE0\xED\xE5 \xE2 COM \xEF\xEE\xF0\xF2\xE0.",
    "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE\xF2\xEE \xED\xE5 \xEE\xF2\xE3\xEE\xE2\xE0\xF0\xFF.",
    "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE\xF2\xEE \xE2\xF0\xFA\xF9\xE0 \xED\xE5\xE2\xE0\xEB\xE8\xE4\xE5\xED \xEE\xF2\xE3\xEE\xE2\xEE\xF0.",
    "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE\xF2\xEE \xE2\xF0\xFA\xF9\xE0 \xE3\xF0\xE5\xF8\xE5\xED \xF4\xF0\xE5\xE9\xEC.",
    "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE\xF2\xEE \xEE\xF2\xEA\xE0\xE7\xE2\xE0 \xEF\xF0\xE8\xE5\xEC\xE0\xED\xE5\xF2\xEE \xED\xE0 \xE4\xE0\xED\xED\xE8\xF2\xE5.",
    "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE\xF2\xEE \xE8\xF1\xEA\xE0 \xEF\xEE\xE2\xF2\xEE\xF0\xE5\xED\xE8\xE5 \xED\xE0 \xE4\xE0\xED\xED\xE8\xF2\xE5",
    "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE\xF2\xEE e \xE7\xE0\xE5\xF2\xEE. \xEE\xEF\xE8\xF2\xE0\xE9\xF2\xE5 \xEF\xEE-\xEA\xFA\xF1\xED\xEE.",
    "\xC3\xF0\xE5\xF8\xEA\xE0 \xE2 \xEF\xE0\xEA\xE5\xF2. \xCD\xE5\xE2\xE0\xEB\xE8\xE4\xED\xE0 \xF7\xE5\xEA\xF1\xF3\xEC\xE0.",
    "\xC3\xF0\xE5\xF8\xEA\xE0 \xEF\xF0\xE8 \xEA\xEE\xEC\xF3\xED\xE8\xEA\xE0\xF6\xE8\xFF.",
};
const char* const kBulgarianUnknownBytes = "\xCD\xE5\xEF\xEE\xE7\xED\xE0\xF2\xE0 \xE3\xF0\xE5\xF8\xEA\xE0! \xCA\xEE\xE4:";

// Language 0 and 1 each take their table for numbers 0 to 12, and any other language gives an
// empty text.
TEST(LinkErrorTexts, BothLanguagesAndUnknownNumbersByteForByte)
{
    for (int n = 0; n <= 12; ++n) {
        EXPECT_EQ(LinkErrorText(0, n), kEnglishBytes[n]) << n;
        EXPECT_EQ(LinkErrorText(1, n), kBulgarianBytes[n]) << n;
        EXPECT_EQ(LinkErrorText(2, n), "") << n;
    }
    // Numbers outside 0..12, negative ones included, give the language's unknown-error prefix
    // followed by the decimal number.
    for (int n : { 13, 99, -1, -4 }) {
        EXPECT_EQ(LinkErrorText(0, n), "Unspecified error! Code:" + std::to_string(n));
        EXPECT_EQ(LinkErrorText(1, n), kBulgarianUnknownBytes + std::to_string(n));
        EXPECT_EQ(LinkErrorText(7, n), "");
    }
    // The Windows-1251 bytes must convert to exactly this UTF-8 text.
    EXPECT_EQ(CodePageToUtf8(LinkErrorText(1, 99)), "Непозната грешка! Код:99");
    // The second word of number 10 is a Latin e.
    EXPECT_NE(LinkErrorText(1, 10).find(" e "), std::string::npos);
}

// AddError puts the number's text and the detail on one line, joined by a space, and separates
// lines with CRLF.
TEST(LinkAddError, JoiningRules)
{
    TLintelComm link(0);
    // Number 0 has an empty text, so the detail stands alone.
    TLintelCommProbe::AddError(link, 0, "[detail]");
    EXPECT_EQ(link.LastError(), "[detail]");
    TLintelCommProbe::AddError(link, 13, "");
    EXPECT_EQ(link.LastError(), "[detail]\r\nUnspecified error! Code:13");

    link.ClearLastError();
    // The text for 2 already ends in a space, so the joining space produces two spaces before
    // "[COM1]".
    TLintelCommProbe::AddError(link, 2, "[COM1]\r\nUnable to open com port (win error code: 2)");
    TLintelCommProbe::AddError(link, 5, "Timeout! (Wait SYNC) [R]");
    EXPECT_EQ(link.LastError(), "Fail opening com port:  [COM1]\r\nUnable to open com port (win error code: 2)"
                                "\r\nDevice does not respond. Timeout! (Wait SYNC) [R]");

    // Nothing to say adds nothing, and the account never ends in a line break.
    TLintelCommProbe::AddError(link, 0, "");
    EXPECT_EQ(link.LastError().substr(link.LastError().size() - 3), "[R]");

    // Language 2 has empty texts, so only the details are recorded, and an empty detail adds no
    // line at all.
    TLintelComm silent(2);
    TLintelCommProbe::AddError(silent, 5, "");
    TLintelCommProbe::AddError(silent, 5, "only detail");
    TLintelCommProbe::AddError(silent, 11, "[1234/ABCD]");
    EXPECT_EQ(silent.LastError(), "only detail\r\n[1234/ABCD]");
}

} // namespace
