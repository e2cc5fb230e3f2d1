/*
 * Implements the shared progress and busy state of the PLU view. Each TBusySpan raises busyDepth_
 * and calls the view's switch function on entry and again on exit. ProgressProc gives register
 * operations a handler that moves the bar, runs pending events and hands back the abort flag.
 * ReadList ties these steps together for reading a whole list.
 */
#include "gui/plu/PluProgress.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "gui/app/EcrHelpers.h"
#include "gui/app/GuiText.h"
#include "gui/app/MyMessageUnit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

TPluProgress::TPluProgress(QProgressBar* gauge, QLabel* status, QLabel* title, TSwitchControls switchControls)
    : gauge_(gauge), status_(status), title_(title), switchControls_(std::move(switchControls))
{
}

TPluProgress::TBusySpan::TBusySpan(TPluProgress& progress, TBusyScope scope) : progress_(progress), scope_(scope)
{
    // The depth goes up before the controls go off, so ProcessPendingEvents already lets every
    // event through while the switch function runs.
    ++progress_.busyDepth_;
    progress_.switchControls_(scope_, false);
}

TPluProgress::TBusySpan::~TBusySpan()
{
    --progress_.busyDepth_;
    progress_.switchControls_(scope_, true);
}

bool TPluProgress::AskCancel()
{
    if (!abortRequested_)
        return false;
    // During a close the abort stands without a question, so the run ends at this record.
    if (closing_)
        return true;
    status_->setText(FromCp(S_UserCancelOperation));
    // Only Yes cancels: closing the box goes on like No.
    if (MyMessageDlg(S_UserCancelOperation, mtWarning, mbYes | mbNo) == mrYes)
        return true;
    // No, or a box closed some other way, clears the request: the loop goes on, and a later Abort
    // press asks again.
    abortRequested_ = false;
    return false;
}

TDevProgressProc TPluProgress::ProgressProc()
{
    // The handler captures this, so it must not be called after this progress object is gone.
    return [this](int position, int total, bool& abort) {
        gauge_->setMaximum(total);
        gauge_->setValue(position);
        ProcessPendingEvents();
        // Called at each device step, so an Abort pressed during the events just run reaches the
        // device at once.
        abort = abortRequested_;
    };
}

void TPluProgress::StepProgress()
{
    gauge_->setValue(gauge_->value() + 1);
    ProcessPendingEvents();
}

void TPluProgress::ProcessPendingEvents()
{
    QCoreApplication::processEvents(busyDepth_ > 0 ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void TPluProgress::ShowLoadedEntry(int index)
{
    status_->setText(FromCp(S_PluLoaded + std::to_string(index)));
}

TPluProgress::TListRead TPluProgress::ReadList(TBusyScope scope, const char* title, const TReadList& read,
                                               const std::function<void()>& show)
{
    TListRead result;
    result.Start = QDateTime::currentDateTime();
    // The range is only a start: the first progress call sets the maximum to the device's total.
    gauge_->setRange(0, 10);
    ClearAbort();
    status_->clear();
    // The span is opened after the abort flag and status line are cleared, and it stays open
    // through show(). The controls come back on at return, or when show throws.
    TBusySpan span(*this, scope);
    TEcrDevice& ecr = ConfiguredEcrDevice();
    result.Ok = read(ecr, ProgressProc());
    // Once the window is closing, a failed read shows no box.
    if (!result.Ok && !closing_)
        MyMessageDlg(S_FailOperation + ecr.LastError, mtError, mbOK);
    title_->setText(QString::fromLatin1(title));
    gauge_->setValue(0);
    show();
    return result;
}

void TPluProgress::ShowReadResult(const TListRead& read)
{
    ShowOperationResult(read.Ok, abortRequested_, status_, read.Start);
}
