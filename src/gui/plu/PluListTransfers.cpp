// The PLU view's register commands: Save all, Save selected, Delete all and
// Load from ECR, with the progress, abort and enabling they share. The work
// itself is the core's (core/plu/PluTransfer.h); here are the boxes, the
// status line and the progress bar.

#include "gui/plu/PluListUnit.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "gui/app/Application.h"
#include "gui/app/EcrHelpers.h"
#include "gui/app/GuiText.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/plu/AlteTaxePane.h"
#include "gui/plu/EditPluUnit.h"
#include "ui_PluListUnit.h"

#include <QApplication>
#include <QDateTime>

namespace {

constexpr const char* kPluItemsTitle = "PLU Items";

std::string Number(const TECR_PLU& plu) { return std::to_string(plu.Number); }

// The boxes of the two Save commands. Save selected names the lost
// connection in its failure box, Save all does not.
class TViewSaveDecisions : public TPluSaveDecisions {
public:
    TViewSaveDecisions(TPluProgress& progress, QLabel* status, bool selected)
        : progress_(progress), status_(status), selected_(selected)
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
        status_->setText(FromCp(S_ErrorInOperation));
        const std::string reason = selected_ ? S_NoConnection + "\r\n" + outcome.Error : outcome.Error;
        const int answer = MyMessageDlg(S_ErrorInOperation + "\r\n" + reason, mtWarning, mbAbort | mbRetry);
        return answer == mrRetry ? TPluFailureChoice::Retry : TPluFailureChoice::Abort;
    }
    void Sent(const TPluSendOutcome& outcome) override
    {
        status_->setText(FromCp(S_PluSet + Number(outcome.Record)));
        progress_.StepProgress();
    }

private:
    TPluProgress& progress_;
    QLabel* status_;
    bool selected_;
};

} // namespace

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
    if (all)
        EnablePluButtons(enable);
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

TPluSendOutcome TPluListFrame::SaveCurrentPluToEcr()
{
    return SendPluRow(EcrDevice, table_.CurrentRow(), SendLimits(), progress_->ProgressProc());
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
    TViewSaveDecisions decisions(*progress_, ui_->StatusLabel, false);
    const TPluSaveSummary summary =
        SavePluRows(table_, AllPluRows(table_), EcrDevice, SendLimits(), progress_->ProgressProc(), decisions);
    ShowOperationResult(summary.AllWritten(), summary.Cancelled, ui_->StatusLabel, start);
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
        }
        if (outcome.Result == psInvalid) {
            ui_->StatusLabel->setText(FromCp(S_ErrorInOperation));
            MyMessageDlg(S_ErrorInOperation + "\r\n" + S_InvalidPLUData + Number(outcome.Record), mtWarning, mbOK);
        } else if (outcome.Result == psFailed) {
            ui_->StatusLabel->setText(FromCp(S_ErrorInOperation));
            MyMessageDlg(S_ErrorInOperation + "\r\n" + S_NoConnection + "\r\n" + outcome.Error, mtWarning, mbOK);
        }
        ShowOperationResult(outcome.Result == psSent, progress_->AbortRequested(), ui_->StatusLabel, start);
        return;
    }
    TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
    ui_->Gauge->setMaximum(static_cast<int>(selected.size()));
    ui_->Gauge->setValue(0);
    TPluSaveSummary summary;
    {
        TPluUpdateGuard updates(table_);
        TViewSaveDecisions decisions(*progress_, ui_->StatusLabel, true);
        summary = SavePluRows(table_, selected, EcrDevice, SendLimits(), progress_->ProgressProc(), decisions);
    }
    ShowOperationResult(summary.AllWritten(), summary.Cancelled, ui_->StatusLabel, start);
}

void TPluListFrame::NDeleteAllFromECRClick()
{
    ui_->StatusLabel->clear();
    progress_->ClearAbort();
    TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
    const QDateTime start = QDateTime::currentDateTime();
    const bool deleted = EcrDevice.DeleteAllPlues(progress_->ProgressProc());
    ShowOperationResult(deleted, progress_->AbortRequested(), ui_->StatusLabel, start);
}

void TPluListFrame::NLoadFromECRClick()
{
    ShowTaxeButtons(false);
    EnablePluButtons(true);
    taxes_->ShowList(false);
    ui_->PluesGrid->show();
    TPluProgress::TListRead read;
    {
        // The grid takes the whole list once the read ends.
        TPluUpdateGuard updates(table_);
        table_.Close();
        usedBarcodes_.Clear();
        table_.Open();
        EditPluForm().ShowAlteTaxeEdit(false);
        TECR_PLU_List records;
        read = progress_->ReadList(
            TPluProgress::TBusyScope::AllControls, kPluItemsTitle,
            [&records](TEcrDevice& ecr, const TDevProgressProc& progress) { return ecr.ReadAllPlues(records, progress); },
            [&] {
                AppendPluRecords(
                    records, table_, usedBarcodes_, [this](int index) { progress_->ShowLoadedEntry(index); },
                    [this](int) { progress_->StepProgress(); });
            });
    }
    progress_->ShowReadResult(read);
}
