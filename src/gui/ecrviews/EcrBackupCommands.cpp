// The ECR parameters view's backup and restore commands: the core's register
// content, backup file and restore plan (core/backup), shown and asked for.

#include "gui/ecrviews/EcrParamsUnit.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/backup/BackupFile.h"
#include "core/base/CodePage.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "gui/app/MyMessageUnit.h"
#include "ui_EcrParamsUnit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QProgressDialog>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// While it lives the view's commands are off and busy tells the rest of
// the program so, and a progress dialog shows the work whenever the work
// reports; Cancel (or Esc, or the close box) asks the work to stop at the
// next record boundary.
class TRegisterWork {
public:
    TRegisterWork(QWidget* view, std::vector<QWidget*> commands, std::function<void(bool busy)> busy,
                  const std::string& title)
        : commands_(std::move(commands)), busy_(std::move(busy)), ecr_(ConfiguredEcrDevice()), dialog_(view->window())
    {
        dialog_.setObjectName(QStringLiteral("RegisterProgress"));
        dialog_.setWindowTitle(FromCp(title));
        dialog_.setWindowModality(Qt::NonModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(0);
        dialog_.setCancelButtonText(FromCp(S_ProgressCancel));
        FitTitleAndTexts();
        Enable(false);
    }
    ~TRegisterWork() { Enable(true); }
    TRegisterWork(const TRegisterWork&) = delete;
    TRegisterWork& operator=(const TRegisterWork&) = delete;

    // The register the work talks to: the one the settings name.
    TEcrDevice& Register() { return ecr_; }
    TRegisterProgress Progress()
    {
        return [this](TRegisterStep step, int position, int total, bool& abort) {
            const bool reading = step <= TRegisterStep::ReadAdvLines;
            dialog_.setLabelText(FromCp(reading ? S_ReadingRegister : S_WritingRegister));
            dialog_.setMaximum(std::max(total, 1));
            dialog_.setValue(std::clamp(position, 0, std::max(total, 1)));
            if (!dialog_.isVisible())
                dialog_.show();
            QCoreApplication::processEvents();
            abort = abort || dialog_.wasCanceled();
        };
    }
    // Before a box: the dialog goes, and a cancel asked for is forgotten.
    void Hide()
    {
        dialog_.hide();
        dialog_.reset();
    }

private:
    // The window manager cuts a title longer than its window, and a longer
    // text would widen the window under the user's eyes: from the start the
    // window is as wide as its title (with room for the title bar's buttons)
    // and as its longer text.
    void FitTitleAndTexts()
    {
        QFont titleFont = dialog_.font();
        titleFont.setBold(true);
        constexpr int kTitleBarButtons = 140;
        int width = QFontMetrics(titleFont).horizontalAdvance(dialog_.windowTitle()) + kTitleBarButtons;
        for (const std::string* text : {&S_WritingRegister, &S_ReadingRegister}) {
            dialog_.setLabelText(FromCp(*text));
            width = std::max(width, dialog_.sizeHint().width());
        }
        // Left with the reading text: every work starts by reading.
        dialog_.setMinimumWidth(width);
        dialog_.resize(width, dialog_.sizeHint().height());
    }

    void Enable(bool enable)
    {
        for (QWidget* command : commands_)
            command->setEnabled(enable);
        busy_(!enable);
    }

    std::vector<QWidget*> commands_;
    std::function<void(bool)> busy_;
    TEcrDevice& ecr_;
    QProgressDialog dialog_;
};

// The file the user picks, as the file system names it; empty when the
// dialog was cancelled.
std::string ChooseBackupFile(QWidget* view, QFileDialog::AcceptMode mode, const std::string& caption)
{
    QString title = FromCp(caption);
    if (title.endsWith(QStringLiteral("...")))
        title.chop(3);
    QFileDialog dialog(view->window(), title);
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? QStringLiteral("BackupDialog")
                                                         : QStringLiteral("RestoreDialog"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters({FromCp(S_BackupFiles) + QStringLiteral(" (*.json)")});
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

// The core's texts are UTF-8 where they carry a file name; the box shows
// Windows-1251.
std::string Shown(const std::string& utf8)
{
    return Utf8ToCodePage(utf8).value_or(utf8);
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

void ShowFailure(const std::string& text)
{
    // A failure never shows the success tick.
    MyMessageDlg(S_FailOperation + "\r\n" + text, mtError, mbOK);
}

// A read or a run that did not get done: the box that says so, with what
// the register holds by now. False when the work went through.
bool ShowUndone(TRunResult result, const TEcrDevice& ecr, const std::string& soFar)
{
    if (result == TRunResult::Aborted)
        MyMessageDlg(S_OperationCanceled + (soFar.empty() ? "" : "\r\n" + soFar), mtWarning, mbOK);
    else if (result == TRunResult::Failed)
        ShowFailure(ecr.LastError + (soFar.empty() ? "" : "\r\n" + soFar));
    return result != TRunResult::Done;
}

} // namespace

void TEcrParamsFrame::SetBackupCaptions()
{
    // The two buttons sit on a panel that the language files' walk does not
    // enter: their captions are the catalogue's.
    MarkLanguageWindow(ui_->pnlBackup);
    ui_->btnBackup->setText(FromCp(S_BackupRegister));
    ui_->btnRestore->setText(FromCp(S_RestoreRegister));
}

void TEcrParamsFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        SetBackupCaptions();
    QWidget::changeEvent(event);
}

void TEcrParamsFrame::btnBackupClick()
{
    const std::string path = ChooseBackupFile(this, QFileDialog::AcceptSave, S_BackupRegister);
    if (path.empty())
        return;
    TRegisterWork work(this, {ui_->btnAdvLines, ui_->btnOperators, ui_->btnBackup, ui_->btnRestore},
                       [this](bool busy) { emit BusyChanged(busy); }, S_BackupRegister);
    TRegisterBackup backup;
    backup.Time = BackupTimeNow();
    const TRunResult read = ReadRegisterContent(work.Register(), backup.Content, work.Progress());
    work.Hide();
    if (ShowUndone(read, work.Register(), ""))
        return;
    std::string error;
    if (!WriteBackupFile(path, backup, error)) {
        ShowFailure(Shown(error));
        return;
    }
    MyMessageDlg(S_RegisterBackedUp + Shown(path), mtInformation, mbOK);
}

void TEcrParamsFrame::btnRestoreClick()
{
    const std::string path = ChooseBackupFile(this, QFileDialog::AcceptOpen, S_RestoreRegister);
    if (path.empty())
        return;
    // The whole file is checked before the register hears a word.
    TRegisterBackup backup;
    std::string error;
    if (!ReadBackupFile(path, backup, error)) {
        ShowFailure(Shown(error));
        return;
    }
    TRegisterWork work(this, {ui_->btnAdvLines, ui_->btnOperators, ui_->btnBackup, ui_->btnRestore},
                       [this](bool busy) { emit BusyChanged(busy); }, S_RestoreRegister);
    TRegisterContent target;
    const TRunResult read = ReadRegisterContent(work.Register(), target, work.Progress());
    work.Hide();
    if (ShowUndone(read, work.Register(), ""))
        return;
    const TRestorePlan plan = PlanRestore(backup.Content, target);
    const std::string planText = Lines(RestorePlanLines(plan));
    if (plan.Empty()) {
        MyMessageDlg(planText, mtInformation, mbOK);
        return;
    }
    if (MyMessageDlg(planText + "\r\n\r\n" + S_ConfirmRestore, mtConfirmation, mbYes | mbNo) != mrYes)
        return;

    TRestoreReport report;
    const TRunResult run = RunRestorePlan(work.Register(), plan, work.Progress(), report);
    const std::string soFar = S_RestoreStopped + RestoreReportText(plan, report);
    TRestorePlan left;
    const TRunResult check =
        run == TRunResult::Done ? CheckRestored(work.Register(), backup.Content, work.Progress(), left) : run;
    work.Hide();
    if (ShowUndone(check, work.Register(), soFar))
        return;
    if (!left.Empty())
        ShowFailure(S_RestoreMismatch + "\r\n" + Lines(RestorePlanLines(left)));
    else
        MyMessageDlg(S_SuccesOperation, mtInformation, mbOK);
}
