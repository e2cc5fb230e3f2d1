/*
 * Reads the first worksheet of a 97/2003 file with FreeXL into a TWorkbookSheet of text, limited
 * to maxColumns columns. Numbers become their general text, and dates and times become serial
 * numbers when they can be converted. Cells that fail to read or yield no text are left out.
 * Failures to open the file, select the sheet or get its dimensions become EWorkbook.
 */
#include "core/workbook/SheetReaders.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <freexl.h>

namespace workbook_read {

TWorkbookSheet ReadXlsSheet(const std::string& path, int maxColumns)
{
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        throw EWorkbook(kWorkbookNotFound);
    }
    // From here on, the guard closes the handle on every return and every throw.
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, freexl_close);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw EWorkbook(kActiveSheetNotFound);
    // The file format keeps no active sheet that the reader exposes: the first.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        throw EWorkbook(kActiveSheetNotFound);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw EWorkbook(kActiveSheetNotFound);
    TWorkbookSheet sheet;
    // FreeXL's rows and columns are 0-based while the sheet's are 1-based, hence the +1 when a
    // cell is stored.
    const unsigned short lastColumn = static_cast<unsigned short>(std::min<int>(columns, maxColumns));
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < lastColumn; ++c) {
            FreeXL_CellValue cell {};
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                continue;
            std::string text;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = std::to_string(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = GeneralNumberText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                text = cell.value.text_value ? cell.value.text_value : "";
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                double serial = 0;
                std::string iso = cell.value.text_value ? cell.value.text_value : "";
                std::replace(iso.begin(), iso.end(), ' ', 'T');
                // The text has a space between date and time, which is replaced by 'T' before
                // DateSerial. If DateSerial fails, the text itself is stored.
                text = DateSerial(iso, serial) ? GeneralNumberText(serial) : iso;
                break;
            }
            case FREEXL_CELL_TIME: {
                int hh = 0, mm = 0;
                double ss = 0;
                if (cell.value.text_value && std::sscanf(cell.value.text_value, "%d:%d:%lf", &hh, &mm, &ss) == 3)
                    text = GeneralNumberText((hh * 3600 + mm * 60 + ss) / 86400.0);
                break;
            }
            default:
                break;
            }
            if (!text.empty())
                sheet.SetCell(static_cast<int>(r) + 1, c + 1, std::move(text));
        }
    }
    return sheet;
}

} // namespace workbook_read
