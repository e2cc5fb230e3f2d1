/*
 * Gives each PLU field a label from one of two sources: a message catalogue string for the fields
 * a language file can change, or a fixed text for the rest. The display label reads the catalogue
 * string's current, possibly translated, text. The built-in label finds the catalogue entry that
 * owns that same string and returns its built-in text, so it does not change with the chosen
 * language.
 */
#include "core/app/PluFieldLabels.h"

#include "core/app/MsgINISupp.h"

namespace {

// The catalogue text behind a field's label; null for the labels that no
// language file changes.
const std::string* CatalogueLabel(TPluField field)
{
    using F = TPluField;
    switch (field) {
    case F::NUMB: return &S_Number;
    case F::TAX_GROUP: return &S_TaxGroip;
    case F::PAY_TYPE: return &S_PayType;
    case F::PLU_GROUP: return &S_PluGroup;
    case F::BARCODE: return &S_Barcode;
    case F::PRICE_SELL: return &S_SellPrice;
    case F::PLU_SUBGROUP: return &S_PluSubGroup;
    case F::COMMENT: return &S_Comment;
    case F::FLAGS: return &S_Flags;
    // Fields listed here get no catalogue text and fall back to FixedLabel.
    default: return nullptr;
    }
}

std::string FixedLabel(TPluField field)
{
    using F = TPluField;
    switch (field) {
    case F::NAME: return kColTitlePluName;
    case F::UNIT: return "UNIT";
    case F::ALTE_TAXE: return kColTitleAlteTaxe;
    case F::TAX_VALUE: return kColTitleTaxValue;
    // A field in neither switch gets an empty label.
    default: return {};
    }
}

} // namespace

std::string PluFieldDisplayLabel(TPluField field)
{
    if (const std::string* text = CatalogueLabel(field))
        return *text;
    return FixedLabel(field);
}

std::string PluFieldBuiltInLabel(TPluField field)
{
    if (const std::string* text = CatalogueLabel(field)) {
        // The entry is found by comparing its text pointer with the address CatalogueLabel
        // returned, not by comparing texts. If no entry matches, FixedLabel returns empty for
        // these fields.
        for (const TMsgEntry& entry : MessageCatalogue())
            if (entry.text == text)
                return entry.builtIn;
    }
    return FixedLabel(field);
}
