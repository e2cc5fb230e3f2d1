/*
 * Holds the thirteen-field schema table and the code that maps a field id onto the matching
 * TPluRow member, so that callers can read and assign fields generically. Every lookup by field
 * indexes kFields by the enum's integer value, and the setters take their type, width and range
 * from that entry. SetInt hands PRICE_SELL on to SetFloat, and a refused number throws
 * EPluFieldError, whose texts NumberText and RangeText build. The flag helpers read the flags text
 * by 1-based position.
 */
#include "core/plu/PluFields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

// --- Fields -------------------------------------------------------------------

namespace {

constexpr double kInt16Min = std::numeric_limits<int16_t>::min();
constexpr double kInt16Max = std::numeric_limits<int16_t>::max();
constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

using F = TPluField;
using T = TPluFieldType;

// Must stay in TPluField order, because PluFieldInfo(field) indexes this array by the enum value.
// Min and Max of the text rows are unused. BARCODE keeps up to 500 bytes but its column is sized
// for 20.
const TPluFieldInfo kFields[kPluFieldCount] = {
    {F::NUMB, "NUMB", T::Int16, 0, 6, kMinPluNumb, kMaxPluNumb},
    {F::NAME, "NAME", T::Text, 20, 20, 0, 0},
    {F::UNIT, "UNIT", T::Text, 20, 20, 0, 0},
    {F::TAX_GROUP, "TAX_GROUP", T::Int16, 0, 6, kInt16Min, kInt16Max},
    {F::PAY_TYPE, "PAY_TYPE", T::Int32, 0, 6, kInt32Min, kInt32Max},
    {F::PLU_GROUP, "PLU_GROUP", T::Int16, 0, 6, kInt16Min, kInt16Max},
    {F::BARCODE, "BARCODE", T::Text, 500, 20, 0, 0},
    {F::PRICE_SELL, "PRICE_SELL", T::Double, 0, 12, 0, kMaxPluPrice},
    {F::PLU_SUBGROUP, "PLU_SUBGROUP", T::Int16, 0, 6, kInt16Min, kInt16Max},
    {F::ALTE_TAXE, "ALTE_TAXE", T::Text, 20, 20, 0, 0},
    {F::TAX_VALUE, "TAX_VALUE", T::Text, 20, 20, 0, 0},
    {F::COMMENT, "COMMENT", T::Text, 20, 20, 0, 0},
    {F::FLAGS, "FLAGS", T::Text, kPluFlagsWidth, kPluFlagsWidth, 0, 0},
};

// The shortest text that reads back as the same double ("-0.01", "30000",
// "10000000"); an exponent only for magnitudes no price has.
std::string NumberText(double value)
{
    char buf[64];
    const double magnitude = std::fabs(value);
    // Zero and magnitudes from 1e-4 up to 1e15 use fixed notation, whose shortest form for
    // 9999999.999 is "9999999.999". Anything else lets to_chars choose the shorter of fixed and
    // scientific.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
    const auto r = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string RangeText(const TPluFieldInfo& info)
{
    // For NUMB this gives "1 to 29999"; for PRICE_SELL it gives "0 to 9999999.999".
    return NumberText(info.Min) + " to " + NumberText(info.Max);
}

std::string_view Cut(std::string_view text, int width)
{
    // Counts bytes: a 22-byte NAME keeps its first 20.
    return text.size() > static_cast<std::size_t>(width) ? text.substr(0, static_cast<std::size_t>(width)) : text;
}

} // namespace

const TPluFieldInfo& PluFieldInfo(TPluField field) { return kFields[static_cast<int>(field)]; }

const TPluFieldInfo& PluFieldInfo(int index)
{
    // Only this overload checks the range, since an int may come from outside the enum.
    if (index < 0 || index >= kPluFieldCount)
        throw std::out_of_range("PLU field index " + std::to_string(index));
    return kFields[index];
}

void PluFieldWrongType(TPluField field, const char* what)
{
    throw std::logic_error(std::string("PLU field ") + PluFieldInfo(field).Name + " is not " + what);
}

std::optional<TPluField> PluFieldByName(std::string_view name)
{
    for (const auto& info : kFields)
        if (name == info.Name)
            return info.Field;
    return std::nullopt;
}

EPluFieldError::EPluFieldError(TPluField field, std::string valueText, std::string rangeText)
    : std::runtime_error(std::string("Field ") + PluFieldInfo(field).Name + ": " + valueText +
                         " is outside the allowed range " + rangeText + "."),
      field_(field), valueText_(std::move(valueText)), rangeText_(std::move(rangeText))
{
}

// --- Flags ------------------------------------------------------------------------

bool PluFlagSet(std::string_view flags, int position)
{
    // Position is 1-based. A position past the text's end reads as an unset flag, so "0000000" has
    // no flag 8.
    return position >= 1 && static_cast<std::size_t>(position) <= flags.size() && flags[position - 1] == '1';
}

std::string PluFlagsText(const std::array<bool, kPluFlagsWidth>& flags)
{
    std::string text(kPluFlagsWidth, '0');
    for (int i = 0; i < kPluFlagsWidth; ++i)
        if (flags[i])
            text[i] = '1';
    return text;
}

std::array<bool, kPluFlagsWidth> PluFlagsFromText(std::string_view flags)
{
    std::array<bool, kPluFlagsWidth> out{};
    for (int i = 0; i < kPluFlagsWidth; ++i)
        out[i] = PluFlagSet(flags, i + 1);
    return out;
}

bool PluFlagsShownDeleted(std::string_view flags)
{
    // "00000001" counts as deleted for PluFlagsDeleted but is not shown deleted, because it is
    // shorter than nine characters.
    return flags.size() >= static_cast<std::size_t>(kPluFlagsWidth) && PluFlagsDeleted(flags);
}

std::string PluFlagsMarkedDeleted(std::string_view flags)
{
    std::string text(flags);
    // Only a short text is padded; a text longer than nine characters keeps its extra characters.
    if (text.size() < static_cast<std::size_t>(kPluFlagsWidth))
        text.resize(kPluFlagsWidth, '0');
    text[kPluDeletedFlagPosition - 1] = '1';
    return text;
}

// --- Row --------------------------------------------------------------------------

namespace {

// Shared by the const and non-const rows, since auto& deduces a const reference for a const row.
// PAY_TYPE is left out because it is int32_t, so callers handle it before reaching here. The
// default case calls a [[noreturn]] function, so no return is missing.
template <class Row>
auto& IntMember(Row& row, TPluField field)
{
    switch (field) {
    case F::NUMB: return row.NUMB;
    case F::TAX_GROUP: return row.TAX_GROUP;
    case F::PLU_GROUP: return row.PLU_GROUP;
    case F::PLU_SUBGROUP: return row.PLU_SUBGROUP;
    default: PluFieldWrongType(field, "a 16-bit integer");
    }
}

template <class Row>
auto& TextMember(Row& row, TPluField field)
{
    switch (field) {
    case F::NAME: return row.NAME;
    case F::UNIT: return row.UNIT;
    case F::BARCODE: return row.BARCODE;
    case F::ALTE_TAXE: return row.ALTE_TAXE;
    case F::TAX_VALUE: return row.TAX_VALUE;
    case F::COMMENT: return row.COMMENT;
    case F::FLAGS: return row.FLAGS;
    default: PluFieldWrongType(field, "a text");
    }
}

} // namespace

void TPluRow::SetInt(TPluField field, int64_t value)
{
    const TPluFieldInfo& info = PluFieldInfo(field);
    if (info.Type == T::Text)
        PluFieldWrongType(field, "a number");
    // An integer price is checked by SetFloat's range, so SetInt(PRICE_SELL, 5) stores 5.0.
    if (info.Type == T::Double) {
        SetFloat(field, static_cast<double>(value));
        return;
    }
    // The check runs in double before the narrowing cast, so TAX_GROUP 40000 throws (it is above
    // 32767) instead of wrapping, and the row keeps its old value.
    if (static_cast<double>(value) < info.Min || static_cast<double>(value) > info.Max)
        throw EPluFieldError(field, std::to_string(value), RangeText(info));
    if (field == F::PAY_TYPE)
        PAY_TYPE = static_cast<int32_t>(value);
    else
        IntMember(*this, field) = static_cast<int16_t>(value);
}

void TPluRow::SetFloat(TPluField field, double value)
{
    if (field != F::PRICE_SELL)
        PluFieldWrongType(field, "a price");
    const TPluFieldInfo& info = PluFieldInfo(field);
    // Written as a negation so that NaN, which fails both comparisons, is refused. Infinities fall
    // outside Min or Max.
    if (!(value >= info.Min && value <= info.Max))
        throw EPluFieldError(field, NumberText(value), RangeText(info));
    PRICE_SELL = value;
}

void TPluRow::SetText(TPluField field, std::string_view text)
{
    // Cut at the field's Width, so FLAGS keeps nine characters and BARCODE keeps 500.
    TextMember(*this, field).assign(Cut(text, PluFieldInfo(field).Width));
}

double TPluRow::Number(TPluField field) const
{
    return field == F::PRICE_SELL ? PRICE_SELL : static_cast<double>(Int(field));
}

int64_t TPluRow::Int(TPluField field) const
{
    // Called on a text field or on PRICE_SELL, this throws std::logic_error through IntMember.
    return field == F::PAY_TYPE ? PAY_TYPE : IntMember(*this, field);
}

const std::string& TPluRow::Text(TPluField field) const { return TextMember(*this, field); }

std::string TPluRow::DisplayText(TPluField field) const
{
    switch (PluFieldInfo(field).Type) {
    case T::Text: return Text(field);
    case T::Double: {
        char buf[64];
        // Rounds to three decimals: 12.5 shows as "12.500" and 0.0005 as "0.001" or "0.000",
        // depending on binary rounding.
        std::snprintf(buf, sizeof buf, "%.3f", PRICE_SELL);
        return buf;
    }
    default: return std::to_string(Int(field));
    }
}
