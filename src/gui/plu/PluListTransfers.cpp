// The PLU view's register commands: Save all, Save selected, Delete all and
// Load from ECR, with the progress, abort and enabling they share. The work
// itself is the core's (core/plu/PluTransfer.h); here are the boxes, the
// status line and the progress bar.

#include "gui/plu/PluListUnit.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/app/PluFieldLabels.h"
#include "gui/app/Application.h"
#include "gui/app/EcrHelpers.h"
#include "gui/app/GuiText.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/plu/AlteTaxePane.h"
#include "gui/plu/EditPluUnit.h"
#include "gui/plu/PluGridModel.h"
#include "ui_PluListUnit.h"

#include <QApplication>
#include <algorithm>
#include <QDateTime>
#include <QHeaderView>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace {

constexpr const char* kPluItemsTitle = "PLU Items";

std::string Number(const TECR_PLU& plu) { return std::to_string(plu.Number); }

// "1, 5, 7": the numbers of a list of records.
std::string Numbers(const std::vector<TECR_PLU>& records)
{
    std::string text;
    for (const TECR_PLU& plu : records)
        text += (text.empty() ? "" : ", ") + Number(plu);
    return text;
}

// The boxes of the two Save commands. Save selected names the lost
// connection in its failure box, Save all does not.
class TViewSaveDecisions : public TPluSaveDecisions {
public:
    // A row written is what the register now holds: its mark goes.
    using TWritten = std::function<void(const TECR_PLU& record)>;

    TViewSaveDecisions(TPluProgress& progress, QLabel* status, bool selected, TWritten written)
        : progress_(progress), status_(status), selected_(selected), written_(std::move(written))
    {
    }

    bool CancelRequested() override { return progress_.AskCancel(); }
    TPluInvalidChoice Invalid(const TPluSendOutcome& outcome) override
    {
        status_->setText(FromCp(S_ErrorInOperation));
        const int answer = MyMessageDlg(S_ErrorInOperation + "\r\n" + S_InvalidPLUData + Number(outcome.Record),
                                        mtWarning, mbAbort | mbIgnore);
        return answer == mrIgnore ? TPluInvalidChoice::Ignore : TPluInvalidChoice::Abort;
    }
    TPluFailureChoice Failed(const TPluSendOutcome& outcome) override
    {
        failures_[outcome.Record.Number] = outcome.Error;
        status_->setText(FromCp(S_ErrorInOperation));
        const std::string reason = selected_ ? S_NoConnection + "\r\n" + outcome.Error : outcome.Error;
        const int answer = MyMessageDlg(S_ErrorInOperation + "\r\n" + reason, mtWarning, mbAbort | mbRetry);
        return answer == mrRetry ? TPluFailureChoice::Retry : TPluFailureChoice::Abort;
    }
    void Sent(const TPluSendOutcome& outcome) override
    {
        status_->setText(FromCp(S_PluSet + Number(outcome.Record)));
        if (written_)
            written_(outcome.Record);
        progress_.StepProgress();
    }

    // The register's reason for each number it did not take (the last attempt's).
    const std::map<uint32_t, std::string>& Failures() const { return failures_; }

private:
    TPluProgress& progress_;
    QLabel* status_;
    bool selected_;
    TWritten written_;
    std::map<uint32_t, std::string> failures_;
};

// At most this many rows are named in a closing report; the rest are counted.
constexpr int kReportedRows = 20;

// "Department: 12 (allowed 1 to 10)": the send check's reason for a record.
std::string CheckReason(const TECR_PLU& record, const TPluSendLimits& limits)
{
    const std::optional<TPluCheckFailure> failure = PluRecordCheck(record, limits);
    if (!failure)
        return S_InvalidPLUData;
    char value[32];
    if (failure->Field == TPluField::PRICE_SELL)
        std::snprintf(value, sizeof value, "%.2f", failure->Value);
    else
        std::snprintf(value, sizeof value, "%lld", static_cast<long long>(failure->Value));
    std::string text = PluFieldDisplayLabel(failure->Field) + ": " + value + " (" + S_PluAllowedRange + " ";
    if (failure->Max < 0)
        text += ">= " + std::to_string(failure->Min);
    else
        text += std::to_string(failure->Min) + " " + S_PluRangeTo + " " + std::to_string(failure->Max);
    return text + ")";
}

} // namespace

// --- Change marks ------------------------------------------------------------

void TPluListFrame::SetRegisterKnown(bool known)
{
    if (!known)
        registerState_.Clear();
    registerKnown_ = known;
    model_->SetRegisterState(known ? &registerState_ : nullptr);
    ui_->PluesGrid->verticalHeader()->setVisible(known);
}

void TPluListFrame::RegisterStateChanged()
{
    model_->RegisterStateChanged();
}

void TPluListFrame::RememberHeld(const TECR_PLU& record)
{
    registerState_.Remember(record);
    RegisterStateChanged();
}

void TPluListFrame::ShowChangeCount(int missing)
{
    QString text = ui_->StatusLabel->text();
    if (!countSuffix_.isEmpty() && text.endsWith(countSuffix_))
        text.chop(countSuffix_.size());
    countSuffix_.clear();
    TPluChangeCount count;
    if (registerKnown_)
        ChangedPluRows(table_, registerState_, &count);
    // Nothing to tell when the list equals the register: the commands' own
    // texts then stand as they always have.
    if (registerKnown_ && (missing >= 0 || count.Changed + count.New > 0)) {
        QString counts = QString::number(count.Changed) + QLatin1Char(' ') + FromCp(S_PluRowsChanged) +
                         QStringLiteral(", ") + QString::number(count.New) + QLatin1Char(' ') + FromCp(S_PluRowsNew);
        if (missing >= 0)
            counts += QStringLiteral(", ") + QString::number(missing) + QLatin1Char(' ') + FromCp(S_PluRowsMissing);
        countSuffix_ = text.isEmpty() ? counts : QStringLiteral(" \u2014 ") + counts;
        text += countSuffix_;
    }
    ui_->StatusLabel->setText(text);
}

// --- Shared by every register command of the view ------------------------

void TPluListFrame::SetUpTransfers()
{
    const auto handle = [this](auto member) { return [this, member] { RunHandler([&] { (this->*member)(); }); }; };
    connect(ui_->btnAddPlu, &QPushButton::clicked, this, handle(&TPluListFrame::btnAddPluClick));
    connect(ui_->btnEditPlu, &QPushButton::clicked, this, handle(&TPluListFrame::btnEditPluClick));
    connect(ui_->btnMultiEdit, &QPushButton::clicked, this, handle(&TPluListFrame::btnMultiEditClick));
    connect(ui_->NSaveAllToECR, &QAction::triggered, this, handle(&TPluListFrame::NSaveAllToECRClick));
    connect(ui_->NSaveSelectedToECR, &QAction::triggered, this, handle(&TPluListFrame::NSaveSelectedToECRClick));
    connect(ui_->NDeleteAllFromECR, &QAction::triggered, this, handle(&TPluListFrame::NDeleteAllFromECRClick));
    connect(ui_->NLoadFromECR, &QAction::triggered, this, handle(&TPluListFrame::NLoadFromECRClick));
    connect(ui_->NCompareWithECR, &QAction::triggered, this, handle(&TPluListFrame::NCompareWithECRClick));
    connect(ui_->NSendChangesToECR, &QAction::triggered, this, handle(&TPluListFrame::NSendChangesToECRClick));
    connect(ui_->NSendChangesToAllECR, &QAction::triggered, this, handle(&TPluListFrame::NSendChangesToAllECRClick));
    // The Abort button keeps its arrow while the view shows the busy cursor.
    ui_->btnXStop->setCursor(Qt::ArrowCursor);
    progress_ = std::make_unique<TPluProgress>(
        ui_->Gauge, ui_->StatusLabel, ui_->TitleLabel,
        [this](TPluProgress::TBusyScope scope, bool enable) { SwitchControls(scope, enable); });
    taxes_ = new TAlteTaxePane({ui_->AlteGrid, ui_->btnLoadAlteTaxes, ui_->btnAddTaxe, ui_->btnEditTaxe,
                                ui_->btnDeleteTaxe, ui_->TitleLabel, ui_->StatusLabel, ui_->Gauge},
                               *progress_, [this] { ShowAlteTaxeMode(); }, this);
}

void TPluListFrame::SwitchControls(TPluProgress::TBusyScope scope, bool enable)
{
    const bool all = scope == TPluProgress::TBusyScope::AllControls;
    // The article commands come back only where they act: in taxes mode
    // they stay off (the PLU grid they would act on is hidden).
    if (all)
        EnablePluButtons(enable && InPluListMode());
    // No other register command may start while one runs; Abort still acts.
    taxes_->EnableForOperation(enable);
    emit BusyChanged(!enable);
    if (enable)
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);
    if (all) {
        ui_->PluesGrid->setEnabled(enable);
        ui_->Gauge->setMinimum(0);
        ui_->Gauge->setValue(0);
        ui_->PluesGrid->viewport()->update();
    }
}

TPluListFrame::TBusyCursor::TBusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TPluListFrame::TBusyCursor::~TBusyCursor()
{
    QApplication::restoreOverrideCursor();
}

TPluSendLimits TPluListFrame::SendLimits()
{
    return TPluSendLimits{MaxPluNumber, MaxPluSubgroup};
}

std::string TPluListFrame::SendCheckReason(const TECR_PLU& record)
{
    return CheckReason(record, SendLimits());
}

TPluSendOutcome TPluListFrame::SaveCurrentPluToEcr()
{
    return SendPluRow(EcrDevice, table_.CurrentRow(), SendLimits(), progress_->ProgressProc());
}

bool TPluListFrame::ShowSaveReport(const std::vector<TPluRowId>& rows, const TPluSaveSummary& summary,
                                   const std::map<uint32_t, std::string>& failures, const QDateTime& start)
{
    std::string list;
    int unwritten = 0;
    bool refused = false;
    for (std::size_t i = 0; i < rows.size() && i < summary.Results.size(); ++i) {
        const int result = summary.Results[i];
        if (result == psSent)
            continue;
        refused = refused || result == psInvalid || result == psFailed;
        if (++unwritten > kReportedRows)
            continue;
        const int position = table_.Position(rows[i]);
        if (position < 0)
            continue;
        const TECR_PLU record = PluRecordFromRow(table_.Row(position));
        std::string reason = S_PluNotAttempted;
        if (result == psInvalid) {
            reason = CheckReason(record, SendLimits());
        } else if (result == psFailed) {
            const auto found = failures.find(record.Number);
            reason = found != failures.end() ? found->second : EcrDevice.LastError;
        }
        list += "\r\nPLU " + Number(record) + " \"" + table_.Row(position).NAME + "\": " + reason;
    }
    // A run the user stopped without a refusal ends as it always has.
    if (!refused && (summary.Cancelled || unwritten == 0)) {
        ShowOperationResult(unwritten == 0 && !summary.Cancelled, summary.Cancelled, ui_->StatusLabel, start);
        return false;
    }
    if (unwritten > kReportedRows)
        list += "\r\n... " + std::to_string(unwritten - kReportedRows) + " " + S_PluMoreRows;
    const std::string counts = std::to_string(summary.Written) + " " + S_PluRowsWritten + ", " +
                               std::to_string(unwritten) + " " + S_PluRowsNotWritten;
    // The status line says what the box says, before the box holds the window.
    ui_->StatusLabel->setText(FromCp(S_ErrorInOperation) + QStringLiteral(" \u2014 ") + FromCp(counts));
    MyMessageDlg(S_ErrorInOperation + "\r\n" + S_PluWrittenToEcr + " " + std::to_string(summary.Written) + " " +
                     S_PluRowsOf + " " + std::to_string(rows.size()) + ".\r\n" + S_PluNotWrittenList + list,
                 mtWarning, mbOK);
    return true;
}

// --- The commands ---------------------------------------------------------------

void TPluListFrame::NSaveAllToECRClick()
{
    ui_->StatusLabel->clear();
    if (!HasRows())
        return;
    const TPluRowId remembered = table_.Bookmark();
    TPluUpdateGuard updates(table_);
    progress_->ClearAbort();
    TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
    const QDateTime start = QDateTime::currentDateTime();
    ui_->Gauge->setMaximum(table_.Count());
    ui_->Gauge->setValue(0);
    TViewSaveDecisions decisions(*progress_, ui_->StatusLabel, false, [this](const TECR_PLU& record) { RememberHeld(record); });
    const std::vector<TPluRowId> rows = AllPluRows(table_);
    const TPluSaveSummary summary =
        SavePluRows(table_, rows, EcrDevice, SendLimits(), progress_->ProgressProc(), decisions);
    ShowSaveReport(rows, summary, decisions.Failures(), start);
    ShowChangeCount();
    // An invalid row the user stopped at stays current, to be mended.
    table_.GotoBookmark(summary.AbortedAtInvalid ? summary.AbortedAt : remembered);
}

void TPluListFrame::NSaveSelectedToECRClick()
{
    ui_->StatusLabel->clear();
    progress_->ClearAbort();
    if (!HasRows())
        return;
    const QDateTime start = QDateTime::currentDateTime();
    const std::vector<TPluRowId> selected = SelectedRows();
    if (selected.size() <= 1) {
        TPluSendOutcome outcome;
        {
            TBusyCursor busy;
            outcome = SaveCurrentPluToEcr();
            ui_->Gauge->setValue(0);
        }
        if (outcome.Result == psInvalid) {
            ui_->StatusLabel->setText(FromCp(S_ErrorInOperation));
            MyMessageDlg(S_ErrorInOperation + "\r\n" + S_InvalidPLUData + Number(outcome.Record), mtWarning, mbOK);
        } else if (outcome.Result == psFailed) {
            ui_->StatusLabel->setText(FromCp(S_ErrorInOperation));
            MyMessageDlg(S_ErrorInOperation + "\r\n" + S_NoConnection + "\r\n" + outcome.Error, mtWarning, mbOK);
        } else if (outcome.Result == psSent) {
            RememberHeld(outcome.Record);
        }
        ShowOperationResult(outcome.Result == psSent, progress_->AbortRequested(), ui_->StatusLabel, start);
        ShowChangeCount();
        return;
    }
    TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
    ui_->Gauge->setMaximum(static_cast<int>(selected.size()));
    ui_->Gauge->setValue(0);
    TPluSaveSummary summary;
    TViewSaveDecisions decisions(*progress_, ui_->StatusLabel, true, [this](const TECR_PLU& record) { RememberHeld(record); });
    {
        TPluUpdateGuard updates(table_);
        summary = SavePluRows(table_, selected, EcrDevice, SendLimits(), progress_->ProgressProc(), decisions);
    }
    ShowSaveReport(selected, summary, decisions.Failures(), start);
    ShowChangeCount();
}

void TPluListFrame::NDeleteAllFromECRClick()
{
    // Every item of the register goes with one click: asked first, naming
    // the register, No the default.
    const TRegisterSettings where = CurrentRegisterSettings();
    const std::string name = where.Address.empty() ? "COM" + std::to_string(where.ComPort) : where.Address;
    if (MyMessageDlg(S_ConfirmDeleteAllPlu + " " + name + "?", mtConfirmation, mbYes | mbNo, mbNo) != mrYes)
        return;
    ui_->StatusLabel->clear();
    progress_->ClearAbort();
    TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
    const QDateTime start = QDateTime::currentDateTime();
    const bool deleted = EcrDevice.DeleteAllPlues(progress_->ProgressProc());
    // An emptied register is known to hold nothing; after a failure what
    // is left of it is not known.
    if (deleted) {
        registerState_.Assign({});
        RegisterStateChanged();
    } else {
        SetRegisterKnown(false);
    }
    ShowOperationResult(deleted, progress_->AbortRequested(), ui_->StatusLabel, start);
    ShowChangeCount();
}

void TPluListFrame::ReplaceListWithRecords(const TECR_PLU_List& records, bool showProgress)
{
    PluTable scratch;
    TUsedBarcodes barcodes = usedBarcodes_;
    barcodes.Clear();
    const auto entry = [this](int index) { progress_->ShowLoadedEntry(index); };
    const auto step = [this](int) { progress_->StepProgress(); };
    AppendPluRecords(records, scratch, barcodes, showProgress ? entry : std::function<void(int)>(),
                     showProgress ? step : std::function<void(int)>());
    // The grid takes the whole list once it is in.
    TPluUpdateGuard updates(table_);
    table_.Close();
    table_.Open();
    table_.Reserve(scratch.Count());
    for (int position = 0; position < scratch.Count(); ++position)
        table_.AppendRow(scratch.Row(position));
    usedBarcodes_ = std::move(barcodes);
    MarkListKept();
}

void TPluListFrame::NLoadFromECRClick()
{
    if (!AskDiscardChanges())
        return;
    ShowTaxeButtons(false);
    EnablePluButtons(true);
    taxes_->ShowList(false);
    ui_->PluesGrid->show();
    EditPluForm().ShowAlteTaxeEdit(false);
    TECR_PLU_List records;
    bool whole = false;
    // The list is replaced only by a whole read: one that fails or is
    // aborted leaves the list as it was, and offers what it read as what it
    // is, a part of the register's list.
    const TPluProgress::TListRead read = progress_->ReadList(
        TPluProgress::TBusyScope::AllControls, kPluItemsTitle,
        [&](TEcrDevice& ecr, const TDevProgressProc& progress) {
            const bool ok = ecr.ReadAllPlues(records, progress);
            whole = ok && !progress_->AbortRequested();
            return ok;
        },
        [&] {
            if (whole)
                ReplaceListWithRecords(records, true);
        });
    if (whole) {
        SetRegisterKnown(true);
        registerState_.Assign(records);
        RegisterStateChanged();
    } else if (!progress_->Closing()) {
        const auto held = static_cast<int>(
            std::count_if(records.begin(), records.end(), [](const TECR_PLU& plu) { return plu.Number != 0; }));
        if (held > 0 &&
            MyMessageDlg(std::to_string(held) + " " + S_PluRowsOf + " " + std::to_string(records.size()) + " " +
                             S_PluRowsReadKeep,
                         mtConfirmation, mbYes | mbNo) == mrYes) {
            ReplaceListWithRecords(records, false);
            // A part of a read says what the register holds of those rows
            // only: they are new until the register is read whole.
            SetRegisterKnown(false);
        }
    }
    progress_->ShowReadResult(read);
    ShowChangeCount();
}

void TPluListFrame::NCompareWithECRClick()
{
    if (!table_.IsOpen())
        return;
    TECR_PLU_List records;
    const TPluProgress::TListRead read = progress_->ReadList(
        TPluProgress::TBusyScope::AllControls, kPluItemsTitle,
        [&records](TEcrDevice& ecr, const TDevProgressProc& progress) { return ecr.ReadAllPlues(records, progress); },
        [] {});
    // A read that did not end whole tells nothing new: what was known stays.
    const bool whole = read.Ok && !progress_->AbortRequested();
    if (whole) {
        SetRegisterKnown(true);
        registerState_.Assign(records);
        RegisterStateChanged();
    }
    progress_->ShowReadResult(read);
    ShowChangeCount(whole ? static_cast<int>(registerState_.MissingFrom(table_).size()) : -1);
}

void TPluListFrame::NSendChangesToECRClick()
{
    ui_->StatusLabel->clear();
    progress_->ClearAbort();
    if (!HasRows())
        return;
    const QDateTime start = QDateTime::currentDateTime();
    // The rows the check refuses are named all at once, before anything is
    // sent, so that one answer settles them.
    std::vector<TPluRowId> rows;
    std::vector<TECR_PLU> invalid;
    for (const TPluRowId id : ChangedPluRows(table_, registerState_)) {
        const TECR_PLU record = PluRecordFromRow(table_.Row(table_.Position(id)));
        if (PluRecordValid(record, SendLimits()))
            rows.push_back(id);
        else
            invalid.push_back(record);
    }
    if (!invalid.empty()) {
        ui_->StatusLabel->setText(FromCp(S_ErrorInOperation));
        const int answer = MyMessageDlg(S_ErrorInOperation + "\r\n" + S_InvalidPLUData + Numbers(invalid) + "\r\n" +
                                            S_SendOtherChanges,
                                        mtWarning, mbYes | mbNo);
        if (answer != mrYes || rows.empty()) {
            ShowOperationResult(false, answer != mrYes, ui_->StatusLabel, start);
            ShowChangeCount();
            return;
        }
    }
    if (rows.empty()) {
        ShowChangeCount();
        return;
    }

    TPluChangesReport report;
    bool ran = false;
    {
        const TPluRowId remembered = table_.Bookmark();
        TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
        ui_->Gauge->setMaximum(static_cast<int>(rows.size()));
        ui_->Gauge->setValue(0);
        // What the register holds is learnt from the read-back, not from
        // the writes.
        TViewSaveDecisions decisions(*progress_, ui_->StatusLabel, false, {});
        ran = SendPluChanges(table_, rows, EcrDevice, SendLimits(), decisions, report);
        table_.GotoBookmark(remembered);
    }
    if (!ran)
        MyMessageDlg(S_ErrorInOperation + "\r\n" + EcrDevice.LastError, mtWarning, mbOK);

    std::vector<TECR_PLU> differs;
    std::vector<TECR_PLU> unread;
    for (const TPluChangeOutcome& outcome : report.Rows) {
        if (outcome.Result == TPluChangeResult::Verified || outcome.Result == TPluChangeResult::Differs)
            registerState_.Remember(outcome.Held);
        if (outcome.Result == TPluChangeResult::Differs)
            differs.push_back(outcome.Sent);
        else if (outcome.Result == TPluChangeResult::Unverified)
            unread.push_back(outcome.Sent);
    }
    RegisterStateChanged();
    if (!differs.empty() || !unread.empty()) {
        std::string text = S_ErrorInOperation;
        if (!differs.empty())
            text += "\r\n" + S_PluReadBackDiffers + Numbers(differs);
        if (!unread.empty())
            text += "\r\n" + S_PluNotReadBack + Numbers(unread);
        MyMessageDlg(text, mtWarning, mbOK);
    }
    ShowOperationResult(ran && report.AllVerified(), report.Save.Cancelled, ui_->StatusLabel, start);
    ui_->StatusLabel->setText(ui_->StatusLabel->text() + QStringLiteral(" \u2014 ") +
                              QString::number(report.Save.Written) + QLatin1Char(' ') + FromCp(S_PluRowsSent) +
                              QStringLiteral(", ") + QString::number(report.Count(TPluChangeResult::Verified)) +
                              QLatin1Char(' ') + FromCp(S_PluRowsVerified));
    ShowChangeCount();
}
