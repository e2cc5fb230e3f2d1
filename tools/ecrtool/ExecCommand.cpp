// ecrtool exec: one raw transaction with the register.

#include "ToolCommands.h"

#include "core/base/CodePage.h"
#include "core/base/FileUtil.h"
#include "core/link/LintelCommUnit.h"

#include <istream>
#include <iterator>

namespace {

// With "-" the data is the whole of standard input, read to its end; only a bad stream counts as a
// failure, so an empty input gives empty data. Any other name is read from that file.
bool ReadData(TToolContext& context, const std::string& file, std::string& data)
{
    if (file == "-") {
        data.assign(std::istreambuf_iterator<char>(context.In), std::istreambuf_iterator<char>());
        return !context.In.bad();
    }
    return ReadWholeFile(file, data);
}

} // namespace

int RunExec(TToolContext& context, const TToolArgs& args)
{
    std::vector<std::string> words;
    std::string dataFile;
    bool haveDataFile = false;
    bool optionsEnded = false;
    // A "--" ends the options, so that a later word such as "--data-file" goes to the register as
    // it is. Every other word is converted to Windows-1251, and the first one is the register
    // command.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && a == "--data-file") {
            if (i + 1 >= args.size())
                return context.Usage("--data-file needs a file name");
            dataFile = args[++i];
            haveDataFile = true;
        } else if (!optionsEnded && a.rfind("--data-file=", 0) == 0) {
            // 12 is the length of "--data-file=", so "--data-file=in.bin" gives "in.bin".
            dataFile = a.substr(12);
            haveDataFile = true;
        } else {
            const auto bytes = Utf8ToCodePage(a);
            if (!bytes)
                return context.Usage("'" + a + "' has characters that Windows-1251 cannot hold");
            words.push_back(*bytes);
        }
    }
    if (words.empty())
        return context.Usage("no register command given");

    std::string data;
    // Without --data-file the data stays empty. After ExecText the same string holds the reply,
    // which is what is written out.
    if (haveDataFile && !ReadData(context, dataFile, data))
        return context.Refuse("cannot read '" + dataFile + "'");

    TLintelComm link(0);
    if (!context.OpenLink(link))
        return kToolFailed;
    link.Unlock(); // as the device layer does: a register that answers oddly may still work

    TLinkProgressEvent progress;
    int sent = 0;
    int received = 0;
    // Without a terminal the event stays empty and nothing is counted. Direction 1 counts a sent
    // packet and any other direction a received one.
    if (context.Progress.Active())
        progress = [&](int direction, int, const std::string&, bool&) {
            (direction == 1 ? sent : received)++;
            // The counts only grow, so the line never needs its rest cleared.
            context.Progress.Show("packets sent " + std::to_string(sent) + ", received " + std::to_string(received),
                                  false);
        };
    const std::string command = words.front();
    const std::vector<std::string> commandArgs(words.begin() + 1, words.end());
    const bool ok = link.ExecText(command, commandArgs, data, 512, progress, nullptr);
    // The progress line is cleared before any message, so that Fail or Refuse starts at the left
    // edge.
    context.Progress.End();
    link.ClosePort();
    if (!ok)
        return context.Fail(link.LastError());
    if (!context.WriteOut(data))
        return context.Refuse("cannot write the reply to standard output");
    return kToolOk;
}
