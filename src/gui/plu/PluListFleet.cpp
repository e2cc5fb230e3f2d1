// "Send changes to all registers": the list's changes go to every register
// of the register list at once, each on a worker thread of its own
// (core/plu/RegisterFleet.h). The GUI thread only draws: the progress
// reaches the dialog through queued calls, and the table stays untouched
// (every command and the grid are off) until all workers have ended.

#include "gui/plu/PluListUnit.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/app/RegisterList.h"
#include "core/plu/RegisterFleet.h"
#include "gui/app/EcrHelpers.h"
#include "gui/app/GuiText.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/plu/FleetProgressUnit.h"
#include "ui_PluListUnit.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace {

// At most this many rows are named for one register; the rest are counted.
constexpr int kReportedRowsPerRegister = 20;

std::string Counted(int count, const std::string& what)
{
    return std::to_string(count) + " " + what;
}

// Hands the workers' progress to the dialog on the GUI thread. A register
// reading 30 000 items reports 30 000 times: only its latest state waits
// to be drawn, so the event queue holds at most one call per register.
class TProgressRelay {
public:
    TProgressRelay(TFleetProgressDlg* dialog, int registers)
        : dialog_(dialog), latest_(static_cast<std::size_t>(registers)), pending_(static_cast<std::size_t>(registers))
    {
    }

    // On a worker thread.
    void Post(const TFleetProgress& progress)
    {
        const auto i = static_cast<std::size_t>(progress.Register);
        std::lock_guard lock(mutex_);
        if (i >= latest_.size())
            return;
        latest_[i] = progress;
        if (pending_[i])
            return;
        pending_[i] = true;
        QMetaObject::invokeMethod(dialog_, [this, i] { Draw(i); }, Qt::QueuedConnection);
    }

private:
    void Draw(std::size_t i)
    {
        TFleetProgress progress;
        {
            std::lock_guard lock(mutex_);
            progress = latest_[i];
            pending_[i] = false;
        }
        dialog_->ShowProgress(progress);
    }

    TFleetProgressDlg* dialog_;
    std::mutex mutex_;
    std::vector<TFleetProgress> latest_;
    std::vector<char> pending_;
};


// What the dialog shows once every register has ended.
struct TFleetReport {
    std::vector<std::string> Outcomes; // one short text per register
    std::string Title;
    std::string Text; // each register's outcome and the rows it did not take
};

// checkReason: why the send check refuses a record.
TFleetReport FleetReport(const PluTable& table, const std::vector<TRegisterEntry>& registers,
                         const std::vector<TFleetOutcome>& outcomes,
                         const std::string& failure, bool aborted,
                         const std::function<std::string(const TECR_PLU&)>& checkReason)
{
    TFleetReport report;
    const bool allOk = failure.empty() && outcomes.size() == registers.size() &&
                       std::all_of(outcomes.begin(), outcomes.end(), [](const TFleetOutcome& o) { return o.Ok(); });
    report.Title = allOk ? S_FleetAllDone : aborted ? S_OperationCanceled : S_FleetNotAllDone;
    if (!failure.empty())
        report.Text = S_FailOperation + " " + failure + "\r\n";
    for (std::size_t i = 0; i < registers.size(); ++i) {
        if (i >= outcomes.size()) {
            report.Outcomes.emplace_back();
            continue;
        }
        const TFleetOutcome& o = outcomes[i];
        const TPluSaveSummary& save = o.Report.Save;

        // The rows this register does not hold as sent, each with why.
        std::vector<std::string> rows;
        std::set<uint32_t> named;
        int invalid = 0;
        int refused = 0;
        // A register that went away leaves every row after it with the same
        // chain: it is named once, on the register's line.
        const bool failed = o.Phase == TFleetPhase::Failed;
        const auto own = [&o, failed](const std::string& error) { return !error.empty() && !(failed && error == o.Error); };
        // A row the run never came to has no record of its own yet.
        const auto recordOf = [&table](const TPluChangeOutcome& row) {
            const int position = row.Sent.Number == 0 ? table.Position(row.Row) : -1;
            return position >= 0 ? PluRecordFromRow(table.Row(position)) : row.Sent;
        };
        const auto name = [&rows, &named](const TECR_PLU& record, const std::string& reason) {
            named.insert(record.Number);
            rows.push_back("PLU " + std::to_string(record.Number) + " \"" + record.Name + "\": " + reason);
        };
        for (const TPluChangeOutcome& row : o.Report.Rows) {
            switch (row.Result) {
            case TPluChangeResult::Verified:
                break;
            case TPluChangeResult::Invalid:
                ++invalid;
                name(recordOf(row), checkReason(recordOf(row)));
                break;
            case TPluChangeResult::Failed:
                if (own(row.Error)) {
                    ++refused;
                    name(recordOf(row), row.Error);
                } else {
                    name(recordOf(row), S_FleetNotWritten);
                }
                break;
            case TPluChangeResult::Differs:
                name(recordOf(row), S_FleetHeldOtherwise);
                break;
            case TPluChangeResult::Unverified:
                name(recordOf(row), S_FleetNotReadBack + (own(row.Error) ? ": " + row.Error : std::string()));
                break;
            case TPluChangeResult::NotSent:
                name(recordOf(row), S_FleetNotSent);
                break;
            }
        }
        for (const TECR_PLU& record : o.Invalid)
            if (!named.count(record.Number)) {
                ++invalid;
                name(record, checkReason(record));
            }

        std::string counts;
        if (save.Rows > 0 || !rows.empty()) {
            counts = Counted(save.Written, S_PluRowsSent) + ", " +
                     Counted(o.Report.Count(TPluChangeResult::Verified), S_PluRowsVerified);
            const int differs = o.Report.Count(TPluChangeResult::Differs);
            if (refused > 0)
                counts += ", " + Counted(refused, S_FleetRowsRefused);
            if (invalid > 0)
                counts += ", " + Counted(invalid, S_FleetRowsInvalid);
            if (differs > 0)
                counts += ", " + Counted(differs, S_FleetRowsDiffer);
        } else if (o.Phase == TFleetPhase::Done) {
            counts = S_FleetNothingToSend;
        }
        const std::string outcome = failed ? o.Error + (counts.empty() ? std::string() : " (" + counts + ")") : counts;
        report.Outcomes.push_back(outcome);

        std::string line = registers[i].Name + " (" + RegisterPlace(registers[i]) + "): " +
                           TFleetProgressDlg::PhaseText(o.Phase);
        if (!outcome.empty())
            line += (failed ? ": " : ", ") + outcome;
        report.Text += line + "\r\n";
        const auto shown = std::min(rows.size(), static_cast<std::size_t>(kReportedRowsPerRegister));
        for (std::size_t r = 0; r < shown; ++r)
            report.Text += "    " + rows[r] + "\r\n";
        if (rows.size() > shown)
            report.Text += "    ... " + std::to_string(rows.size() - shown) + " " + S_PluMoreRows + "\r\n";
    }
    return report;
}

} // namespace

void TPluListFrame::NSendChangesToAllECRClick()
{
    ui_->StatusLabel->clear();
    progress_->ClearAbort();
    if (!HasRows())
        return;
    const std::vector<TRegisterEntry> registers = ReadRegisterList();
    if (registers.empty()) {
        MyMessageDlg(S_RegisterListEmpty, mtInformation, mbOK);
        return;
    }
    std::vector<TEcrTarget> targets;
    for (const TRegisterEntry& entry : registers)
        targets.push_back(RegisterTarget(entry));
    const TPluSendLimits limits = SendLimits();
    const QDateTime start = QDateTime::currentDateTime();

    std::vector<TFleetOutcome> outcomes;
    std::string failure;
    bool aborted = false;
    {
        TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
        TFleetProgressDlg dialog(registers, this);
        std::atomic<bool> abort{false};
        connect(&dialog, &TFleetProgressDlg::AbortRequested, this, [&abort, &aborted] {
            abort = true;
            aborted = true;
        });
        TProgressRelay relay(&dialog, static_cast<int>(registers.size()));
        std::thread worker;
        try {
            worker = std::thread([&] {
                try {
                    outcomes = SendChangesToRegisters(table_, targets, limits,
                                                      [&relay](const TFleetProgress& p) { relay.Post(p); }, abort);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                QMetaObject::invokeMethod(&dialog, [&] {
                    worker.join();
                    const TFleetReport report =
                        FleetReport(table_, registers, outcomes, failure, aborted, &TPluListFrame::SendCheckReason);
                    dialog.ShowEnd(outcomes, report.Outcomes, report.Title, report.Text);
                }, Qt::QueuedConnection);
            });
        } catch (const std::system_error& e) {
            MyMessageDlg(S_FailOperation + " " + e.what(), mtError, mbOK);
            return;
        }
        dialog.exec();
        // The dialog ends only after the run did; should anything end it
        // earlier, the workers stop at their next record before it goes.
        if (worker.joinable()) {
            abort = true;
            worker.join();
        }
    }
    if (progress_->Closing())
        return;

    // The marks are about the single register: its read-back rows count
    // when it is one of the list, as after "Send changes to ECR".
    const TRegisterSettings single = CurrentRegisterSettings();
    const std::string singlePlace = RegisterPlace(TRegisterEntry{std::string(), single.ComPort, single.Address});
    for (std::size_t i = 0; i < registers.size() && i < outcomes.size(); ++i) {
        if (RegisterPlace(registers[i]) != singlePlace)
            continue;
        for (const TPluChangeOutcome& row : outcomes[i].Report.Rows)
            if (row.Result == TPluChangeResult::Verified || row.Result == TPluChangeResult::Differs)
                registerState_.Remember(row.Held);
        RegisterStateChanged();
    }

    const auto ok = static_cast<int>(std::count_if(outcomes.begin(), outcomes.end(),
                                                   [](const TFleetOutcome& o) { return o.Ok(); }));
    const bool success = failure.empty() && ok == static_cast<int>(registers.size());
    std::string status;
    if (success)
        status = S_SuccesOperation + " (" + FormatElapsed(start.msecsTo(QDateTime::currentDateTime())) + " " + S_Min + ")";
    else
        status = aborted ? S_OperationCanceled : S_ErrorInOperation;
    const std::string counts =
        std::to_string(ok) + " " + S_PluRowsOf + " " + Counted(static_cast<int>(registers.size()), S_FleetRegistersHold);
    ui_->StatusLabel->setText(FromCp(status) + QStringLiteral(" \u2014 ") + FromCp(counts));
    ShowChangeCount();
}
