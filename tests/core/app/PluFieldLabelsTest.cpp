// The PLU fields' labels follow the message catalogue, where the language
// file puts its texts.

#include "core/app/MsgINISupp.h"
#include "core/app/PluFieldLabels.h"

#include <gtest/gtest.h>

TEST(PluFieldLabels, EnglishByDefaultAndTheCatalogueTextsWhenTranslated)
{
    using F = TPluField;
    EXPECT_EQ(PluFieldDisplayLabel(F::NUMB), "Number");
    EXPECT_EQ(PluFieldDisplayLabel(F::NAME), "PLU Name");
    EXPECT_EQ(PluFieldDisplayLabel(F::UNIT), "UNIT");

    const std::string english = S_Number;
    S_Number = "Nr.";
    const std::string translated = PluFieldDisplayLabel(F::NUMB);
    S_Number = english;
    EXPECT_EQ(translated, "Nr.");
}
