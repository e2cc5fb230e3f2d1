// ecrtool's record commands on the ECR façade (info, fisc, plu-read,
// plu-write, plu-delete-all, taxes-read, tax-write, cashiers-read,
// cashiers-write, adv-read, adv-write).
//
// Input files are checked completely before any connection is opened; a bad
// line is reported with its number ("line 3: field \"Price\" must be a
// number") and nothing is sent. A failure of the façade prints its LastError.

#include "ToolCommands.h"

#include "core/backup/DeviceJson.h"
#include "core/base/CodePage.h"
#include "core/base/FileUtil.h"
#include "core/device/EcrDeviceUnit.h"

#include <charconv>
#include <functional>
#include <istream>
#include <iterator>
#include <ostream>
#include <utility>

namespace {

// The façade's progress on the context's line, redrawn when the percent
// moves rather than at every record. None off a terminal.
TDevProgressProc FacadeProgress(TToolContext& context, const std::string& label)
{
    if (!context.Progress.Active())
        return nullptr;
    return [&context, label, shown = -1](int position, int total, bool&) mutable {
        const int percent = ProgressPercent(position, total);
        if (percent == shown)
            return;
        shown = percent;
        context.Progress.Show(ProgressText(label, position, total, true));
    };
}

// One run of the façade on the register the options name: work() returns
// false when the façade failed, whose LastError then ends the command.
int OnRegister(TToolContext& context, const std::function<bool(TEcrDevice&)>& work)
{
    TEcrDevice ecr;
    context.Aim(ecr);
    if (!work(ecr))
        return context.Fail(ecr.LastError);
    context.Progress.End();
    return kToolOk;
}

// A command without arguments that reads from the register: once read()
// succeeded and the progress line is cleared, print() gives what to print.
int Query(TToolContext& context, const TToolArgs& args, const std::function<bool(TEcrDevice&)>& read,
          const std::function<std::string()>& print)
{
    if (!args.empty())
        return context.Usage("takes no arguments");
    if (const int status = OnRegister(context, read))
        return status;
    context.Out << print();
    return kToolOk;
}

// Each record as a JSON line.
template <class Record>
std::string JsonLines(const std::vector<Record>& list, std::string (*toJson)(const Record&))
{
    std::string text;
    for (const Record& record : list)
        text += toJson(record) + "\n";
    return text;
}

// The input text of [FILE|-]; false, with status set, when it cannot be read.
bool Input(TToolContext& context, const TToolArgs& args, std::string& text, int& status)
{
    if (args.size() > 1) {
        status = context.Usage("takes at most one input file");
        return false;
    }
    if (args.empty() || args[0] == "-") {
        text.assign(std::istreambuf_iterator<char>(context.In), std::istreambuf_iterator<char>());
        if (context.In.bad()) {
            status = context.Refuse("cannot read standard input");
            return false;
        }
    } else if (!ReadWholeFile(args[0], text)) {
        status = context.Refuse("cannot read '" + args[0] + "'");
        return false;
    }
    // Editors on other systems like to start UTF-8 files with a byte order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    return true;
}

// Numbered non-blank lines of a JSON-lines text.
std::vector<std::pair<int, std::string>> InputLines(const std::string& text)
{
    std::vector<std::pair<int, std::string>> lines;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            lines.emplace_back(number, std::move(line));
        start = end + 1;
    }
    return lines;
}

// A command that writes the records of its JSON-lines input: every line is
// read before write() connects, and the first one refused ends the command
// with its number.
template <class Record>
int WriteRecords(TToolContext& context, const TToolArgs& args,
                 bool (*fromJson)(const std::string& line, Record& record, std::string& error),
                 const std::function<bool(TEcrDevice&, const std::vector<Record>&)>& write)
{
    std::string text;
    int status = kToolOk;
    if (!Input(context, args, text, status))
        return status;
    std::vector<Record> records;
    for (const auto& [number, line] : InputLines(text)) {
        Record record;
        std::string error;
        if (!fromJson(line, record, error))
            return context.Refuse("line " + std::to_string(number) + ": " + error);
        records.push_back(record);
    }
    return OnRegister(context, [&](TEcrDevice& ecr) { return write(ecr, records); });
}

} // namespace

int RunInfo(TToolContext& context, const TToolArgs& args)
{
    TECR_DeviceInfo info;
    return Query(context, args, [&](TEcrDevice& ecr) { return ecr.GetDevInfo(info); },
                 [&] { return DeviceInfoToJson(info) + "\n"; });
}

int RunFisc(TToolContext& context, const TToolArgs& args)
{
    bool fiscal = false;
    std::string tin, name;
    return Query(context, args, [&](TEcrDevice& ecr) { return ecr.GetFiscInfo(fiscal, tin, name); },
                 [&] { return FiscInfoToJson(fiscal, tin, name) + "\n"; });
}

int RunPluRead(TToolContext& context, const TToolArgs& args)
{
    TECR_PLU_List list;
    return Query(context, args,
                 [&](TEcrDevice& ecr) { return ecr.ReadAllPlues(list, FacadeProgress(context, "Reading PLUs")); },
                 [&] { return JsonLines(list, PluToJson); });
}

int RunPluWrite(TToolContext& context, const TToolArgs& args)
{
    return WriteRecords<TECR_PLU>(context, args, PluFromJson, [&](TEcrDevice& ecr, const TECR_PLU_List& list) {
        const TDevProgressProc progress = FacadeProgress(context, "Writing PLUs");
        bool abort = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (progress)
                progress(static_cast<int>(i), static_cast<int>(list.size()), abort);
            if (!ecr.WriteSinglePlu(list[i]))
                return false;
        }
        return true;
    });
}

int RunPluDeleteAll(TToolContext& context, const TToolArgs& args)
{
    if (!args.empty())
        return context.Usage("takes no arguments");
    return OnRegister(context,
                      [&](TEcrDevice& ecr) { return ecr.DeleteAllPlues(FacadeProgress(context, "Reading PLUs")); });
}

int RunTaxesRead(TToolContext& context, const TToolArgs& args)
{
    TECR_ALTETAXE_List list;
    return Query(context, args,
                 [&](TEcrDevice& ecr) { return ecr.ReadAllAlteTaxes(list, FacadeProgress(context, "Reading taxes")); },
                 [&] { return JsonLines(list, AlteTaxeToJson); });
}

int RunTaxWrite(TToolContext& context, const TToolArgs& args)
{
    if (args.size() != 2)
        return context.Usage("needs NUMBER and NAME");
    const std::string& n = args[0];
    int32_t number = 0;
    const auto res = std::from_chars(n.data(), n.data() + n.size(), number);
    if (n.empty() || res.ec != std::errc() || res.ptr != n.data() + n.size())
        return context.Usage("NUMBER must be a whole number from -2147483648 to 2147483647, not '" + n + "'");
    const auto name = Utf8ToCodePage(args[1]);
    if (!name || name->find('\0') != std::string::npos)
        return context.Usage("NAME has characters that Windows-1251 cannot hold");
    return OnRegister(context, [&](TEcrDevice& ecr) { return ecr.WriteSingleAlteTaxe({number, *name, ""}); });
}

int RunCashiersRead(TToolContext& context, const TToolArgs& args)
{
    TECR_Cashiers list;
    return Query(context, args, [&](TEcrDevice& ecr) { return ecr.GetCashiers(list); },
                 [&] { return JsonLines(list, CashierToJson); });
}

int RunCashiersWrite(TToolContext& context, const TToolArgs& args)
{
    std::size_t count = 0;
    const int status =
        WriteRecords<TECR_Cashier>(context, args, CashierFromJson, [&](TEcrDevice& ecr, const TECR_Cashiers& list) {
            count = list.size();
            return ecr.WriteCashiers(list);
        });
    // The register takes no more than these; say so rather than drop the rest unseen.
    if (status == kToolOk && count > static_cast<std::size_t>(kMaxCashiersWritten))
        context.Say("only the first " + std::to_string(kMaxCashiersWritten) + " cashiers were written; " +
                    std::to_string(count - kMaxCashiersWritten) + " more ignored");
    return status;
}

int RunAdvRead(TToolContext& context, const TToolArgs& args)
{
    TECR_AdvLines lines;
    bool fiscal = false;
    return Query(context, args, [&](TEcrDevice& ecr) { return ecr.ReadAdvLines(lines, fiscal); },
                 [&] { return AdvLinesToJson(lines) + "\n"; });
}

int RunAdvWrite(TToolContext& context, const TToolArgs& args)
{
    std::string text;
    int status = kToolOk;
    if (!Input(context, args, text, status))
        return status;
    TECR_AdvLines lines;
    std::string error;
    if (!AdvLinesFromJson(text, lines, error))
        return context.Refuse(error);
    return OnRegister(context, [&](TEcrDevice& ecr) { return ecr.WriteAdvLines(lines); });
}
