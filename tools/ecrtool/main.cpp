// ecrtool: the library's dispatcher on this process's streams. What belongs
// to the process stays here: where the settings file is, whether the
// streams are terminals, and what Ctrl+C does.

#include "EcrTool.h"

#include "core/base/FileUtil.h"
#include "core/base/ProgramDirs.h"
#include "core/link/LinkTrace.h"
#include "core/link/MyCPort.h"

#include <csignal>
#include <iostream>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t interruptRequested = 0;
struct sigaction previousAction {};
struct sigaction quitAction {};

// The trace of the run, while it is open.
const TLinkTraceFile* volatile openTrace = nullptr;

// A run that is ended by a signal (Ctrl+C, kill, the terminal closing)
// leaves its trace in place, as far as it got: the lines are already on
// disk in the temporary file, only the rename is missing. A trace the disk
// cut short is removed and the older file kept, as at a normal end.
void OnQuit(int signal)
{
    if (const TLinkTraceFile* trace = openTrace; trace && trace->Ok() && !trace->TempPath().empty())
        ::rename(trace->TempPath().c_str(), trace->TargetPath().c_str());
    else if (trace && !trace->TempPath().empty())
        ::unlink(trace->TempPath().c_str());
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void KeepTraceOnQuit(const TLinkTraceFile* trace)
{
    openTrace = trace;
    quitAction.sa_handler = trace ? OnQuit : SIG_DFL;
    sigemptyset(&quitAction.sa_mask);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        // A signal the caller told us to ignore (nohup, a background job)
        // stays ignored.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            ::sigaction(signal, &quitAction, nullptr);
    }
}

void OnInterrupt(int)
{
    interruptRequested = 1;
    static const char kNote[] = "\nStopping after the current record (Ctrl+C again quits at once)...\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
    // A second Ctrl+C quits as one does outside such a run.
    ::sigaction(SIGINT, &quitAction, nullptr);
}

// The first Ctrl+C asks the work to stop at a record boundary; a second one
// ends the program at once.
void CatchInterrupt(bool catching)
{
    if (!catching) {
        ::sigaction(SIGINT, &previousAction, nullptr);
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousAction);
}

} // namespace

int main(int argc, char** argv)
{
    InitProgramDirs(ExtractFilePath(OwnExecutablePath(argv[0])) + kProgramFileName);
    SetComPortFolder(DosDevicesDir());
    TToolContext context(std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1, ::isatty(STDERR_FILENO) == 1);
    context.Interrupted = [] { return interruptRequested != 0; };
    context.CatchInterrupt = CatchInterrupt;
    context.TraceOpened = KeepTraceOnQuit;
    return RunEcrTool(context, TToolArgs(argv + 1, argv + argc));
}
