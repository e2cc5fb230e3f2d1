#pragma once
// CSV files as one more format of this layer: the reader behind
// ReadWorkbookSheet and the text WriteWorkbook puts into a ".csv" file.
// Used inside this layer (and by its fuzz target) only; the rules are
// described at ReadWorkbookSheet and WriteWorkbook.

#include "core/workbook/Workbook.h"

#include <string>

namespace workbook_csv {

// Files larger than this are refused before they are read: a price list is
// a few megabytes, and the whole file is held in memory while it is parsed.
inline constexpr size_t kMaxCsvBytes = 64u * 1024 * 1024;

// True for a name ending ".csv" in any case.
bool IsCsvPath(const std::string& path);

// The cells of a CSV file's bytes, columns 1..maxColumns. Throws EWorkbook
// for an encoding it cannot tell, a quote left open or a sheet too large.
TWorkbookSheet CsvSheetFromBytes(const std::string& bytes, int maxColumns);

// Reads the file at path (at most kMaxCsvBytes) through CsvSheetFromBytes.
TWorkbookSheet ReadCsvSheet(const std::string& path, int maxColumns);

// The whole content of a CSV file holding sheet: byte-order mark, ";"
// between fields, CR LF after every row.
std::string CsvFileText(const TSheetData& sheet);

// A number as a spreadsheet shows it in a fixed-decimal format such as
// "0.000" (always with "."), or in General when the format is none of those.
std::string FormattedNumberText(double value, const std::string& format);

} // namespace workbook_csv
