// ecrtool convert: a PLU list from one file format into another, through
// the same load and save code as the PLU view's file commands.

#include "ConvertCommand.h"
#include "ToolCommands.h"

#include "core/base/CodePage.h"
#include "core/base/FileUtil.h"
#include "core/base/SafeSave.h"
#include "core/plu/PluFile.h"
#include "core/plu/PluJson.h"
#include "core/plu/PluReportLayout.h"
#include "core/workbook/PluWorkbook.h"
#include "gui/report/ReportPainter.h"

#include <istream>
#include <iterator>
#include <optional>

namespace {

// The title the program's PLU view gives its report.
constexpr const char* kPluReportTitle = "PLU Items";

enum class TFormat {
    PluFile,   // .plu: 176-byte records, texts in Windows-1251
    JsonLines, // .jsonl: one JSON object a line, texts in UTF-8
    Stdio,     // "-": JSON lines on standard input or output
    Workbook,  // .xlsx, .xls (read and write) and .ods (read): the export's sheet layout
    Csv,       // .csv: the same layout as text, read and written through the workbook layer
    Pdf,       // .pdf: written only, the program's printed report fitted to the page width
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::optional<TFormat> FormatOf(const std::string& path)
{
    if (path == "-")
        return TFormat::Stdio;
    if (EndsWith(path, ".plu"))
        return TFormat::PluFile;
    if (EndsWith(path, ".jsonl"))
        return TFormat::JsonLines;
    if (EndsWith(path, ".xlsx") || EndsWith(path, ".xls") || EndsWith(path, ".ods"))
        return TFormat::Workbook;
    if (EndsWith(path, ".csv"))
        return TFormat::Csv;
    if (EndsWith(path, ".pdf"))
        return TFormat::Pdf;
    return std::nullopt;
}

// Reads the list; on failure tells why and returns false.
bool ReadList(TToolContext& context, const std::string& path, TFormat format, PluTable& table,
              TUsedBarcodes& barcodes)
{
    if (format == TFormat::Workbook || format == TFormat::Csv) {
        try {
            const TPluImportResult imported = ImportPluWorkbook(path, table, barcodes, {});
            if (imported.ErrorText.empty())
                return true;
            std::string text = imported.ErrorText;
            for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
                text.replace(at, 2, "\n");
            context.Say("'" + path + "': " + CodePageToUtf8(text));
        } catch (const EWorkbook& e) {
            context.Say("cannot read '" + path + "': " + e.what());
        }
        return false;
    }
    TPluLoadResult result;
    const char* unit = "line";
    if (format == TFormat::PluFile) {
        result = LoadPluFile(path, table, barcodes);
        unit = "record";
    } else {
        std::string text;
        if (format == TFormat::Stdio) {
            text.assign(std::istreambuf_iterator<char>(context.In), std::istreambuf_iterator<char>());
            if (context.In.bad()) {
                context.Say("cannot read standard input");
                return false;
            }
        } else if (!ReadWholeFile(path, text)) {
            context.Say("cannot read '" + path + "'");
            return false;
        }
        result = LoadPluJsonLines(text, table, barcodes);
    }
    if (result.Ok)
        return true;
    const std::string source = format == TFormat::Stdio ? "standard input" : "'" + path + "'";
    if (result.Record < 0)
        context.Say("cannot read " + source + ": " + result.Reason);
    else
        context.Say(source + ", " + unit + " " + std::to_string(result.Record + 1) + ": " + result.Reason);
    return false;
}

// A .plu record has less room than the table for some texts; say which rows
// lose characters rather than cutting them unnoticed.
void TellCuts(TToolContext& context, const PluTable& table)
{
    int rows = 0;
    std::string first;
    for (int p = 0; p < table.Count(); ++p) {
        const auto cut = PluRecordCuts(table.Row(p));
        if (cut.empty())
            continue;
        if (rows++ == 0) {
            first = "row " + std::to_string(p + 1) + " (";
            for (std::size_t i = 0; i < cut.size(); ++i)
                first += std::string(i ? ", " : "") + PluFieldInfo(cut[i]).Name;
            first += ")";
        }
    }
    if (rows > 0)
        context.Say("note: " + std::to_string(rows) +
                    " row(s) have texts longer than a .plu record holds and were cut, the first " + first);
}

// The report the program prints, every design column with the grid's
// titles, fitted to the page width as the preview does it when asked.
int WriteReport(TToolContext& context, const std::string& path, const PluTable& table)
{
    std::vector<TPluReportColumn> columns;
    for (const TPluSheetColumn& column : PluDesignSheetColumns())
        columns.push_back({column.Field, column.Title});
    const TReportTable report = PluReportTable(table, columns, kPluReportTitle);
    std::string error;
    if (WriteReportPdf(path, report, true, std::nullopt, error) == 0)
        return context.Refuse("cannot write '" + path + "': " + error);
    return kToolOk;
}

int WriteList(TToolContext& context, const std::string& path, TFormat format, PluTable& table)
{
    if (format == TFormat::Pdf)
        return WriteReport(context, path, table);
    if (format == TFormat::PluFile) {
        std::string error;
        if (!SavePluFile(path, table, error))
            return context.Refuse("cannot write '" + path + "': " + error);
        TellCuts(context, table);
        return kToolOk;
    }
    if (format == TFormat::Workbook || format == TFormat::Csv) {
        if (EndsWith(path, ".ods"))
            return context.Refuse("cannot write '" + path + "': workbooks are written as .xlsx or .xls");
        try {
            ExportPluWorkbook(path, table, PluDesignSheetColumns(), {}, {});
        } catch (const EWorkbook& e) {
            return context.Refuse("cannot write '" + path + "': " + e.what());
        }
        return kToolOk;
    }
    const std::string text = PluTableToJsonLines(table);
    if (format == TFormat::JsonLines) {
        if (std::string error; !SaveFileContent(path, text, error))
            return context.Refuse("cannot write '" + path + "': " + error);
        return kToolOk;
    }
    if (!context.WriteOut(text))
        return context.Refuse("cannot write to standard output");
    return kToolOk;
}

} // namespace

int RunConvert(TToolContext& context, const TToolArgs& args)
{
    if (args.size() != 2)
        return context.Usage("takes an input and an output file");
    const auto in = FormatOf(args[0]);
    const auto out = FormatOf(args[1]);
    for (const auto& [format, path] : {std::pair{in, args[0]}, std::pair{out, args[1]}})
        if (!format)
            return context.Usage("'" + path + "' is neither .plu, .jsonl, .xlsx, .xls, .ods, .csv nor -");
    if (*in == TFormat::Pdf)
        return context.Usage("'" + args[0] + "' is a printed report: .pdf is written, not read");

    PluTable table;
    TUsedBarcodes barcodes;
    if (!ReadList(context, args[0], *in, table, barcodes))
        return kToolFailed;
    return WriteList(context, args[1], *out, table);
}

// load and send keep to the lists they have always taken.
bool PluListPathKnown(const std::string& path)
{
    const auto format = FormatOf(path);
    return format && *format != TFormat::Pdf;
}

bool ReadPluListFile(TToolContext& context, const std::string& path, PluTable& table, TUsedBarcodes& barcodes)
{
    return ReadList(context, path, *FormatOf(path), table, barcodes);
}

int WritePluListFile(TToolContext& context, const std::string& path, PluTable& table)
{
    return WriteList(context, path, *FormatOf(path), table);
}
