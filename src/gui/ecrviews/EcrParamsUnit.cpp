/*
 * Reads advertising lines or cashiers from the register, lets the user edit them in a dialog, and
 * writes them back. Each handler makes two separate RunOnRegister calls, one to read and one to
 * write, so nothing is held open while the dialog is shown. A failed read shows the last error and
 * opens no dialog. Declining the dialog writes nothing. A write always ends in a message, either
 * success or failure with its reason.
 */
#include "gui/ecrviews/EcrParamsUnit.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/device/EcrDeviceUnit.h"
#include "gui/app/Application.h"
#include "gui/app/LngTranslate.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/ecrviews/EcrAdvLinesUnit.h"
#include "gui/ecrviews/EcrOperatorsDlgUnit.h"
#include "gui/ecrviews/ViewLook.h"
#include "ui_EcrParamsUnit.h"

#include <QApplication>
#include <functional>

namespace {

// One façade operation under a busy cursor, on the register the settings
// name.
bool RunOnRegister(const std::function<bool(TEcrDevice& ecr)>& operation)
{
    TEcrDevice& ecr = ConfiguredEcrDevice();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor is restored only once the operation has returned, and the operation's result
    // passes through unchanged.
    const bool ok = operation(ecr);
    QApplication::restoreOverrideCursor();
    return ok;
}

void ShowFailure()
{
    // A failure never shows the success tick.
    MyMessageDlg(S_FailOperation + "\r\n" + EcrDevice.LastError, mtError, mbOK);
}

void ShowWriteResult(bool ok)
{
    if (ok)
        MyMessageDlg(S_SuccesOperation, mtInformation, mbOK);
    else
        ShowFailure();
}

} // namespace

TEcrParamsFrame::TEcrParamsFrame(QWidget* parent) : QWidget(parent), ui_(new Ui::TEcrParamsFrame)
{
    ui_->setupUi(this);
    MarkLanguageWindow(this);
    ApplyViewLook(this, ui_->pnlParams);
    connect(ui_->btnAdvLines, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnAdvLinesClick(); }); });
    connect(ui_->btnOperators, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnOperatorsClick(); }); });
    connect(ui_->btnBackup, &QPushButton::clicked, this, [this] { RunHandler([this] { btnBackupClick(); }); });
    connect(ui_->btnRestore, &QPushButton::clicked, this, [this] { RunHandler([this] { btnRestoreClick(); }); });
    // Set at construction, so the backup buttons have their captions before any language change
    // arrives.
    SetBackupCaptions();
}

TEcrParamsFrame::~TEcrParamsFrame()
{
    delete ui_;
}

void TEcrParamsFrame::btnAdvLinesClick()
{
    TECR_AdvLines lines{};
    bool isFiscal = false;
    if (!RunOnRegister([&](TEcrDevice& ecr) { return ecr.ReadAdvLines(lines, isFiscal); })) {
        ShowFailure();
        return;
    }
    TEcrAdvLinesDlg dialog(window());
    dialog.FillLines(lines);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The read values in lines are overwritten with the edited ones, and only those reach
    // WriteAdvLines.
    dialog.TakeLines(lines);
    ShowWriteResult(RunOnRegister([&](TEcrDevice& ecr) { return ecr.WriteAdvLines(lines); }));
}

void TEcrParamsFrame::btnOperatorsClick()
{
    TECR_Cashiers cashiers;
    if (!RunOnRegister([&](TEcrDevice& ecr) { return ecr.GetCashiers(cashiers); })) {
        ShowFailure();
        return;
    }
    TEcrOperatorsDlgUnit dialog(window());
    dialog.FillCashiers(cashiers);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Emptied first, so the list that is written starts from the dialog's cashiers alone and not
    // from the read list with them added.
    cashiers.clear();
    dialog.TakeCashiers(cashiers);
    ShowWriteResult(RunOnRegister([&](TEcrDevice& ecr) { return ecr.WriteCashiers(cashiers); }));
}
