// The PLU fields' rules on one row, and the flags text.

#include "core/plu/PluFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using F = TPluField;

// The thirteen fields keep table order, so index i names names[i] both ways; name lookup is
// case-sensitive and index 13, one past the last, throws std::out_of_range.
TEST(PluFields, ThirteenInTableOrderFoundByIndexAndName)
{
    const char* names[] = {"NUMB", "NAME", "UNIT", "TAX_GROUP", "PAY_TYPE", "PLU_GROUP", "BARCODE",
                           "PRICE_SELL", "PLU_SUBGROUP", "ALTE_TAXE", "TAX_VALUE", "COMMENT", "FLAGS"};
    for (int i = 0; i < kPluFieldCount; ++i) {
        EXPECT_STREQ(PluFieldInfo(i).Name, names[i]);
        EXPECT_EQ(PluFieldIndex(*PluFieldByName(names[i])), i);
    }
    EXPECT_FALSE(PluFieldByName("numb"));
    EXPECT_THROW(PluFieldInfo(13), std::out_of_range);
    // BARCODE keeps up to 500 characters but is drawn only 20 wide; FLAGS holds its nine flag
    // characters.
    EXPECT_EQ(PluFieldInfo(F::BARCODE).Width, 500);
    EXPECT_EQ(PluFieldInfo(F::BARCODE).DisplayWidth, 20);
    EXPECT_EQ(PluFieldInfo(F::FLAGS).Width, 9);
}

TEST(PluRow, RefusedNumbersNameFieldValueAndRangeAndKeepTheOldValue)
{
    struct Case {
        F field;
        double value; // set through SetFloat for the price, SetInt otherwise
        const char* message;
    } refused[] = {
        {F::NUMB, 0, "Field NUMB: 0 is outside the allowed range 1 to 29999."},
        {F::NUMB, 30000, "Field NUMB: 30000 is outside the allowed range 1 to 29999."},
        {F::PRICE_SELL, -0.01, "Field PRICE_SELL: -0.01 is outside the allowed range 0 to 9999999.999."},
        {F::PRICE_SELL, 10000000, "Field PRICE_SELL: 10000000 is outside the allowed range 0 to 9999999.999."},
        {F::TAX_GROUP, 32768, "Field TAX_GROUP: 32768 is outside the allowed range -32768 to 32767."},
        {F::PLU_SUBGROUP, -32769, "Field PLU_SUBGROUP: -32769 is outside the allowed range -32768 to 32767."},
        {F::PAY_TYPE, 2147483648.0, "Field PAY_TYPE: 2147483648 is outside the allowed range -2147483648 to 2147483647."},
    };
    // Each refused value must throw EPluFieldError naming the field and its range, and leave the
    // row equal to its copy taken before, earlier NUMB and price included.
    for (const auto& c : refused) {
        TPluRow row;
        row.SetInt(F::NUMB, 5);
        row.SetFloat(F::PRICE_SELL, 2.5);
        const TPluRow before = row;
        try {
            if (c.field == F::PRICE_SELL)
                row.SetFloat(c.field, c.value);
            else
                row.SetInt(c.field, static_cast<int64_t>(c.value));
            ADD_FAILURE() << c.message << " was accepted";
        } catch (const EPluFieldError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.Field(), c.field);
        }
        EXPECT_EQ(row, before);
    }
    TPluRow row;
    // NaN and infinity are refused like any out-of-range price.
    EXPECT_THROW(row.SetFloat(F::PRICE_SELL, std::nan("")), EPluFieldError);
    EXPECT_THROW(row.SetFloat(F::PRICE_SELL, std::numeric_limits<double>::infinity()), EPluFieldError);
    row.SetInt(F::NUMB, 29999);
    row.SetFloat(F::PRICE_SELL, 9999999.999);
    // SetInt is accepted on the price, while SetText on NUMB and SetFloat on TAX_GROUP throw
    // std::logic_error instead of a field error.
    row.SetInt(F::PRICE_SELL, 0);
    row.SetInt(F::TAX_GROUP, -32768);
    EXPECT_EQ(row.NUMB, 29999);
    EXPECT_EQ(row.TAX_GROUP, -32768);
    EXPECT_THROW(row.SetText(F::NUMB, "1"), std::logic_error);
    EXPECT_THROW(row.SetFloat(F::TAX_GROUP, 1), std::logic_error);
}

TEST(PluRow, TextsAreCutToTheirWidthAndShownAsTheGridShowsThem)
{
    TPluRow row;
    // Text longer than its width is cut at the end: 21 characters of NAME to 20, 501 of BARCODE to
    // 500, ten flags to nine.
    row.SetText(F::NAME, std::string(21, 'n'));
    row.SetText(F::BARCODE, std::string(501, '1'));
    row.SetText(F::FLAGS, "0000000101");
    row.SetText(F::TAX_VALUE, "");
    EXPECT_EQ(row.NAME, std::string(20, 'n'));
    EXPECT_EQ(row.BARCODE.size(), 500u);
    EXPECT_EQ(row.FLAGS, "000000010");

    row.SetFloat(F::PRICE_SELL, 1.5);
    row.SetInt(F::PAY_TYPE, -3);
    // The price is shown with three decimals, 1.5 as "1.500"; integers are shown as plain numbers,
    // sign included.
    EXPECT_EQ(row.DisplayText(F::PRICE_SELL), "1.500");
    EXPECT_EQ(row.DisplayText(F::PAY_TYPE), "-3");
    EXPECT_EQ(row.DisplayText(F::NAME), row.NAME);
}

TEST(PluFlags, ShortTextsReadAsPaddedWithZeros)
{
    // An empty flags text reads as nine false flags and is not deleted.
    EXPECT_EQ(PluFlagsFromText(""), (std::array<bool, 9>{}));
    EXPECT_FALSE(PluFlagsDeleted(""));
    const auto five = PluFlagsFromText("10000");
    EXPECT_TRUE(five[0]);
    EXPECT_EQ(std::count(five.begin(), five.end(), true), 1);
    EXPECT_EQ(PluFlagsText({true, false, false, false, false, false, false, true, false}), "100000010");

    // Deleted by flag 8; drawn silver only with nine characters or more.
    EXPECT_TRUE(PluFlagsDeleted("00000001"));
    EXPECT_FALSE(PluFlagsShownDeleted("00000001"));
    EXPECT_TRUE(PluFlagsShownDeleted("000000010"));
    // Marking pads the text to nine with zeros and sets only the eighth character, so "1" becomes
    // "100000010" and other flags stay as they were.
    EXPECT_EQ(PluFlagsMarkedDeleted(""), "000000010");
    EXPECT_EQ(PluFlagsMarkedDeleted("1"), "100000010");
    EXPECT_EQ(PluFlagsMarkedDeleted("111111101"), "111111111");
}
