/*
 * Converts the register's PLU, alternative-tax and cashier records to and from the comma-separated
 * line lists the register keeps as files, and checks a record before it is written. Writing runs
 * the *WriteProblem check and then the matching *FileLines builder. Reading runs a Parse*
 * function, which raises ERecordFormat on a missing item or a malformed number. Free text that may
 * hold commas goes through EscapeCommas and UnescapeCommas. Numbers leave as FormatPrice,
 * DecimalText and HexText text and come back through the strict RecordStrToInt, RecordHexToInt and
 * RecordStrToFloat parsers.
 */
#include "core/device/EcrRecords.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The one failure of every bounds-checked lookup, so a record line with too few items surfaces as
// ERecordFormat instead of an access past the vector's end.
[[noreturn]] void ThrowIndex(std::size_t index)
{
    throw ERecordFormat("List index out of bounds (" + std::to_string(index) + ")");
}

// An index at or past the end raises ERecordFormat; each parser below fetches lines and items
// through this.
const std::string& At(const std::vector<std::string>& list, std::size_t index)
{
    if (index >= list.size())
        ThrowIndex(index);
    return list[index];
}

// An empty line yields one empty item, and "a,,b" yields three items with an empty middle one,
// because SplitText keeps empty fields.
std::vector<std::string> Items(const std::string& line)
{
    std::vector<std::string> items;
    SplitText(line, items, ',');
    return items;
}

// Uppercase hexadecimal without a prefix, left-padded with zeros to minDigits: 0x1F with 2 gives
// "1F" and 0xA with 3 gives "00A". A value with more digits than minDigits is not cut. Sixteen
// bytes are enough for the eight digits of a uint32_t.
std::string HexText(uint32_t value, int minDigits)
{
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string digits(buf, res.ptr);
    for (char& c : digits)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, minDigits - digits.size(), '0');
    return digits;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The register splits every line at commas and every file at line breaks, so
// what a field may hold depends only on whether the format escapes commas in it.
std::string FieldProblem(const char* field, std::string_view text, bool commasEscaped)
{
    // Line breaks are refused whether or not commas are escaped, since EscapeCommas touches only
    // commas.
    if (HasLineBreak(text))
        return std::string(field) + " must not contain a line break";
    if (!commasEscaped && text.find(',') != std::string_view::npos)
        return std::string(field) + " must not contain a comma";
    // An empty result means the field may be written.
    return {};
}

// Joins items from index 1 on with ',' exactly as they stand. Quoting items
// that hold blanks or quotes would change the barcode text on every read and
// write-back (a quoted item gains another pair of quotes each time), so a
// barcode list comes back as the register stored it.
std::string JoinBarcodes(const std::vector<std::string>& items)
{
    std::string out;
    // Item 0 is the line's tag, so a list of one item gives an empty text.
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (i > 1)
            out += ',';
        out += items[i];
    }
    return out;
}

} // namespace

// Appends to list without clearing it; n separators always give n+1 items, so empty text gives one
// empty item and a trailing separator gives a trailing empty item.
void SplitText(std::string_view text, std::vector<std::string>& list, char ch)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(ch, start);
        if (pos == std::string_view::npos) {
            list.emplace_back(text.substr(start));
            return;
        }
        list.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// Replaces non-overlapping occurrences from left to right and never rescans text it has inserted.
// Both callers pass a non-empty from.
static std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(from, start);
        if (pos == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, pos - start));
        out.append(to);
        start = pos + from.size();
    }
}

// The pair are inverses only for text that does not already hold the escape sequence: a name that
// literally contains "^x2c;" reads back with a comma in its place.
std::string EscapeCommas(std::string_view text) { return ReplaceAll(text, ",", "^x2c;"); }
std::string UnescapeCommas(std::string_view text) { return ReplaceAll(text, "^x2c;", ","); }

// Flag i becomes bit i, so flags {true, false, true} give 0x5.
uint32_t PluFlagBits(const std::array<bool, kPluFlagCount>& flags)
{
    uint32_t bits = 0;
    for (int i = 0; i < kPluFlagCount; ++i)
        if (flags[i])
            bits |= 1u << i;
    return bits;
}

// Sell, Admin, Reports and Program take bits 0 to 3, the same bits ParseCashierLines reads back.
uint32_t CashierFlagBits(const TECR_Cashier& c)
{
    return (c.Sell ? 0x1u : 0) | (c.Admin ? 0x2u : 0) | (c.Reports ? 0x4u : 0) | (c.Program ? 0x8u : 0);
}

// Resetting to the defaults means fields a parse never reaches keep no value from an earlier
// record.
void ClearPlu(TECR_PLU& plu) { plu = TECR_PLU{}; }
void ClearAlteTaxe(TECR_ALTETAXE& tax) { tax = TECR_ALTETAXE{}; }

// Twenty-four bytes hold any int64_t in decimal with its sign.
std::string DecimalText(int64_t value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// Writes at most 15 significant digits with trailing zeros dropped. Decimal exponents from -5 to
// 14 use plain notation, others d.dddE±x: 1234.5 gives "1234.5", 0.00001234 gives "0.00001234",
// 1e-6 gives "1E-6" and 1e20 gives "1E20".
std::string FormatPrice(double value)
{
    // NaN is the only value unequal to itself.
    if (!std::isfinite(value))
        return value != value ? "NAN" : (value > 0 ? "INF" : "-INF");
    // Negative zero also compares equal, so it too gives "0", with no sign.
    if (value == 0)
        return "0";
    // Rounding to 15 significant digits first decides both the digits and
    // which form applies (9.999999999999999E-6 rounds up to 0.00001).
    char buf[40];
    // Precision 14 after the point plus the leading digit makes the 15 significant digits.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view sci(buf, res.ptr - buf); // [-]d.ddddddddddddddde[+-]xx
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    // The leading digit and the 14 after the point, without the point itself.
    digits += sci[0];
    digits.append(sci.substr(2, e - 2));
    int exponent = 0;
    // from_chars refuses a leading '+', and scientific output always signs its exponent, so the
    // '+' is skipped.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // At least one digit is kept, and a value here is never zero.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        out += DecimalText(exponent);
        return out;
    }
    // Here the exponent is -1 to -5: 1.5e-3 gives "0.", two zeros and "15", that is "0.0015".
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    // The integer part has exponent + 1 digits. When the digits run short, zeros fill it (1.2e5
    // gives "120000"); otherwise the rest follows a point (1.25e1 gives "12.5").
    std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits);
    }
    return out;
}

namespace {

// Steps over a leading '+' or '-'; true for '-'.
bool TakeSign(const char*& p, const char* end)
{
    if (p == end || (*p != '+' && *p != '-'))
        return false;
    return *p++ == '-';
}

} // namespace

// Accepts an optional sign and then decimal digits only, from -2147483648 to 4294967295, so signed
// and unsigned 32-bit fields share one parser and callers cast to their own width. Empty text, a
// bare sign, "+-5", blanks and trailing characters all raise ERecordFormat.
int64_t RecordStrToInt(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = TakeSign(p, end);
    uint64_t magnitude = 0;
    auto res = std::from_chars(p, end, magnitude);
    if (p == end || res.ec != std::errc() || res.ptr != end || *p == '+' || *p == '-' ||
        (negative ? magnitude > 2147483648ull : magnitude > 4294967295ull))
        throw ERecordFormat("'" + text + "' is not a valid integer value");
    // When negative the magnitude is at most 2147483648, so the negation fits.
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// The whole text must be hexadecimal digits of either case, with no sign and no "0x" ("0x5" stops
// at 'x' and raises). Values wider than 32 bits make from_chars report out of range, which also
// raises.
uint32_t RecordHexToInt(const std::string& text)
{
    uint32_t value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size() ||
        text[0] == '-' || text[0] == '+')
        throw ERecordFormat("'" + text + "' is not a valid integer value");
    return value;
}

// After an optional sign the text must begin with a digit or point and be read completely as a
// finite value. "1e400" overflows and raises, and "0x1p3" stops after the "0" and raises.
double RecordStrToFloat(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = TakeSign(p, end);
    // Only digits, one point and an exponent: from_chars alone would also
    // take "inf", "nan" and hexadecimal forms.
    bool ok = p != end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.');
    double value = 0;
    if (ok) {
        auto res = std::from_chars(p, end, value, std::chars_format::general);
        ok = res.ec == std::errc() && res.ptr == end && std::isfinite(value);
    }
    if (!ok)
        throw ERecordFormat("'" + text + "' is not a valid floating point value");
    // The sign is applied last, so "-0" gives negative zero.
    return negative ? -value : value;
}

// --- PLU ------------------------------------------------------------------

std::string PluWriteProblem(const TECR_PLU& plu)
{
    // The length check comes first, so an over-long name is reported even when it also holds a
    // line break.
    if (plu.Name.size() > kMaxRecordText)
        return "Name is longer than 255 characters";
    struct Field {
        const char* name;
        const std::string& text;
        bool escaped;
    };
    // escaped marks fields that may hold commas. Name and AlteTaxeName are escaped on writing;
    // Barcode goes out raw, and its commas split the bar line into items that ParsePluLines joins
    // back. Unit, Comment and TaxValue are single items, where a comma would shift every later
    // item.
    const Field fields[] = {
        {"Name", plu.Name, true},         {"Barcode", plu.Barcode, true},
        {"Unit", plu.Unit, false},        {"Comment", plu.Comment, false},
        {"TaxValue", plu.TaxValue, false}, {"AlteTaxeName", plu.AlteTaxeName, true},
    };
    for (const Field& f : fields) {
        std::string problem = FieldProblem(f.name, f.text, f.escaped);
        if (!problem.empty())
            return problem;
    }
    if (!std::isfinite(plu.Price))
        return "Price is not a number";
    // Near the largest double the 15-digit text rounds beyond it, and the
    // register would hold a price that no later read can take back.
    try {
        // The price text is read back exactly as PluFileLines writes it; only whether the read
        // fails matters.
        RecordStrToFloat(FormatPrice(plu.Price));
    } catch (const std::exception&) {
        return "Price is out of range";
    }
    return {};
}

TLineList PluFileLines(const TECR_PLU& plu)
{
    const uint32_t bits = PluFlagBits(plu.Flags);
    // Two hex digits while the flags fit a byte and three beyond: bits 0x5 give "flg,05" and 0x105
    // give "flg,105".
    std::string flg = "flg," + HexText(bits, bits > 0xFF ? 3 : 2);
    // Pay type 1 adds nothing. Pay type n of 2 or more is stored as n-1 followed by two empty
    // items: 3 gives "flg,05,2,,", five items, which ParsePluLines reads back by adding 1.
    if (plu.PayType >= 2)
        flg += "," + DecimalText(plu.PayType - 1) + ",,";
    return {
        "plu," + DecimalText(plu.Number) + "," + EscapeCommas(plu.Name),
        "bar," + plu.Barcode,
        "prc," + FormatPrice(plu.Price) + "," + DecimalText(plu.TaxGroup) + "," + plu.Unit,
        "dep," + DecimalText(plu.SubGroup) + "," + DecimalText(plu.Group) + "," + plu.Comment,
        "alte," + DecimalText(static_cast<uint32_t>(plu.AlteTaxeId)) + "," + plu.TaxValue + "," +
            EscapeCommas(plu.AlteTaxeName),
        std::move(flg),
    };
}

void ParsePluLines(const TLineList& lines, TECR_PLU& plu)
{
    ClearPlu(plu);
    enum { kPlu, kBar, kPrc, kDep, kAlte, kFlg };
    // Line index of each record line; -1: the layout has no alte line.
    int at[6];
    auto startsWithAlte = [&](std::size_t i) { return At(lines, i).compare(0, 4, "alte") == 0; };
    if (lines.size() > 5 && !startsWithAlte(1)) {
        const int layout[6] = {0, 1, 2, 3, 4, 5};
        std::copy(layout, layout + 6, at);
    } else if (startsWithAlte(1)) {
        const int layout[6] = {0, 2, 3, 4, 1, 5};
        std::copy(layout, layout + 6, at);
    } else {
        const int layout[6] = {0, 1, 2, 3, -1, 4};
        std::copy(layout, layout + 6, at);
    }
    // Fetching through At means a layout that names a line past the list raises ERecordFormat.
    auto line = [&](int which) -> const std::string& { return At(lines, static_cast<std::size_t>(at[which])); };

    const auto pluItems = Items(line(kPlu));
    plu.Number = static_cast<uint32_t>(RecordStrToInt(At(pluItems, 1)));
    // The name is cut to kMaxRecordText after unescaping.
    plu.Name = UnescapeCommas(At(pluItems, 2)).substr(0, kMaxRecordText);

    if (at[kAlte] >= 0) {
        const auto alte = Items(line(kAlte));
        // Four or more items carry a tax value, three only the id and the name; a shorter alte
        // line leaves the defaults ClearPlu set.
        if (alte.size() >= 4) {
            plu.AlteTaxeId = static_cast<int32_t>(RecordStrToInt(alte[1]));
            plu.TaxValue = alte[2];
            plu.AlteTaxeName = UnescapeCommas(alte[3]);
        } else if (alte.size() == 3) {
            plu.AlteTaxeId = static_cast<int32_t>(RecordStrToInt(alte[1]));
            plu.AlteTaxeName = UnescapeCommas(alte[2]);
        }
    }

    const std::string& bar = line(kBar);
    if (bar != "bar,")
        plu.Barcode = JoinBarcodes(Items(bar));

    const auto prc = Items(line(kPrc));
    plu.Price = RecordStrToFloat(At(prc, 1));
    plu.TaxGroup = static_cast<uint8_t>(RecordStrToInt(At(prc, 2)));
    plu.Unit = At(prc, 3);

    const auto dep = Items(line(kDep));
    plu.SubGroup = static_cast<uint8_t>(RecordStrToInt(At(dep, 1)));
    plu.Group = static_cast<uint8_t>(RecordStrToInt(At(dep, 2)));
    plu.Comment = At(dep, 3);

    const auto flg = Items(line(kFlg));
    // Bits at kPluFlagCount and above are ignored.
    const uint32_t bits = RecordHexToInt(At(flg, 1));
    for (int i = 0; i < kPluFlagCount; ++i)
        plu.Flags[i] = (bits >> i) & 1u;
    // With fewer than four items there is no stored pay type, and it reads as 1.
    plu.PayType = flg.size() >= 4 ? static_cast<uint8_t>(RecordStrToInt(flg[2]) + 1) : 1;
}

// --- Alte tax -----------------------------------------------------------------

// A tax name keeps a comma the user typed: it travels escaped, as the PLU
// name does, in the tax's own file and in the PLU's alte line alike, so that
// the name a PLU refers to is the tax's name byte for byte.
std::string AlteTaxeWriteProblem(const TECR_ALTETAXE& tax) { return FieldProblem("Name", tax.Name, true); }

TLineList AlteTaxeFileLines(const TECR_ALTETAXE& tax)
{
    // Number goes out as its unsigned 32-bit value, the same form the PLU alte line uses.
    return {"alte," + DecimalText(static_cast<uint32_t>(tax.Number)) + "," + EscapeCommas(tax.Name)};
}

void ParseAlteTaxeLines(const TLineList& lines, TECR_ALTETAXE& tax)
{
    ClearAlteTaxe(tax);
    const auto items = Items(At(lines, 0));
    tax.Number = static_cast<int32_t>(RecordStrToInt(At(items, 1)));
    tax.Name = UnescapeCommas(At(items, 2));
}

// --- Cashier --------------------------------------------------------------------

std::string CashierWriteProblem(const TECR_Cashier& c)
{
    // The name is checked first, so when both fields fail only the name's problem is reported.
    std::string problem = FieldProblem("Name", c.Name.View(), true);
    if (problem.empty())
        problem = FieldProblem("Password", c.Password.View(), true);
    return problem;
}

std::string AdvLinesWriteProblem(const TECR_AdvLines& lines)
{
    // Tab, CR and LF are the only control bytes let through, and bytes from 0x80 up pass. Line
    // numbers in the message count from 0.
    for (std::size_t k = 0; k < lines.size(); ++k)
        for (unsigned char c : lines[k])
            if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
                return "Line " + std::to_string(k) + " must not contain a control character";
    return {};
}

TLineList CashierFileLines(const TECR_Cashier& c)
{
    // The flags are always eight hex digits: Sell and Reports give "flg,00000005".
    return {
        "oper," + DecimalText(c.Number) + "," + EscapeCommas(c.Name.View()),
        "pass," + EscapeCommas(c.Password.View()),
        "flg," + HexText(CashierFlagBits(c), 8),
    };
}

void ParseCashierLines(const std::string& fileName, const TLineList& lines, TECR_Cashier& c)
{
    // The exact shape is checked before anything is assigned, so a file of the wrong shape leaves
    // c unchanged. The number comes from the file name; the oper line's number item is never read.
    if (lines.size() != 3)
        throw ERecordFormat("Unexpected file content!");
    const auto oper = Items(lines[0]);
    const auto pass = Items(lines[1]);
    const auto flg = Items(lines[2]);
    if (oper.size() != 3)
        throw ERecordFormat("Unexpected OperContent count!");
    if (pass.size() != 2)
        throw ERecordFormat("Unexpected passContent count!");
    if (flg.size() != 2)
        throw ERecordFormat("Unexpected flagContent count!");
    if (oper[0] != "oper")
        throw ERecordFormat("Unexpected OperContent content!");
    if (pass[0] != "pass")
        throw ERecordFormat("Unexpected passContent content!");
    if (flg[0] != "flg")
        throw ERecordFormat("Unexpected flagContent content!");
    c.Number = static_cast<int32_t>(RecordStrToInt(fileName));
    c.Name.Assign(UnescapeCommas(oper[2]));
    c.Password.Assign(UnescapeCommas(pass[1]));
    const uint32_t bits = RecordHexToInt(flg[1]);
    c.Sell = bits & 0x1;
    c.Admin = bits & 0x2;
    c.Reports = bits & 0x4;
    c.Program = bits & 0x8;
}
