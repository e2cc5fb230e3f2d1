#pragma once
// The PLU row's schema: the thirteen fields with their types, widths and
// ranges, the nine-flag text, and one row that applies the field rules to
// every assignment. Every source of rows (the register, .plu files,
// workbooks, the edit dialogs) goes through these rules.
//
// Texts are Windows-1251 bytes (core/base/CodePage.h); a width of 20 is 20
// bytes. Nothing here converts characters.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// --- Fields -------------------------------------------------------------------

// The thirteen fields in the table's field order; the .plu loader and the
// JSON rows of ecrtool use this order. The grid shows another column order.
enum class TPluField : int {
    NUMB,
    NAME,
    UNIT,
    TAX_GROUP,
    PAY_TYPE,
    PLU_GROUP,
    BARCODE,
    PRICE_SELL,
    PLU_SUBGROUP,
    ALTE_TAXE,
    TAX_VALUE,
    COMMENT,
    FLAGS,
};
inline constexpr int kPluFieldCount = 13;

enum class TPluFieldType { Int16, Int32, Double, Text };

struct TPluFieldInfo {
    TPluField Field;
    const char* Name;     // "NUMB": the field name, also the JSON key
    TPluFieldType Type;
    int Width;            // texts: at most this many bytes are kept; numbers: 0
    int DisplayWidth;     // characters the grid column is sized for
    // Numbers: the values an assignment accepts. For fields without limits
    // of their own this is the range of the storage type.
    double Min;
    double Max;
};

// Field information by field, by index in field order (0..12) and by name
// (exact, upper case as above; nothing for an unknown name).
const TPluFieldInfo& PluFieldInfo(TPluField field);
const TPluFieldInfo& PluFieldInfo(int index);
std::optional<TPluField> PluFieldByName(std::string_view name);
inline int PluFieldIndex(TPluField field) { return static_cast<int>(field); }
inline bool PluFieldIsText(TPluField field) { return PluFieldInfo(field).Type == TPluFieldType::Text; }

inline constexpr int kMinPluNumb = 1;
inline constexpr int kMaxPluNumb = 29999;
inline constexpr double kMaxPluPrice = 9999999.999;
inline constexpr int kPluFlagsWidth = 9;

// A field used as a type it does not have, a programming error rather than
// a user's: throws std::logic_error("PLU field NUMB is not a text").
[[noreturn]] void PluFieldWrongType(TPluField field, const char* what);

// A refused assignment: a number outside its field's range. The message
// names all three, e.g.
//   "Field NUMB: 30000 is outside the allowed range 1 to 29999."
class EPluFieldError : public std::runtime_error {
public:
    EPluFieldError(TPluField field, std::string valueText, std::string rangeText);
    TPluField Field() const { return field_; }
    const std::string& ValueText() const { return valueText_; }
    const std::string& RangeText() const { return rangeText_; }

private:
    TPluField field_;
    std::string valueText_;
    std::string rangeText_;
};

// --- The flags text ---------------------------------------------------------
// Nine characters '0'/'1', position n (1..9) being flag n. A shorter text is
// read as if padded with '0' on the right.

inline constexpr int kPluDeletedFlagPosition = 8;

// Flag n (1..9) is set when the text has at least n characters and the n-th
// is '1'.
bool PluFlagSet(std::string_view flags, int position);
// Nine characters from nine flags, flags[0] being flag 1.
std::string PluFlagsText(const std::array<bool, kPluFlagsWidth>& flags);
std::array<bool, kPluFlagsWidth> PluFlagsFromText(std::string_view flags);
// Marked deleted: flag 8 set.
inline bool PluFlagsDeleted(std::string_view flags) { return PluFlagSet(flags, kPluDeletedFlagPosition); }
// Drawn on silver in the grid: nine characters or more and the eighth '1'.
// A row marked deleted by a shorter text is drawn normally.
bool PluFlagsShownDeleted(std::string_view flags);
// The text padded with '0' to nine characters and its eighth set to '1'.
std::string PluFlagsMarkedDeleted(std::string_view flags);

// --- One row --------------------------------------------------------------------

// A row's values. The members can be read directly; assign through the
// setters, which apply the table's rules: a number outside its field's range
// throws EPluFieldError and leaves the row as it was, a text longer than its
// field is cut to the field's width. The setters throw std::logic_error when
// the field has another type (a programming error, not a user's).
struct TPluRow {
    int16_t NUMB = 0;
    std::string NAME;
    std::string UNIT;
    int16_t TAX_GROUP = 0;
    int32_t PAY_TYPE = 0;
    int16_t PLU_GROUP = 0;
    std::string BARCODE;
    double PRICE_SELL = 0;
    int16_t PLU_SUBGROUP = 0;
    std::string ALTE_TAXE;
    std::string TAX_VALUE;
    std::string COMMENT;
    std::string FLAGS;

    // Integer fields and PRICE_SELL.
    void SetInt(TPluField field, int64_t value);
    // PRICE_SELL only. NaN and infinities are refused.
    void SetFloat(TPluField field, double value);
    // Text fields.
    void SetText(TPluField field, std::string_view text);

    // Numbers of any numeric field (PRICE_SELL as a double, the others exact).
    double Number(TPluField field) const;
    // Integer fields only.
    int64_t Int(TPluField field) const;
    // Text fields only.
    const std::string& Text(TPluField field) const;
    // What the grid shows: integers in decimal, PRICE_SELL as "0.000"
    // (always with '.'; a view may put the locale's separator in its place),
    // texts as they are.
    std::string DisplayText(TPluField field) const;

    bool Deleted() const { return PluFlagsDeleted(FLAGS); }

    bool operator==(const TPluRow&) const = default;
};
