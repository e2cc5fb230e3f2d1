// ecrtool load and send: the PLU view's "Load from ECR", "Save all to ECR"
// and "Send changes to ECR" from a shell, on the same core functions, with a
// PLU list file on the other side (the formats of convert).

#include "ConvertCommand.h"
#include "FleetCommands.h"
#include "ToolCommands.h"

#include "core/app/MsgINISupp.h"
#include "core/base/CodePage.h"
#include "core/backup/DeviceJson.h"
#include "core/plu/PluChanges.h"
#include "core/plu/PluJson.h"
#include "core/plu/PluTransfer.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A catalogue text on one line: its line breaks become blanks.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            line += ' ';
        } else {
            line += text[i];
        }
    }
    return line;
}

// The second argument of a command on a PLU list file: it must be one of
// the formats of convert.
int CheckListPath(TToolContext& context, const TToolArgs& files, const char* howMany)
{
    if (files.size() != 1)
        return context.Usage(howMany);
    if (!PluListPathKnown(files[0]))
        return context.Usage("'" + files[0] + "' is neither .plu nor .jsonl nor -");
    return kToolOk;
}

// The register's PLU items, with the progress line; false with the
// façade's LastError.
bool ReadRegisterPlues(TToolContext& context, TEcrDevice& ecr, TECR_PLU_List& records)
{
    context.Aim(ecr);
    const bool read = ecr.ReadAllPlues(records, [&](int position, int total, bool&) {
        context.Progress.Show(ProgressText("Reading PLUs", position, total, false));
    });
    if (read)
        context.Progress.End();
    return read;
}

// A row the check refuses is skipped; a row the register does not take is
// tried once more, then skipped. A register that cannot be reached ends the
// run: another connection would only wait out the same time-outs. Every
// decision is told on stderr.
class TSendDecisions : public TPluSaveDecisions {
public:
    TSendDecisions(TToolContext& context, int rows) : context_(context), rows_(rows) {}
    // Some rows of the table only: the progress line counts them, not the
    // table's positions.
    TSendDecisions(TToolContext& context, const PluTable& table, const std::vector<TPluRowId>& rows)
        : TSendDecisions(context, static_cast<int>(rows.size()))
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            ordinals_.emplace(table.Position(rows[i]), static_cast<int>(i) + 1);
    }

    // Only a run on several registers catches Ctrl+C; on one register it
    // ends the program as it always did, and this stays false.
    bool CancelRequested() override { return context_.Interrupted && context_.Interrupted(); }
    void Sending(int position) override
    {
        const auto ordinal = ordinals_.find(position);
        const int sending = ordinal == ordinals_.end() ? position + 1 : ordinal->second;
        context_.Progress.Show(ProgressText("Sending PLUs", sending, rows_, false));
    }
    TPluInvalidChoice Invalid(const TPluSendOutcome& outcome) override
    {
        context_.Say(CodePageToUtf8(OneLine(S_InvalidPLUData)) + std::to_string(outcome.Record.Number));
        return TPluInvalidChoice::Ignore;
    }
    TPluFailureChoice Failed(const TPluSendOutcome& outcome) override
    {
        if (outcome.Gone) {
            context_.Say("PLU " + std::to_string(outcome.Record.Number) + " not written, " + kUnreachable + ": " +
                         CodePageToUtf8(outcome.Error));
            return TPluFailureChoice::Abort;
        }
        const bool again = !retried_;
        context_.Say("PLU " + std::to_string(outcome.Record.Number) +
                     (again ? " not written, trying once more: " : " not written, skipped: ") +
                     CodePageToUtf8(outcome.Error));
        retried_ = again;
        return again ? TPluFailureChoice::Retry : TPluFailureChoice::Skip;
    }
    void Sent(const TPluSendOutcome&) override { retried_ = false; }

    static constexpr const char* kUnreachable = "the register cannot be reached";

private:
    TToolContext& context_;
    int rows_;
    std::unordered_map<int, int> ordinals_;
    bool retried_ = false;
};

} // namespace

int RunLoad(TToolContext& context, const TToolArgs& args)
{
    if (const int status = CheckListPath(context, args, "takes one output file"))
        return status;

    TEcrDevice ecr;
    TECR_PLU_List records;
    if (!ReadRegisterPlues(context, ecr, records))
        return context.Fail(ecr.LastError);

    PluTable table;
    TUsedBarcodes barcodes;
    std::string refused;
    try {
        AppendPluRecords(records, table, barcodes);
    } catch (const std::exception& e) {
        refused = CodePageToUtf8(e.what());
    }
    const int written = WritePluListFile(context, args[0], table);
    if (!refused.empty())
        return context.Refuse(refused);
    return written;
}

namespace {

// Takes an option out of the arguments; true when it was there.
bool TakeOption(TToolArgs& args, const char* option)
{
    const auto at = std::find(args.begin(), args.end(), option);
    if (at == args.end())
        return false;
    args.erase(at);
    return true;
}

// What one row sent came to, as a JSON line: the number, whether it reads
// back as sent, and when it reads back otherwise, the register's record.
std::string ChangeLine(const TPluChangeOutcome& outcome)
{
    std::string line = "{\"number\":" + std::to_string(outcome.Sent.Number) + ",\"verified\":" +
                       (outcome.Result == TPluChangeResult::Verified ? "true" : "false");
    if (outcome.Result == TPluChangeResult::Differs)
        line += ",\"register\":" + PluToJson(outcome.Held);
    return line + "}\n";
}

// send --changed: the rows of the list that differ from what the register
// holds, sent as the PLU view's "Send changes to ECR" sends them.
int SendChanged(TToolContext& context, const PluTable& table, bool dryRun)
{
    TEcrDevice ecr;
    TECR_PLU_List records;
    if (!ReadRegisterPlues(context, ecr, records))
        return context.Fail(ecr.LastError);
    TPluRegisterState state;
    state.Assign(records);
    TPluChangeCount count;
    const std::vector<TPluRowId> rows = ChangedPluRows(table, state, &count);
    const std::string changes = std::to_string(count.Changed) + " changed, " + std::to_string(count.New) + " new";

    if (dryRun) {
        std::string out;
        for (const TPluRowId id : rows)
            out += PluRowToJson(table.Row(table.Position(id))) + "\n";
        if (!context.WriteOut(out))
            return kToolFailed;
        context.Say(changes + ", nothing sent");
        return kToolOk;
    }

    TSendDecisions decisions(context, table, rows);
    TPluChangesReport report;
    if (!SendPluChanges(table, rows, ecr, kRegisterPluLimits, decisions, report))
        return context.Fail(ecr.LastError);
    context.Progress.End();
    std::string out;
    for (const TPluChangeOutcome& outcome : report.Rows) {
        if (outcome.Result == TPluChangeResult::Unverified)
            context.Say("PLU " + std::to_string(outcome.Sent.Number) +
                        " not read back: " + CodePageToUtf8(outcome.Error));
        if (outcome.Result == TPluChangeResult::Verified || outcome.Result == TPluChangeResult::Differs ||
            outcome.Result == TPluChangeResult::Unverified)
            out += ChangeLine(outcome);
    }
    if (!context.WriteOut(out))
        return kToolFailed;
    std::string summary =
        changes + ": " + std::to_string(report.Save.Written) + " written, " +
        std::to_string(report.Count(TPluChangeResult::Verified)) + " verified, " +
        std::to_string(report.Count(TPluChangeResult::Differs)) + " read back otherwise, " +
        std::to_string(report.Count(TPluChangeResult::Invalid)) + " invalid, " +
        std::to_string(report.Count(TPluChangeResult::Failed)) + " failed";
    if (report.Save.Gone)
        summary += ", " + std::to_string(report.Count(TPluChangeResult::NotSent)) + " not sent: " +
                   TSendDecisions::kUnreachable;
    if (report.AllVerified()) {
        context.Say(summary);
        return kToolOk;
    }
    return context.Refuse(summary);
}

// What became of each row of a run that did not write them all, one JSON
// line a row in the list's order, so that a script can send the rest again.
std::string RowResultLines(const PluTable& table, const std::vector<TPluRowId>& rows, const TPluSaveSummary& summary)
{
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int result = i < summary.Results.size() ? summary.Results[i] : psNotSent;
        out += "{\"number\":" + std::to_string(table.Row(table.Position(rows[i])).NUMB) + ",\"written\":";
        switch (result) {
        case psSent: out += "true"; break;
        case psInvalid: out += "false,\"reason\":\"invalid\""; break;
        case psFailed: out += "false,\"reason\":\"failed\""; break;
        default: out += "false,\"reason\":\"not sent\""; break;
        }
        out += "}\n";
    }
    return out;
}

} // namespace

namespace {
// send and send --fast of the whole list to the register of context.
int SendTable(TToolContext& context, PluTable& table, bool fast);
} // namespace

int RunSend(TToolContext& context, const TToolArgs& args)
{
    TToolArgs files = args;
    const bool fast = TakeOption(files, "--fast");
    const bool changed = TakeOption(files, "--changed");
    const bool dryRun = TakeOption(files, "--dry-run");
    if (changed && fast)
        return context.Usage("--changed and --fast do not go together");
    if (dryRun && !changed)
        return context.Usage("--dry-run goes with --changed");
    if (const int status = CheckListPath(context, files, "takes one input file"))
        return status;

    PluTable table;
    TUsedBarcodes barcodes;
    if (!context.Registers.empty()) {
        // The list is read and checked once, its faults told once; then every
        // register reads its own copy (a plain send makes rows current, so
        // the registers' threads must not share one table).
        std::string input;
        if (files[0] == "-")
            input.assign(std::istreambuf_iterator<char>(context.In), std::istreambuf_iterator<char>());
        std::istringstream in(input);
        TToolContext check(in, context.Out, context.Err);
        check.Command = context.Command;
        if (!ReadPluListFile(files[0] == "-" ? check : context, files[0], table, barcodes))
            return kToolFailed;
        if (changed && !dryRun)
            return SendChangesToEveryRegister(context, table);
        return RunOnRegisters(context, input, [&](TToolContext& one, int, TRegisterWork&) {
            PluTable own;
            TUsedBarcodes ownBarcodes;
            if (!ReadPluListFile(one, files[0], own, ownBarcodes))
                return kToolFailed;
            return changed ? SendChanged(one, own, true) : SendTable(one, own, fast);
        });
    }
    if (!ReadPluListFile(context, files[0], table, barcodes))
        return kToolFailed;

    if (changed)
        return SendChanged(context, table, dryRun);
    return SendTable(context, table, fast);
}

namespace {

int SendTable(TToolContext& context, PluTable& table, bool fast)
{
    TEcrDevice ecr;
    context.Aim(ecr);
    TSendDecisions decisions(context, table.Count());
    TPluSaveSummary summary;
    const std::vector<TPluRowId> rows = AllPluRows(table);
    if (!fast)
        summary = SavePluRows(table, rows, ecr, kRegisterPluLimits, nullptr, decisions);
    else if (!SavePluRowsFast(table, rows, ecr, kRegisterPluLimits, decisions, summary)) {
        context.WriteOut(RowResultLines(table, rows, summary));
        return context.Fail(ecr.LastError);
    }
    context.Progress.End();
    if (summary.AllWritten())
        return kToolOk;
    if (!context.WriteOut(RowResultLines(table, rows, summary)))
        return kToolFailed;
    std::string counts = std::to_string(summary.Written) + " written, " + std::to_string(summary.Invalid) +
                         " invalid, " + std::to_string(summary.Failed) + " failed";
    if (summary.Gone)
        counts += ", " + std::to_string(std::count(summary.Results.begin(), summary.Results.end(), psNotSent)) +
                  " not sent: " + TSendDecisions::kUnreachable;
    if (summary.Cancelled)
        counts += ", stopped by the user";
    return context.Refuse(counts);
}

} // namespace
