/*
 * Picks a reader by the file's first bytes, not its name: the OLE2 signature goes to the .xls
 * reader in a child process, and a zip signature goes to the ODS reader when content.xml and
 * mimetype exist, else to the xlsx reader. Only files with neither signature fall back to CSV by
 * extension; otherwise kWorkbookNotFound.
 */
#include "core/workbook/Workbook.h"

#include "core/workbook/Csv.h"
#include "core/workbook/SheetReaders.h"
#include "core/workbook/ZipXml.h"

#include <cerrno>
#include <cstring>
#include <fstream>

TWorkbookSheet ReadWorkbookSheet(const std::string& path, int maxColumns)
{
    using namespace workbook_read;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EWorkbook("Cannot open \"" + path + "\": " + std::strerror(errno));
    char magic[8] = {};
    in.read(magic, sizeof magic);
    const std::streamsize got = in.gcount();
    in.close();
    static const unsigned char kOle2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The check on got keeps a file shorter than eight bytes from matching on the zero-filled rest
    // of magic.
    if (got == 8 && std::memcmp(magic, kOle2, 8) == 0)
        return ReadXlsInChildProcess(path, maxColumns);
    if (got >= 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0) {
        TZip zip(path);
        if (!zip.IsOpen())
            throw EWorkbook(kWorkbookNotFound);
        if (zip.Has("content.xml") && zip.Has("mimetype"))
            return ReadOdsSheet(zip, maxColumns);
        return ReadXlsxSheet(zip, maxColumns);
    }
    if (workbook_csv::IsCsvPath(path))
        return workbook_csv::ReadCsvSheet(path, maxColumns);
    throw EWorkbook(kWorkbookNotFound);
}
