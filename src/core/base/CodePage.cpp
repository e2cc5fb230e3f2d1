#include "core/base/CodePage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Byte 0x98 has no character in the code page; U+0098 stands for it.
constexpr unsigned char kUnassignedByte = 0x98;
constexpr const char* kUnassignedUtf8 = "\xC2\x98";

// One direction of conversion, opened once per thread. Opening costs far
// more than converting the short texts the core converts, and some callers
// convert on every error they record (the link's Bulgarian error texts) or
// on every field they read (JSON records). A descriptor is not to be shared
// between threads, hence one per thread.
class TConverter {
public:
    TConverter(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
    ~TConverter()
    {
        if (Opened())
            iconv_close(cd_);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    bool Opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Back in its initial state, whatever the last conversion left behind.
    iconv_t Reset()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

enum class TDirection { ToUtf8, FromUtf8 };

// Runs one iconv conversion over the whole text; false on any invalid or
// unrepresentable sequence.
bool Convert(TDirection direction, const std::string& in, std::string& out)
{
    thread_local TConverter toUtf8(kCodePage, "UTF-8");
    thread_local TConverter fromUtf8("UTF-8", kCodePage);
    TConverter& converter = direction == TDirection::ToUtf8 ? toUtf8 : fromUtf8;
    if (!converter.Opened())
        return false;
    iconv_t cd = converter.Reset();
    out.clear();
    std::string buf(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), buf.size() - outLeft);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    return ok;
}

} // namespace

std::string CodePageToUtf8(const std::string& bytes)
{
    // The upper half of the code page, converted once. The one unassigned
    // byte goes to the control character of the same number, so that it
    // comes back unchanged.
    static const auto upper = [] {
        std::array<std::string, 128> t;
        for (int i = 0; i < 128; ++i) {
            std::string one(1, static_cast<char>(0x80 + i));
            if (!Convert(TDirection::ToUtf8, one, t[i]))
                t[i] = kUnassignedUtf8;
        }
        return t;
    }();
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            out += upper[c - 0x80];
    }
    return out;
}

std::optional<std::string> Utf8ToCodePage(const std::string& utf8)
{
    bool ascii = true;
    for (unsigned char c : utf8)
        if (c >= 0x80) { ascii = false; break; }
    if (ascii)
        return utf8;
    // iconv knows no character for the unassigned byte; its stand-in is
    // put back by hand between the converted pieces.
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t at = utf8.find(kUnassignedUtf8, pos);
        std::string piece;
        if (!Convert(TDirection::FromUtf8, utf8.substr(pos, at == std::string::npos ? std::string::npos : at - pos),
                     piece))
            return std::nullopt;
        out += piece;
        if (at == std::string::npos)
            return out;
        out += static_cast<char>(kUnassignedByte);
        pos = at + std::strlen(kUnassignedUtf8);
    }
}

std::string CodePointToUtf8(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

namespace {

// Upper case of every byte: Latin a-z, Cyrillic а-я (0xE0-0xFF) in one
// run, and the letters of the other Cyrillic alphabets scattered in the
// upper half.
constexpr std::array<unsigned char, 256> kUpper = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = static_cast<unsigned char>(c - 'a' + 'A');
    for (int c = 0xE0; c <= 0xFF; ++c)
        t[c] = static_cast<unsigned char>(c - 0x20);
    const unsigned char pairs[][2] = {
        {0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
        {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xB8, 0xA8}, {0xBA, 0xAA},
        {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF},
    };
    for (const auto& p : pairs)
        t[p[0]] = p[1];
    return t;
}();

inline unsigned char Up(char c) { return kUpper[static_cast<unsigned char>(c)]; }

} // namespace

char CodePageUpper(char c) { return static_cast<char>(Up(c)); }

std::string CodePageUpperText(std::string_view text)
{
    std::string out;
    AppendCodePageUpper(out, text);
    return out;
}

void AppendCodePageUpper(std::string& out, std::string_view text)
{
    const std::size_t at = out.size();
    out.resize(at + text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        out[at + i] = static_cast<char>(Up(text[i]));
}

bool CodePageEqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CodePageStartsNoCase(a, b);
}

bool CodePageStartsNoCase(std::string_view text, std::string_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Up(text[i]) != Up(prefix[i]))
            return false;
    return true;
}

int CodePageCompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Up(a[i]), y = Up(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
