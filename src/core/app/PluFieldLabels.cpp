#include "core/app/PluFieldLabels.h"

#include "core/app/MsgINISupp.h"

std::string PluFieldDisplayLabel(TPluField field)
{
    using F = TPluField;
    switch (field) {
    case F::NUMB: return S_Number;
    case F::NAME: return "PLU Name";
    case F::UNIT: return "UNIT";
    case F::TAX_GROUP: return S_TaxGroip;
    case F::PAY_TYPE: return S_PayType;
    case F::PLU_GROUP: return S_PluGroup;
    case F::BARCODE: return S_Barcode;
    case F::PRICE_SELL: return S_SellPrice;
    case F::PLU_SUBGROUP: return S_PluSubGroup;
    case F::ALTE_TAXE: return "Alte Taxe";
    case F::TAX_VALUE: return "Tax Value";
    case F::COMMENT: return S_Comment;
    case F::FLAGS: return S_Flags;
    }
    return {};
}
