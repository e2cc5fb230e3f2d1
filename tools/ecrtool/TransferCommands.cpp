// ecrtool load and send: the PLU view's "Load from ECR" and "Save all to
// ECR" from a shell, on the same core functions, with a PLU list file on the
// other side (the formats of convert).

#include "ConvertCommand.h"
#include "ToolCommands.h"

#include "core/app/MsgINISupp.h"
#include "core/base/CodePage.h"
#include "core/plu/PluTransfer.h"

#include <algorithm>
#include <exception>
#include <string>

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

// A row the check refuses is skipped; a row the register does not take is
// tried once more, then skipped. Every decision is told on stderr.
class TSendDecisions : public TPluSaveDecisions {
public:
    TSendDecisions(TToolContext& context, int rows) : context_(context), rows_(rows) {}

    bool CancelRequested() override { return false; }
    void Sending(int position) override
    {
        context_.Progress.Show(ProgressText("Sending PLUs", position + 1, rows_, false));
    }
    TPluInvalidChoice Invalid(const TPluSendOutcome& outcome) override
    {
        context_.Say(CodePageToUtf8(OneLine(S_InvalidPLUData)) + std::to_string(outcome.Record.Number));
        return TPluInvalidChoice::Ignore;
    }
    TPluFailureChoice Failed(const TPluSendOutcome& outcome) override
    {
        const bool again = !retried_;
        context_.Say("PLU " + std::to_string(outcome.Record.Number) +
                     (again ? " not written, trying once more: " : " not written, skipped: ") +
                     CodePageToUtf8(outcome.Error));
        retried_ = again;
        return again ? TPluFailureChoice::Retry : TPluFailureChoice::Skip;
    }
    void Sent(const TPluSendOutcome&) override { retried_ = false; }

private:
    TToolContext& context_;
    int rows_;
    bool retried_ = false;
};

} // namespace

int RunLoad(TToolContext& context, const TToolArgs& args)
{
    if (const int status = CheckListPath(context, args, "takes one output file"))
        return status;

    TEcrDevice ecr;
    context.Aim(ecr);
    TECR_PLU_List records;
    const bool read = ecr.ReadAllPlues(records, [&](int position, int total, bool&) {
        context.Progress.Show(ProgressText("Reading PLUs", position, total, false));
    });
    if (!read)
        return context.Fail(ecr.LastError);
    context.Progress.End();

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

int RunSend(TToolContext& context, const TToolArgs& args)
{
    TToolArgs files = args;
    const auto fastOption = std::find(files.begin(), files.end(), "--fast");
    const bool fast = fastOption != files.end();
    if (fast)
        files.erase(fastOption);
    if (const int status = CheckListPath(context, files, "takes one input file"))
        return status;

    PluTable table;
    TUsedBarcodes barcodes;
    if (!ReadPluListFile(context, files[0], table, barcodes))
        return kToolFailed;

    TEcrDevice ecr;
    context.Aim(ecr);
    TSendDecisions decisions(context, table.Count());
    TPluSaveSummary summary;
    if (!fast)
        summary = SavePluRows(table, AllPluRows(table), ecr, kRegisterPluLimits, nullptr, decisions);
    else if (!SavePluRowsFast(table, AllPluRows(table), ecr, kRegisterPluLimits, decisions, summary))
        return context.Fail(ecr.LastError);
    context.Progress.End();
    if (summary.AllWritten())
        return kToolOk;
    return context.Refuse(std::to_string(summary.Written) + " written, " + std::to_string(summary.Invalid) +
                          " invalid, " + std::to_string(summary.Failed) + " failed");
}
