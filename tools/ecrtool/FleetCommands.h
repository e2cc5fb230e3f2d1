#pragma once
// ecrtool on several registers at once (--device given more than once,
// --registers): every register gets a thread, a connection and a run
// context of its own; the run ends when every register has ended. stdout
// gets one JSON object a line for each register, in the order given; on a
// terminal stderr shows a progress line for each while they run.

#include "EcrTool.h"

#include "core/plu/PluTable.h"

#include <functional>
#include <string>

// Whether the command runs on several registers (send, backup, restore).
bool WorksOnRegisters(const TToolCommand& command);

// What one register's run adds to its outcome line: JSON members after the
// common ones, each beginning with ','.
struct TRegisterWork {
    std::string Members;
};

// Runs work for every register of context.Registers, each with a run
// context of its own aimed at it: its input reads input, its output and
// messages become the outcome line's "output" and "messages", its progress
// goes to the register's line, and its Interrupted answers Ctrl+C (which
// this catches meanwhile). Status 0 only when every work returned 0.
int RunOnRegisters(TToolContext& context, const std::string& input,
                   const std::function<int(TToolContext& register_, int index, TRegisterWork& work)>& work);

// send --changed on every register at once, through the core's
// SendChangesToRegisters.
int SendChangesToEveryRegister(TToolContext& context, const PluTable& table);

// backup on every register at once: args is empty or a name PATTERN.
int BackupEveryRegister(TToolContext& context, const TToolArgs& args);
