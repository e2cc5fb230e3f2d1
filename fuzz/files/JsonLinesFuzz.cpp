// The JSON-lines readers on arbitrary text: the PLU list as ecrtool convert,
// load and send read it, and the register records that plu-write,
// cashiers-write and adv-write read. Each accepts or names its refusal;
// what one accepts must write as lines that read back the same.

#include "core/backup/DeviceJson.h"
#include "FuzzCheck.h"
#include "core/plu/PluJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {


// Record lines as the record commands take them: split at LF, a CR before
// it dropped, blank lines left out.
template <class Visit>
void ForEachLine(const std::string& text, Visit visit)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            visit(line);
    }
}

void PluList(const std::string& text)
{
    // Made once: a table's number index is large, and making it anew for
    // every input would cost more than reading the input.
    static PluTable table;
    static PluTable again;
    TUsedBarcodes barcodes;
    const TPluLoadResult result = LoadPluJsonLines(text, table, barcodes);
    CHECK(result.TableReplaced);
    CHECK(result.Ok ? result.Record == -1 : !result.Reason.empty() && result.Record >= 0);
    if (!result.Ok)
        return;
    const std::string written = PluTableToJsonLines(table);
    TUsedBarcodes againBarcodes;
    CHECK(LoadPluJsonLines(written, again, againBarcodes).Ok);
    CHECK(again.Count() == table.Count());
    for (int p = 0; p < table.Count(); ++p)
        CHECK(again.Row(p) == table.Row(p));
    CHECK(PluTableToJsonLines(again) == written);
}

template <class Record>
void RecordLine(const std::string& line,
                bool (*fromJson)(const std::string&, Record&, std::string&),
                std::string (*toJson)(const Record&))
{
    Record record;
    std::string error;
    if (!fromJson(line, record, error)) {
        CHECK(!error.empty());
        return;
    }
    const std::string written = toJson(record);
    Record again;
    CHECK(fromJson(written, again, error));
    CHECK(again == record && toJson(again) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PluList(text);
    ForEachLine(text, [](const std::string& line) {
        RecordLine<TECR_PLU>(line, PluFromJson, PluToJson);
        RecordLine<TECR_Cashier>(line, CashierFromJson, CashierToJson);
    });
    TECR_AdvLines lines;
    std::string error;
    if (AdvLinesFromJson(text, lines, error)) {
        TECR_AdvLines again;
        CHECK(AdvLinesFromJson(AdvLinesToJson(lines), again, error));
        CHECK(AdvLinesToJson(again) == AdvLinesToJson(lines));
    } else {
        CHECK(!error.empty());
    }
    return 0;
}
