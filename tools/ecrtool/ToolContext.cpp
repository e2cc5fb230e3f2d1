// The run context's progress line and messages: the one place that decides
// how ecrtool's output looks.

#include "EcrTool.h"

#include "core/base/CodePage.h"
#include "core/device/EcrDeviceUnit.h"
#include "core/link/LintelCommUnit.h"

#include <ostream>

// With a sink, every text goes to it unfiltered and nothing is drawn; otherwise only a terminal
// shows it, and a repeat of the shown text is skipped. "\r" returns to the line's start, and
// "\x1b[K" erases whatever a longer earlier text left after it.
void TProgressLine::Show(const std::string& text, bool clearRest)
{
    if (sink_) {
        sink_(text);
        return;
    }
    if (!terminal_ || (shown_ && text == text_))
        return;
    text_ = text;
    shown_ = true;
    err_ << "\r" + text + (clearRest ? "\x1b[K" : "");
    err_.flush();
}

void TProgressLine::End()
{
    // An empty text tells the sink that the line has ended.
    if (sink_) {
        sink_(std::string());
        return;
    }
    // Nothing is cleared when nothing was drawn, so End may be called any number of times.
    if (!shown_)
        return;
    shown_ = false;
    err_ << "\r\x1b[K";
    err_.flush();
}

int ProgressPercent(int position, int total)
{
    // The 64-bit product keeps large counts from overflowing: position 3 of total 7 gives 300/7 =
    // 42; total 0 gives 0.
    return total > 0 ? static_cast<int>(100LL * position / total) : 0;
}

std::string ProgressText(const std::string& label, int position, int total, bool withPercent)
{
    // For example, "Reading PLUs 3/7 (42%)".
    std::string text = label + " " + std::to_string(position) + "/" + std::to_string(total);
    if (withPercent)
        text += " (" + std::to_string(ProgressPercent(position, total)) + "%)";
    return text;
}

void TToolContext::Say(const std::string& utf8Text)
{
    // The progress line is cleared first, so the message starts on a clean line.
    Progress.End();
    Err << "ecrtool" + (Command ? " " + std::string(Command->Name) : std::string()) + ": " + utf8Text + "\n";
    Err.flush();
}

int TToolContext::Refuse(const std::string& utf8Text)
{
    Say(utf8Text);
    return kToolFailed;
}

int TToolContext::Usage(const std::string& utf8Text)
{
    Say(utf8Text);
    const bool own = Command && Command->HintsOwnHelp;
    Err << "Try 'ecrtool " + (own ? std::string(Command->Name) + " " : std::string()) + "--help'.\n";
    Err.flush();
    return kToolUsage;
}

int TToolContext::Fail(const std::string& codePageText)
{
    Progress.End();
    // Unlike Say, this has no "ecrtool:" prefix.
    Err << CodePageToUtf8(codePageText) + "\n";
    Err.flush();
    return kToolFailed;
}

bool TToolContext::WriteOut(const std::string& bytes)
{
    Out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Out.flush();
    // The stream's state after the flush reports a failed write to the caller.
    return static_cast<bool>(Out);
}

void TToolContext::Aim(TEcrDevice& ecr) const
{
    ecr.SetTarget({PortNumber, DevicePath, Observer});
}

bool TToolContext::OpenLink(TLintelComm& link)
{
    // Before the open: a port that does not open is in the trace too.
    link.SetObserver(Observer);
    // An empty DevicePath means the link is opened by its port number.
    const bool open = DevicePath.empty() ? link.OpenPort(static_cast<uint8_t>(PortNumber), 2)
                                         : link.OpenDevice(DevicePath, 2);
    if (!open)
        Fail(link.LastError());
    return open;
}
