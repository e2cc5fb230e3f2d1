// ecrtool backup FILE and ecrtool restore [--yes] [--dry-run] FILE: a
// register's whole programming into a file, and a register made equal to
// such a file, on the core's register content and restore plan.

#include "FleetCommands.h"
#include "ToolCommands.h"

#include "core/backup/BackupFile.h"
#include "core/base/CodePage.h"

#include <istream>
#include <optional>
#include <ostream>

namespace {

// Ctrl+C stops the work between two records, where the register is in a
// state the report can name, rather than ending the program mid-write.
class TCatchInterrupt {
public:
    explicit TCatchInterrupt(TToolContext& context) : context_(context)
    {
        if (context_.CatchInterrupt)
            context_.CatchInterrupt(true);
    }
    ~TCatchInterrupt()
    {
        if (context_.CatchInterrupt)
            context_.CatchInterrupt(false);
    }
    TCatchInterrupt(const TCatchInterrupt&) = delete;
    TCatchInterrupt& operator=(const TCatchInterrupt&) = delete;

private:
    TToolContext& context_;
};

// 0 when the work was done; else the exit status, with the stop or the
// failure told and what it means for the register.
int Outcome(TToolContext& context, TRunResult result, const TEcrDevice& ecr, const std::string& whenStopped,
            const std::string& whenFailed)
{
    switch (result) {
    case TRunResult::Done:
        context.Progress.End();
        return kToolOk;
    case TRunResult::Aborted:
        return context.Refuse(whenStopped);
    case TRunResult::Failed:
        break;
    }
    context.Fail(ecr.LastError);
    return context.Refuse(whenFailed);
}

// The line shows each step with its percent; the interrupt request is passed
// on either way.
TRegisterProgress Progress(TToolContext& context)
{
    return [&context](TRegisterStep step, int position, int total, bool& abort) {
        if (context.Interrupted && context.Interrupted())
            abort = true;
        context.Progress.Show(ProgressText(RegisterStepText(step), position, total, true));
    };
}

std::string Describe(const TECR_DeviceInfo& info)
{
    return CodePageToUtf8(info.SerialNumber + " (" + info.Model + " " + info.Version + ")");
}

bool Confirmed(TToolContext& context)
{
    context.Err << "Write this to the register? [y/N] ";
    context.Err.flush();
    std::string answer;
    if (!std::getline(context.In, answer))
        return false;
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

} // namespace

int BackupRegister(TToolContext& context, const TBackupPath& pathFor, std::string* written)
{
    const TCatchInterrupt interrupt(context);
    TEcrDevice ecr;
    context.Aim(ecr);
    TRegisterBackup backup;
    backup.Time = BackupTimeNow();
    if (const int status = Outcome(context, ReadRegisterContent(ecr, backup.Content, Progress(context)), ecr,
                                   "stopped; no file written", "no file written"))
        return status;
    std::string path, error;
    if (!pathFor(backup.Content.Info, path, error))
        return context.Refuse(error + "; no file written");
    if (!WriteBackupFile(path, backup, error))
        return context.Refuse(error);
    if (written)
        *written = path;
    const TRegisterContent& c = backup.Content;
    context.Out << "Register " << Describe(c.Info) << ": " << c.Taxes.size() << " alte taxes, " << c.Plues.size()
                << " PLU items, " << c.Cashiers.size() << " cashiers and the advertising lines written to " << path
                << "\n";
    return kToolOk;
}

int RunBackup(TToolContext& context, const TToolArgs& args)
{
    if (!context.Registers.empty())
        return BackupEveryRegister(context, args);
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return context.Usage(args.size() == 1 ? "unknown option '" + args[0] + "'" : "needs one FILE");
    const std::string& file = args[0];
    return BackupRegister(
        context,
        [&file](const TECR_DeviceInfo&, std::string& path, std::string&) {
            path = file;
            return true;
        },
        nullptr);
}

namespace {
int RestoreRegister(TToolContext& context, const TRegisterBackup& backup, const std::string& file, bool yes,
                    bool dryRun);
} // namespace

int RunRestore(TToolContext& context, const TToolArgs& args)
{
    bool yes = false, dryRun = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--yes" || a == "-y")
            yes = true;
        else if (a == "--dry-run" || a == "-n")
            dryRun = true;
        else if (a.size() > 1 && a[0] == '-')
            return context.Usage("unknown option '" + a + "'");
        else
            files.push_back(a);
    }
    if (files.size() != 1)
        return context.Usage("needs one FILE");
    if (!context.Registers.empty() && !yes && !dryRun)
        return context.Usage("asks nothing on several registers: give --yes to restore them all, or --dry-run to "
                             "see the plans only");
    if (!yes && !dryRun && !context.StdinIsTerminal)
        return context.Usage("standard input is no terminal to ask on: give --yes to restore without asking, or "
                             "--dry-run to see the plan only");
    // Several registers: the run on all of them catches Ctrl+C itself.
    std::optional<TCatchInterrupt> interrupt;
    if (context.Registers.empty())
        interrupt.emplace(context);

    // The whole file is checked before the register hears a word.
    TRegisterBackup backup;
    std::string error;
    if (!ReadBackupFile(files[0], backup, error))
        return context.Refuse(error + "; nothing sent");
    if (!context.Registers.empty())
        return RunOnRegisters(context, "", [&](TToolContext& one, int, TRegisterWork&) {
            return RestoreRegister(one, backup, files[0], yes, dryRun);
        });
    return RestoreRegister(context, backup, files[0], yes, dryRun);
}

namespace {

// restore's work once the file is read: the register read, the plan, the
// question, the writes and the check.
int RestoreRegister(TToolContext& context, const TRegisterBackup& backup, const std::string& file, bool yes,
                    bool dryRun)
{
    TEcrDevice ecr;
    context.Aim(ecr);
    TRegisterContent target;
    if (const int status = Outcome(context, ReadRegisterContent(ecr, target, Progress(context)), ecr,
                                   "stopped before anything was written", "nothing written"))
        return status;

    const TRestorePlan plan = PlanRestore(backup.Content, target);
    context.Out << "Restore of " << file << " (register " << Describe(backup.Content.Info) << ", " << backup.Time
                << ") onto register " << Describe(target.Info) << ":\n";
    for (const std::string& line : RestorePlanLines(plan))
        context.Out << "  " << line << "\n";
    context.Out.flush();
    if (plan.Empty() || dryRun)
        return kToolOk;
    if (!yes && !Confirmed(context))
        return context.Refuse("nothing written");

    TRestoreReport report;
    const TRunResult run = RunRestorePlan(ecr, plan, Progress(context), report);
    const std::string written = RestoreReportText(plan, report);
    if (const int status = Outcome(context, run, ecr, "stopped by the user; " + written, "stopped: " + written))
        return status;

    // Only a register read back and found equal counts as restored.
    TRestorePlan left;
    if (const int status = Outcome(context, CheckRestored(ecr, backup.Content, Progress(context), left), ecr,
                                   "stopped while checking the register; " + written,
                                   "could not check the register; " + written))
        return status;
    if (!left.Empty()) {
        context.Say("the register does not match the backup after the restore:");
        for (const std::string& line : RestorePlanLines(left))
            context.Err << "  " << line << "\n";
        return kToolFailed;
    }
    context.Out << "Done: " << written << "; the register matches the backup.\n";
    return kToolOk;
}

} // namespace
