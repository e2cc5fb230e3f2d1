// The .plu reader on arbitrary bytes. A file is refused whole (the table
// untouched) or read record by record up to the first refused one; what it
// reads must write as records that read back to the same rows.

#include "core/plu/PluFile.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {


TPluRow Sentinel()
{
    TPluRow row;
    row.SetInt(TPluField::NUMB, 4242);
    row.SetText(TPluField::NAME, "kept");
    row.SetText(TPluField::BARCODE, "4242");
    return row;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int records = static_cast<int>(size / kPluRecordSize);

    // Made once: a table's number index is large, and making it anew for
    // every input would cost more than reading the input.
    // The table holds what the input before left in it (a row of our own at
    // first).
    static PluTable table;
    static PluTable again;
    if (table.Empty())
        table.AppendRow(Sentinel());
    TUsedBarcodes barcodes;
    const int countBefore = table.Count();
    const TPluRow firstBefore = table.Row(0);
    const uint64_t revisionBefore = table.Revision();
    const TPluLoadResult result = LoadPluBytes(bytes, table, barcodes);

    if (!result.TableReplaced) {
        // Refused whole: the user's list is as it was.
        CHECK(!result.Ok && !result.Reason.empty());
        CHECK(result.Record >= 0 && result.Record < records);
        CHECK(table.Revision() == revisionBefore && table.Count() == countBefore && table.Row(0) == firstBefore);
        return 0;
    }
    if (result.Ok) {
        CHECK(result.Record == -1 && table.Count() == records);
    } else {
        CHECK(!result.Reason.empty() && result.Record >= 0 && result.Record < records);
        // Rows before the refused record are kept; a row whose barcode was
        // refused has been appended itself.
        CHECK(table.Count() == result.Record || table.Count() == result.Record + 1);
    }

    // What was read writes out and reads back as the same rows.
    const std::string written = EncodePluFile(table);
    CHECK(written.size() == kPluRecordSize * static_cast<size_t>(table.Count()));
    TUsedBarcodes againBarcodes;
    const TPluLoadResult back = LoadPluBytes(written, again, againBarcodes);
    if (result.Ok || table.Count() == result.Record) {
        CHECK(back.Ok);
        CHECK(again.Count() == table.Count());
        for (int p = 0; p < table.Count(); ++p)
            CHECK(again.Row(p) == table.Row(p));
        CHECK(EncodePluFile(again) == written);
    }
    return 0;
}
