// The CSV reader: the encoding is told from the bytes, the separator from
// the titles line, and one pass of a quote-aware state machine fills the
// sheet. Cells stay the texts the file holds: a CSV file has no types, and
// "0012" must not lose its zeros.

#include "core/workbook/Csv.h"

#include "core/base/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace workbook_csv {
namespace {

constexpr unsigned char kUndefinedIn1251 = 0x98;
constexpr char kCandidates[] = {';', '\t', ','}; // ties go to the earlier one

// The length of the well-formed UTF-8 sequence at text[i] (no overlong forms,
// no surrogates, nothing past U+10FFFF); 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

// "line L, column C" of the byte at `at`, as an editor would show it: CR LF,
// LF and CR each end a line; columns count characters (UTF-8 continuation
// bytes do not count when utf8 is set).
std::string PlaceOf(const std::string& text, size_t begin, size_t at, bool utf8)
{
    size_t line = 1, column = 1;
    for (size_t i = begin; i < at; ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if (c != '\r' && (!utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80))
            ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

[[noreturn]] void RefuseZeroByte(const std::string& bytes, size_t begin, size_t at, bool utf8)
{
    throw EWorkbook("The file is not a CSV text: " + PlaceOf(bytes, begin, at, utf8) + " holds a zero byte.");
}

// The file's text as UTF-8. A byte-order mark makes the file UTF-8 and
// nothing else; without one, a file that is well-formed UTF-8 is taken as
// UTF-8 and any other as Windows-1251, of which only 0x98 is undefined. A
// zero byte is no text in either (it marks UTF-16 or a binary file).
std::string Utf8Text(const std::string& bytes)
{
    const bool bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const size_t begin = bom ? 3 : 0;
    size_t invalid = std::string::npos;
    for (size_t i = begin; i < bytes.size();) {
        if (bytes[i] == '\0')
            RefuseZeroByte(bytes, begin, i, true);
        const size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            invalid = i;
            break;
        }
        i += length;
    }
    if (invalid == std::string::npos)
        return bytes.substr(begin);
    if (bom)
        throw EWorkbook("The file is marked as UTF-8 but is not: " + PlaceOf(bytes, begin, invalid, true) +
                        " holds a byte sequence that UTF-8 does not allow.");
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0')
            RefuseZeroByte(bytes, 0, i, false);
        if (static_cast<unsigned char>(bytes[i]) == kUndefinedIn1251)
            throw EWorkbook("The file is neither UTF-8 nor Windows-1251: " + PlaceOf(bytes, 0, i, false) +
                            " holds the byte 0x98, which Windows-1251 does not define.");
    }
    return CodePageToUtf8(bytes);
}

// The separator of the file: of ";", TAB and ",", the one found most often
// outside quotes on the titles line, the first line with anything but
// separators and blanks on it. A tie goes to ";" before TAB before ",", and
// a titles line without any of them makes the file one column: the zero
// byte is returned, which no text that got this far holds.
char FindSeparator(const std::string& text)
{
    size_t counts[3] = {};
    bool content = false, inQuotes = false, fieldStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                ++i; // a doubled quote is one quote of the text
            else if (c == '"')
                inQuotes = false;
            continue;
        }
        const char* candidate = std::find(std::begin(kCandidates), std::end(kCandidates), c);
        if (candidate != std::end(kCandidates)) {
            ++counts[candidate - kCandidates];
            fieldStart = true;
        } else if (c == '\r' || c == '\n') {
            if (content)
                break;
            std::fill(std::begin(counts), std::end(counts), 0);
            fieldStart = true;
        } else if (c != ' ') {
            inQuotes = c == '"' && fieldStart;
            content = true;
            fieldStart = false;
        }
    }
    const size_t* most = std::max_element(std::begin(counts), std::end(counts));
    return *most == 0 ? '\0' : kCandidates[most - counts];
}

} // namespace

bool IsCsvPath(const std::string& path)
{
    static const char kExtension[] = ".csv";
    const size_t n = sizeof kExtension - 1;
    return path.size() >= n && std::equal(path.end() - n, path.end(), kExtension, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

TWorkbookSheet CsvSheetFromBytes(const std::string& bytes, int maxColumns)
{
    const std::string text = Utf8Text(bytes);
    const char separator = FindSeparator(text);
    TWorkbookSheet sheet;
    int row = 1, column = 1;
    std::string field;
    // A quoted field's quote may be followed by more text before the
    // separator ("ab"c): that text is kept as it stands, as spreadsheets do.
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted } state = State::FieldStart;
    size_t openingQuote = 0;
    const auto endField = [&] {
        if (!field.empty() && column <= maxColumns)
            sheet.SetCell(row, column, std::move(field));
        field.clear();
        ++column;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (state == State::Quoted) {
            if (c == '"')
                state = State::QuoteInQuoted;
            else
                field += c;
            continue;
        }
        if (state == State::QuoteInQuoted && c == '"') {
            field += '"';
            state = State::Quoted;
            continue;
        }
        if (c == separator) {
            endField();
            state = State::FieldStart;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endField();
            ++row;
            column = 1;
            state = State::FieldStart;
        } else if (c == '"' && state == State::FieldStart) {
            state = State::Quoted;
            openingQuote = i;
        } else {
            field += c;
            state = State::Unquoted;
        }
    }
    if (state == State::Quoted)
        throw EWorkbook("The CSV file is damaged: the quote opened on " + PlaceOf(text, 0, openingQuote, true) +
                        " is never closed.");
    if (state != State::FieldStart || column > 1)
        endField();
    return sheet;
}

TWorkbookSheet ReadCsvSheet(const std::string& path, int maxColumns)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EWorkbook("Cannot open \"" + path + "\": " + std::strerror(errno));
    std::string bytes;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxCsvBytes)
            throw EWorkbook("The CSV file is too large to read: it holds more than " +
                            std::to_string(kMaxCsvBytes / (1024 * 1024)) + " MB.");
    }
    if (in.bad())
        throw EWorkbook("Cannot read \"" + path + "\": " + std::strerror(errno));
    return CsvSheetFromBytes(bytes, maxColumns);
}

} // namespace workbook_csv
