#pragma once
// The PLU fields as the user reads them: their labels come from the message
// catalogue, so they follow the chosen language, which is why they live
// with the catalogue and not with the fields.

#include "core/plu/PluFields.h"

#include <string>

// The field's display label in the chosen language ("Number", "PLU Name",
// "UNIT", "Tax Group", ...). The grid's column titles differ for
// PLU_SUBGROUP ("Department") and are the view's.
std::string PluFieldDisplayLabel(TPluField field);

// The same label as the program shows it without a language file: files
// written under one language stay readable under another.
std::string PluFieldBuiltInLabel(TPluField field);
