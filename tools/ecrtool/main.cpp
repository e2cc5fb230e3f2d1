// ecrtool: the library's dispatcher on this process's streams. What belongs
// to the process stays here: where the settings file is, whether the
// streams are terminals, and what Ctrl+C does.

#include "EcrTool.h"

#include "core/base/FileUtil.h"
#include "core/base/ProgramDirs.h"
#include "core/link/MyCPort.h"

#include <csignal>
#include <iostream>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t interruptRequested = 0;
struct sigaction previousAction {};

void OnInterrupt(int)
{
    interruptRequested = 1;
    static const char kNote[] = "\nStopping after the current record (Ctrl+C again quits at once)...\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

// The first Ctrl+C asks the work to stop at a record boundary; the handler
// then falls back to the default, so a second one ends the program at once.
void CatchInterrupt(bool catching)
{
    if (!catching) {
        ::sigaction(SIGINT, &previousAction, nullptr);
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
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
    return RunEcrTool(context, TToolArgs(argv + 1, argv + argc));
}
