#pragma once
// ecrtool, the register from a shell, as a library (ecrtoollib): main()
// hands it the process's streams and the command line; the tests hand it
// string streams and run the very same dispatcher in-process.
//
// Every command gets one run context: its input, output and error streams,
// the progress line, the global options and the messages in the tool's one
// style. A command writes nowhere else, and returns the exit status:
//   0 success;
//   1 the line or the register failed, or an input was refused (the reason
//     is on the error stream);
//   2 the command line was wrong.

#include "core/link/LinkObserver.h"

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

class TEcrDevice;
class TLinkTraceFile;
class TLintelComm;
class TToolContext;

using TToolArgs = std::vector<std::string>;

constexpr int kToolOk = 0;
constexpr int kToolFailed = 1;
constexpr int kToolUsage = 2;

// One line of progress on the error stream, rewritten in place. It is drawn
// only when that stream is a terminal: scripts that capture stderr get the
// messages alone.
class TProgressLine {
public:
    TProgressLine(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

    bool Active() const { return terminal_; }
    // Draws the text unless the line shows it already. clearRest false
    // leaves the rest of the terminal line alone, for a text that only ever
    // grows.
    void Show(const std::string& text, bool clearRest = true);
    // Clears the line, so that what follows starts at the left edge.
    void End();
    // Hands every text to sink instead of drawing it (an empty text for
    // End): a run on several registers draws one line for each itself.
    void Redirect(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

private:
    std::ostream& err_;
    bool terminal_;
    bool shown_ = false;
    std::string text_;
    std::function<void(const std::string&)> sink_;
};

// 100 * position / total, 0 while the total is unknown.
int ProgressPercent(int position, int total);
// "label 3/20", or "label 3/20 (15%)" with the percent.
std::string ProgressText(const std::string& label, int position, int total, bool withPercent);

// How "ecrtool NAME --help" and a usage error of NAME read.
enum class TToolHelp {
    None,           // "--help" is an argument like any other
    Plain,          // "Usage: ecrtool SYNOPSIS"
    WithLineOptions // "Usage: ecrtool [--port N | --device PATH] SYNOPSIS"
};

struct TToolCommand {
    const char* Name;     // the word on the command line
    const char* Synopsis; // what follows the global options in the usage line
    const char* Help;     // one or more lines, shown indented under the synopsis
    TToolHelp OwnHelp;
    // Usage errors end with "Try 'ecrtool NAME --help'." rather than
    // "Try 'ecrtool --help'.".
    bool HintsOwnHelp;
    int (*Run)(TToolContext& context, const TToolArgs& args);
};

// The command table, in name order (the order --help lists them in).
std::span<const TToolCommand> ToolCommands();

class TToolContext {
public:
    TToolContext(std::istream& in, std::ostream& out, std::ostream& err, bool stdinIsTerminal = false,
                 bool stderrIsTerminal = false)
        : In(in), Out(out), Err(err), StdinIsTerminal(stdinIsTerminal), Progress(err, stderrIsTerminal)
    {
    }
    TToolContext(const TToolContext&) = delete;
    TToolContext& operator=(const TToolContext&) = delete;

    std::istream& In;
    std::ostream& Out; // records and replies; texts in UTF-8
    std::ostream& Err; // messages and the progress line
    const bool StdinIsTerminal;
    TProgressLine Progress;

    // The global options.
    int PortNumber = 1;     // --port N: "COM" + N, resolved like the program does
    std::string DevicePath; // --device PATH: opened as given (or a network address); empty when not used
    std::string TraceFile;  // --trace FILE; empty when not used
    // The registers of a run on several at once (--device given more than
    // once, --registers); empty for a run on one register, which the two
    // fields above name.
    struct TRegister {
        std::string Name;   // from the program's list; empty for --device
        int PortNumber = 1;
        std::string DevicePath;
    };
    std::vector<TRegister> Registers;
    // The trace of this run, handed to every link the command opens.
    TLinkObserver* Observer = nullptr;
    // Told of the trace file when it opens and with nullptr before it is put
    // in place: the program puts a killed run's trace in place from its
    // signal handler. May be empty.
    std::function<void(const TLinkTraceFile*)> TraceOpened;
    // Where find looks for ttyS*, ttyUSB* and ttyACM* devices; tests point it
    // at a folder of their own, away from the machine's serial ports.
    std::string SerialDeviceFolder = "/dev/";

    // Asked at every record boundary of a long register run; true stops the
    // work there. The program sets it to "Ctrl+C was pressed".
    std::function<bool()> Interrupted;
    // Called with true before such a run and with false after it: the
    // program catches Ctrl+C only meanwhile. May be empty.
    std::function<void(bool)> CatchInterrupt;

    // The command running; none while the global options are read.
    const TToolCommand* Command = nullptr;

    // "ecrtool NAME: text" (or "ecrtool: text" outside a command) on a line
    // of its own, after clearing the progress line.
    void Say(const std::string& utf8Text);
    // Say, then the exit status 1.
    int Refuse(const std::string& utf8Text);
    // Say, a line pointing to the help, then the exit status 2.
    int Usage(const std::string& utf8Text);
    // A failure of the line or the register: its error chain, as it is,
    // then the exit status 1.
    int Fail(const std::string& codePageText);

    // Writes the bytes to Out and flushes it. False when they did not all
    // arrive (a full disk, a closed pipe): a failure, not a success with
    // lost bytes.
    bool WriteOut(const std::string& bytes);

    // Points the façade at the register the options name.
    void Aim(TEcrDevice& ecr) const;
    // Opens the line the options name at 115200 bit/s; on failure tells the
    // link's error and returns false.
    bool OpenLink(TLintelComm& link);
};

// The whole command line after the program's name: global options, then
// one command with its arguments. Returns the exit status.
int RunEcrTool(TToolContext& context, const TToolArgs& args);
