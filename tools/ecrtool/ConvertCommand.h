#pragma once
// The PLU list files of ecrtool convert, for the other commands that read or
// write a PLU list (load, send): the same formats, chosen by
// extension (.plu, .jsonl, workbooks, "-" for JSON lines on the context's
// input or output), the same messages, each naming the command that runs
// ("ecrtool send: 'a.jsonl', line 3: ...").

#include "EcrTool.h"

#include "core/plu/PluTable.h"

#include <string>

bool PluListPathKnown(const std::string& path);
// Fills table and barcodes from the file; false with the reason told.
bool ReadPluListFile(TToolContext& context, const std::string& path, PluTable& table, TUsedBarcodes& barcodes);
// Writes every row in the current order; 0, or 1 with the reason told.
int WritePluListFile(TToolContext& context, const std::string& path, PluTable& table);
