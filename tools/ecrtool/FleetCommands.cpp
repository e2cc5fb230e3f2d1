// ecrtool on several registers at once: the registers' threads, their
// progress lines, Ctrl+C for all of them, and the outcome lines.

#include "FleetCommands.h"
#include "ToolCommands.h"

#include "core/base/CodePage.h"
#include "core/base/Json.h"
#include "core/plu/RegisterFleet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

namespace {

// Characters, not bytes: the names line up on the terminal.
std::size_t Utf8Length(const std::string& text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, a
    // five-letter Cyrillic name of 10 bytes counts as 5.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string PlaceOf(const TToolContext::TRegister& r)
{
    // Port 3 with no device path gives "COM3"; a device path is shown as given.
    return r.DevicePath.empty() ? "COM" + std::to_string(r.PortNumber) : r.DevicePath;
}

// One progress line a register on a terminal, redrawn together by the
// thread that waits for the registers; the workers only leave their texts.
class TBoard {
public:
    // Each label is padded with spaces to the widest one, counted in characters, so that the texts
    // start in one column. For example, "COM1" next to "Shop (COM12)" gets 8 spaces. Every text
    // starts as "waiting".
    TBoard(TToolContext& context) : context_(context)
    {
        // The register's name from the list, when it has one, then where it is.
        std::size_t width = 0;
        for (const TToolContext::TRegister& r : context.Registers) {
            const std::string name = CodePageToUtf8(r.Name);
            places_.push_back(name.empty() ? PlaceOf(r) : name + " (" + PlaceOf(r) + ")");
            width = std::max(width, Utf8Length(places_.back()));
        }
        for (std::string& place : places_)
            place += std::string(width - Utf8Length(place), ' ');
        texts_.assign(places_.size(), "waiting");
    }

    // Called from the worker threads, so the text is changed under the mutex. An empty text is
    // ignored: a redirected End sends one, and the last text should stay. Index must lie within
    // the registers.
    void Set(int index, const std::string& text)
    {
        if (text.empty())
            return;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (texts_[static_cast<std::size_t>(index)] != text) {
            texts_[static_cast<std::size_t>(index)] = text;
            dirty_ = true;
        }
    }

    // Draws only on a terminal, and only when a text changed since the last frame. Each frame
    // after the first moves the cursor up by the number of registers and rewrites every line,
    // erasing its old tail. The frame is built under the lock but written outside it.
    void Draw()
    {
        if (!context_.Progress.Active())
            return;
        std::string frame;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!dirty_ && drawn_)
                return;
            dirty_ = false;
            if (drawn_)
                frame = "\r\x1b[" + std::to_string(places_.size()) + "A";
            for (std::size_t i = 0; i < places_.size(); ++i)
                frame += places_[i] + "  " + texts_[i] + "\x1b[K\n";
            drawn_ = true;
        }
        context_.Err << frame;
        context_.Err.flush();
    }

    // Takes the lines away again, so that the summary stands where they began.
    void Clear()
    {
        // Moves up to the first line and erases to the end of the screen, so the summary takes
        // their place. It runs only on the watching thread, after the last Draw.
        if (!drawn_)
            return;
        drawn_ = false;
        context_.Err << "\r\x1b[" + std::to_string(places_.size()) + "A\x1b[J";
        context_.Err.flush();
    }

private:
    TToolContext& context_;
    std::vector<std::string> places_;
    std::vector<std::string> texts_;
    std::mutex mutex_;
    bool dirty_ = true;
    bool drawn_ = false;
};

// Runs work on a thread of its own while this thread draws the progress
// lines and passes Ctrl+C on to abort, until work has ended.
void Watch(TToolContext& context, TBoard& board, std::atomic<bool>& abort, const std::function<void()>& work)
{
    // Ctrl+C is caught before the work starts, and released only after the thread has been joined.
    if (context.CatchInterrupt)
        context.CatchInterrupt(true);
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::thread runner;
    // If no thread can be made, the work runs on this thread. Finished is then already set, so
    // Interrupted is never asked and the board is drawn only once, at the end.
    try {
        runner = std::thread([&] {
            work();
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            ended.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the work runs here, without a watcher.
        work();
        finished = true;
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished) {
        // The wait ends after 100 ms even without a notification, so Ctrl+C is noticed and the
        // board redrawn at least that often. Abort is only ever set, never cleared.
        ended.wait_for(lock, std::chrono::milliseconds(100));
        if (context.Interrupted && context.Interrupted())
            abort = true;
        // The wait's mutex is released while drawing, so the worker can mark itself finished
        // meanwhile.
        lock.unlock();
        board.Draw();
        lock.lock();
    }
    lock.unlock();
    if (runner.joinable())
        runner.join();
    // This last frame shows the final words (done, failed, aborted) before Clear takes the lines
    // away.
    board.Draw();
    board.Clear();
    if (context.CatchInterrupt)
        context.CatchInterrupt(false);
}

// Each line becomes one JSON string, and a final newline adds no empty element. For example,
// "a\n\nb\n" gives ["a","","b"], and an empty text gives [].
std::string JsonLines(const std::string& text)
{
    std::string array = "[";
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (array.size() > 1)
            array += ",";
        array += JsonString(text.substr(start, end - start));
        start = end + 1;
    }
    return array + "]";
}

// For example, {3,7} gives [3,7], and no numbers give [].
std::string NumberArray(const std::vector<uint32_t>& numbers)
{
    std::string array = "[";
    for (const uint32_t n : numbers)
        array += (array.size() > 1 ? "," : "") + std::to_string(n);
    return array + "]";
}

// The outcome line's first members: which register, and how it ended.
std::string LineStart(const TToolContext& context, std::size_t index, bool ok, const char* phase)
{
    // The register number counts from 1. Phase is written between quotes as it is, so callers pass
    // fixed words.
    const TToolContext::TRegister& r = context.Registers[index];
    return "{\"register\":" + std::to_string(index + 1) + ",\"name\":" + JsonString(CodePageToUtf8(r.Name)) +
           ",\"place\":" + JsonString(PlaceOf(r)) + ",\"ok\":" + (ok ? "true" : "false") + ",\"phase\":\"" + phase +
           "\"";
}

// The lines out, then the summary; 0 only when every register succeeded.
int Finish(TToolContext& context, const std::string& lines, const std::vector<bool>& ok, bool stopped)
{
    // When the lines cannot be written, the status is 1 and no summary is said.
    if (!context.WriteOut(lines))
        return kToolFailed;
    const auto succeeded = std::count(ok.begin(), ok.end(), true);
    std::string summary = std::to_string(succeeded) + " of " + std::to_string(ok.size()) + " registers succeeded";
    // For example, two successes out of three, with COM4 failing, end in "2 of 3 registers
    // succeeded; not: COM4" and status 1. An empty register list counts as all succeeded.
    if (succeeded == static_cast<long>(ok.size())) {
        context.Say(summary);
        return kToolOk;
    }
    if (stopped)
        summary += ", stopped by the user";
    summary += "; not:";
    for (std::size_t i = 0; i < ok.size(); ++i)
        if (!ok[i])
            summary += " " + PlaceOf(context.Registers[i]);
    return context.Refuse(summary);
}

// The phases that carry counts get words that read well before "3/20"; the others use the fleet's
// own phase name.
const char* ProgressWord(TFleetPhase phase)
{
    switch (phase) {
    case TFleetPhase::Reading: return "Reading PLUs";
    case TFleetPhase::Sending: return "Sending PLUs";
    case TFleetPhase::Verifying: return "Verified";
    default: return FleetPhaseName(phase);
    }
}

// The backup's file name from the pattern: a serial number may hold
// anything, but only a plain name goes into a path.
std::string FileNamePart(const std::string& text)
{
    // Every character outside letters, digits, '-', '_' and '.' becomes '_', so "AB 12/3" gives
    // "AB_12_3". An empty result gives "_", and "." or ".." get a leading '_', so no part names
    // the current or parent folder.
    std::string part;
    for (const char c : text)
        part += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    if (part.empty() || part == "." || part == "..")
        part = "_" + part;
    return part;
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    // The search resumes after the inserted text, so a replacement that contains what is being
    // replaced is not expanded again. For example, "{n}-{n}" with "2" gives "2-2".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

// Only these commands take a list of registers.
bool WorksOnRegisters(const TToolCommand& command)
{
    return std::strcmp(command.Name, "send") == 0 || std::strcmp(command.Name, "backup") == 0 ||
           std::strcmp(command.Name, "restore") == 0;
}

// Each register gets a context of its own, with string streams and a fresh copy of input. The
// work's messages and output therefore stay apart, and become that register's outcome line after
// all have ended.
int RunOnRegisters(TToolContext& context, const std::string& input,
                   const std::function<int(TToolContext& register_, int index, TRegisterWork& work)>& work)
{
    const std::size_t count = context.Registers.size();
    // Status starts as 1, so a register whose work never set it counts as failed.
    struct TResult {
        int Status = kToolFailed;
        std::atomic<bool> SawAbort{false};
        std::string Out, Err;
        TRegisterWork Work;
    };
    std::vector<TResult> results(count);
    std::atomic<bool> abort{false};
    TBoard board(context);
    Watch(context, board, abort, [&] {
        ::RunOnEveryRegister(static_cast<int>(count), [&](int index) {
            TResult& result = results[static_cast<std::size_t>(index)];
            std::istringstream in(input);
            std::ostringstream out, err;
            TToolContext one(in, out, err);
            const TToolContext::TRegister& r = context.Registers[static_cast<std::size_t>(index)];
            one.PortNumber = r.PortNumber;
            one.DevicePath = r.DevicePath;
            one.Command = context.Command;
            one.SerialDeviceFolder = context.SerialDeviceFolder;
            // The shared abort is turned into this register's Interrupted, which also records that
            // the register saw it; that is what makes its phase "aborted" rather than "failed".
            one.Interrupted = [&abort, &result] {
                if (!abort.load())
                    return false;
                result.SawAbort = true;
                return true;
            };
            // The register's progress texts go to its line on the board instead of the terminal.
            one.Progress.Redirect([&board, index](const std::string& text) { board.Set(index, text); });
            try {
                result.Status = work(one, index, result.Work);
            } catch (const std::exception& e) {
                err << e.what() << "\n";
                result.Status = kToolFailed;
            }
            result.Out = out.str();
            result.Err = err.str();
            // These are the same words the outcome line's phase uses below.
            board.Set(index, result.Status == kToolOk ? "done" : result.SawAbort ? "aborted" : "failed");
        });
    });

    std::string lines;
    std::vector<bool> ok(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TResult& r = results[i];
        ok[i] = r.Status == kToolOk;
        const char* phase = ok[i] ? "done" : r.SawAbort ? "aborted" : "failed";
        // Work.Members is inserted as it is, so the work sets it to text that begins with a comma,
        // or leaves it empty.
        lines += LineStart(context, i, ok[i], phase) + r.Work.Members + ",\"output\":" + JsonLines(r.Out) +
                 ",\"messages\":" + JsonLines(r.Err) + "}\n";
    }
    return Finish(context, lines, ok, abort.load());
}

int SendChangesToEveryRegister(TToolContext& context, const PluTable& table)
{
    std::vector<TEcrTarget> targets;
    for (const TToolContext::TRegister& r : context.Registers)
        targets.push_back({r.PortNumber, r.DevicePath, nullptr});
    std::atomic<bool> abort{false};
    TBoard board(context);
    std::vector<TFleetOutcome> outcomes;
    Watch(context, board, abort, [&] {
        outcomes = SendChangesToRegisters(
            table, targets, kRegisterPluLimits,
            [&board](const TFleetProgress& p) {
                // Reading, sending and verifying show counts, such as "Sending PLUs 3/20"; every
                // other phase shows its word alone.
                const bool counted = p.Phase == TFleetPhase::Reading || p.Phase == TFleetPhase::Sending ||
                                     p.Phase == TFleetPhase::Verifying;
                board.Set(p.Register, counted ? ProgressText(ProgressWord(p.Phase), p.Done, p.Total, false)
                                              : std::string(ProgressWord(p.Phase)));
            },
            abort);
    });

    std::string lines;
    std::vector<bool> ok(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const TFleetOutcome& o = outcomes[i];
        const TPluChangesReport& report = o.Report;
        ok[i] = o.Ok();
        std::vector<uint32_t> differs, invalid, failed;
        for (const TPluChangeOutcome& row : report.Rows) {
            // Rows that differ and rows left unverified are both listed under notVerified.
            if (row.Result == TPluChangeResult::Differs || row.Result == TPluChangeResult::Unverified)
                differs.push_back(row.Sent.Number);
            else if (row.Result == TPluChangeResult::Failed)
                failed.push_back(row.Sent.Number);
        }
        for (const TECR_PLU& plu : o.Invalid)
            invalid.push_back(plu.Number);
        lines += LineStart(context, i, ok[i], FleetPhaseName(o.Phase)) +
                 ",\"changed\":" + std::to_string(o.Count.Changed) + ",\"new\":" + std::to_string(o.Count.New) +
                 ",\"written\":" + std::to_string(report.Save.Written) +
                 ",\"verified\":" + std::to_string(report.Count(TPluChangeResult::Verified)) +
                 ",\"notVerified\":" + NumberArray(differs) + ",\"invalid\":" + NumberArray(invalid) +
                 ",\"failed\":" + NumberArray(failed) +
                 ",\"notSent\":" + std::to_string(report.Count(TPluChangeResult::NotSent));
        // The error is converted from the code page to UTF-8 for the JSON line.
        if (!o.Error.empty())
            lines += ",\"error\":" + JsonString(CodePageToUtf8(o.Error));
        lines += "}\n";
    }
    return Finish(context, lines, ok, abort.load());
}

int BackupEveryRegister(TToolContext& context, const TToolArgs& args)
{
    // At most one argument is taken. A lone argument that is empty or starts with '-' is refused
    // as an unknown option.
    if (args.size() > 1 || (args.size() == 1 && (args[0].empty() || args[0][0] == '-')))
        return context.Usage(args.size() == 1 ? "unknown option '" + args[0] + "'" : "takes one name PATTERN");
    // With no argument each register writes "{serial}.json".
    const std::string pattern = args.empty() ? "{serial}.json" : args[0];
    if (pattern.find("{serial}") == std::string::npos && pattern.find("{n}") == std::string::npos &&
        pattern.find("{name}") == std::string::npos)
        return context.Usage("the name pattern '" + pattern +
                             "' holds none of {serial}, {n}, {name}: every register would write the same file");
    // Two registers whose names come out the same (a serial number that
    // repeats, two registers of one name) must not write over each other:
    // the first to finish keeps the file, the other fails and says so.
    std::mutex mutex;
    // The backups run on several threads at once, so taken is read and changed only under the
    // mutex.
    std::set<std::string> taken;
    return RunOnRegisters(context, "", [&](TToolContext& one, int index, TRegisterWork& work) {
        std::string written;
        const TToolContext::TRegister& r = context.Registers[static_cast<std::size_t>(index)];
        const int status = BackupRegister(
            one,
            [&](const TECR_DeviceInfo& info, std::string& path, std::string& error) {
                // When the pattern needs a serial number and the register gives none, that
                // register fails rather than writing a name with an empty part.
                if (pattern.find("{serial}") != std::string::npos && info.SerialNumber.empty()) {
                    error = "the register gave no serial number to name the file after";
                    return false;
                }
                // FileNamePart turns braces into '_', so an inserted part cannot add another
                // placeholder. For example, "{name}-{serial}.json" with the name "Shop" and the
                // serial "AB 1" gives "Shop-AB_1.json".
                path = ReplaceAll(pattern, "{serial}", FileNamePart(CodePageToUtf8(info.SerialNumber)));
                path = ReplaceAll(path, "{n}", std::to_string(index + 1));
                path = ReplaceAll(path, "{name}", FileNamePart(CodePageToUtf8(r.Name)));
                const std::lock_guard<std::mutex> lock(mutex);
                // A path already in the set fails this register, and the earlier one keeps it.
                if (!taken.insert(path).second) {
                    error = "'" + path + "' is the file of another register of this run";
                    return false;
                }
                return true;
            },
            &written);
        // When no file was written, the file member is null.
        work.Members = ",\"file\":" + (written.empty() ? std::string("null") : JsonString(written));
        return status;
    });
}
