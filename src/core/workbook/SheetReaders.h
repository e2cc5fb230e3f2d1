#pragma once
// The readers behind ReadWorkbookSheet, one per format, and the cell texts
// they share. Each reader keeps columns 1..maxColumns and throws EWorkbook
// with the texts ReadWorkbookSheet promises. Used inside this layer only.

#include "core/workbook/Workbook.h"

#include <string>

namespace workbook_read {

class TZip;

// .xlsx: the workbook view's active sheet, else the first.
TWorkbookSheet ReadXlsxSheet(TZip& zip, int maxColumns);
// .ods: the table the settings name active, else the first.
TWorkbookSheet ReadOdsSheet(TZip& zip, int maxColumns);
// .xls (97/2003) through FreeXL, the first sheet, in this process. FreeXL
// is not safe on damaged files: call it only in the reading process that
// ReadXlsInChildProcess starts.
TWorkbookSheet ReadXlsSheet(const std::string& path, int maxColumns);
// .xls read by ReadXlsSheet in a process of its own. A reader that crashes
// or dies gives kWorkbookNotFound.
TWorkbookSheet ReadXlsInChildProcess(const std::string& path, int maxColumns);

// A stored number as the General format shows it: plain decimals only lose
// trailing zeros, anything else goes through GeneralNumberText; a text that
// is no number is kept.
std::string NumberCellText(const char* raw);
// An ISO date ("2024-01-02", with "T12:00:00" or not) as the spreadsheet's
// serial number: days since 1899-12-30 plus the time of day as a fraction.
// False for a text that is no date.
bool DateSerial(const std::string& iso, double& serial);

} // namespace workbook_read
