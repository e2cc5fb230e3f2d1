// The barcodes of a BARCODE text and the list of barcodes in use.

#include "core/plu/PluBarcodes.h"

#include <gtest/gtest.h>

TEST(PluBarcodeList, SplitsAtEveryCommaKeepingSegments)
{
    EXPECT_EQ(PluBarcodes("501"), (std::vector<std::string>{"501"}));
    EXPECT_EQ(PluBarcodes("501,,502,"), (std::vector<std::string>{"501", "", "502", ""}));
    EXPECT_EQ(PluBarcodes(" 501 , 502"), (std::vector<std::string>{" 501 ", " 502"}));
    EXPECT_TRUE(PluBarcodes("").empty());
    EXPECT_TRUE(PluBarcodes("  \t").empty());
}

TEST(PluBarcodeList, CountsOccurrencesUntilDuplicatesAreRefused)
{
    TUsedBarcodes used;
    used.AddBarcodesOf("501");
    used.AddBarcodesOf("501,abc");
    used.AddBarcodesOf("   ");
    EXPECT_EQ(used.Count(), 3);
    EXPECT_EQ(used.Occurrences("501"), 2);
    EXPECT_TRUE(used.Contains("ABC"));

    // Opening one of the rows for editing and confirming it unchanged, or
    // cancelling: the barcode is there twice again.
    used.RemoveBarcodesOf("501");
    EXPECT_EQ(used.Occurrences("501"), 1);
    used.AddBarcodesOf("501");
    EXPECT_EQ(used.Occurrences("501"), 2);
    EXPECT_FALSE(used.Remove("999"));

    used.Clear();
    used.RefuseDuplicates();
    used.AddBarcodesOf("x1,,y");
    try {
        used.AddBarcodesOf("z,X1,w");
        ADD_FAILURE() << "duplicate accepted";
    } catch (const EDuplicateBarcode& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    EXPECT_TRUE(used.Contains("z"));  // added before the duplicate
    EXPECT_FALSE(used.Contains("w")); // not after it
    EXPECT_THROW(used.Add(""), EDuplicateBarcode);
    EXPECT_EQ(used.Count(), 4);
    used.Clear();
    EXPECT_TRUE(used.RefusesDuplicates()); // for good
}
