// The CSV reader on arbitrary bytes: a sheet or a refusal with a text, never
// a crash. The bytes go to the parser as they are, without a file, so the
// encoding check, the separator search and the state machine all see them.

#include "core/workbook/Csv.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const TWorkbookSheet sheet =
            workbook_csv::CsvSheetFromBytes(std::string(reinterpret_cast<const char*>(data), size), 13);
        for (int row = 1; row <= sheet.LastRow() && row <= 50; ++row)
            for (int column = 1; column <= 13; ++column)
                (void)sheet.CellText(row, column).size();
    } catch (const EWorkbook&) {
    }
    return 0;
}
