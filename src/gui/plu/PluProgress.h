#pragma once
// What the PLU view's long operations share, whether they work on the
// article list or on the alte taxe list: the progress bar, the status line
// and the Abort request; the view's commands off while one runs; and the
// steps of reading a whole list from the register.
//
// The view owns one and hands it to the parts that run operations; which
// controls go off is the view's knowledge, passed in as a function.

#include "core/device/EcrDeviceUnit.h"

#include <QDateTime>
#include <functional>

class QLabel;
class QProgressBar;

class TPluProgress {
public:
    // What an operation switches off: every command of the view and both
    // grids, or only the commands that talk to the register (the tax list
    // read, which leaves the tax list mode's own state alone). The main
    // window's navigation goes off with either.
    enum class TBusyScope { AllControls, RegisterCommands };
    // Switches the controls of a scope off (false) or on again (true).
    using TSwitchControls = std::function<void(TBusyScope scope, bool enable)>;

    TPluProgress(QProgressBar* gauge, QLabel* status, QLabel* title, TSwitchControls switchControls);

    // An operation's span: the controls of its scope off, on again on every
    // way out.
    class TBusySpan {
    public:
        TBusySpan(TPluProgress& progress, TBusyScope scope);
        ~TBusySpan();
        TBusySpan(const TBusySpan&) = delete;
        TBusySpan& operator=(const TBusySpan&) = delete;

    private:
        TPluProgress& progress_;
        TBusyScope scope_;
    };

    // Set by the Abort button; every operation clears it when it starts.
    void RequestAbort() { abortRequested_ = true; }
    void ClearAbort()
    {
        if (!closing_)
            abortRequested_ = false;
    }
    bool AbortRequested() const { return abortRequested_; }
    // The window closes once the running operation ended: the abort stands
    // without the question, and no operation starts after it.
    void AbortForClose()
    {
        closing_ = true;
        abortRequested_ = true;
    }
    // The user chose to close: the boxes an aborted operation would show on
    // its way out would only hold the window up.
    bool Closing() const { return closing_; }
    void CancelClose()
    {
        closing_ = false;
        abortRequested_ = false;
    }
    bool Busy() const { return busyDepth_ > 0; }
    // Asked before each row of a Save loop while Abort was pressed: true
    // (Yes) cancels, No goes on with the request cleared.
    bool AskCancel();

    // The progress handler of every register operation: moves the bar, lets
    // pending events run, passes the abort request on.
    TDevProgressProc ProgressProc();
    // The bar one step on, pending events run.
    void StepProgress();
    // Lets the window repaint. Inside a span every event runs (the commands
    // are off, Abort acts); outside one no user input does, so that no
    // click starts a second register operation inside this one.
    void ProcessPendingEvents();
    // The status line while a list is filled: "PLU loaded" and the entry.
    void ShowLoadedEntry(int index);

    // Reading a whole list, the same for the articles and the taxes: the
    // bar restarts, Abort is cleared, the controls of scope go off, read
    // runs on the register the settings name (a failure is shown with the
    // façade's reason), the title becomes title and show fills the list
    // with whatever was read. An error from show ends the read with it,
    // after the controls are back on.
    struct TListRead {
        bool Ok = false;
        QDateTime Start;
    };
    using TReadList = std::function<bool(TEcrDevice& ecr, const TDevProgressProc& progress)>;
    TListRead ReadList(TBusyScope scope, const char* title, const TReadList& read, const std::function<void()>& show);
    // The end of a list read (ShowOperationResult): cancelled when Abort
    // was pressed.
    void ShowReadResult(const TListRead& read);

private:
    QProgressBar* gauge_;
    QLabel* status_;
    QLabel* title_;
    TSwitchControls switchControls_;
    bool abortRequested_ = false;
    bool closing_ = false;
    int busyDepth_ = 0;
};
