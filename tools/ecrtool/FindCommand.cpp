// ecrtool find: which ports a register answers on, every port probed at
// once (core/device/EcrFinder.h, the same search as the program's "Find
// register").

#include "ToolCommands.h"

#include "core/backup/DeviceJson.h"
#include "core/base/Json.h"
#include "core/device/EcrFinder.h"

#include <ostream>

namespace {

// path, port and busy first, then the identification as "info" prints it.
std::string FoundLine(const TProbeResult& result)
{
    TJsonObjectWriter line;
    line.String("path", result.Candidate.Path);
    if (result.Candidate.Port > 0)
        line.Int("port", result.Candidate.Port);
    else
        line.Raw("port", "null");
    line.Bool("busy", result.State == TProbeState::Busy);
    std::string text = line.Text();
    if (result.State == TProbeState::Found) {
        text.pop_back();
        text += "," + DeviceInfoToJson(result.Info).substr(1);
    }
    return text + "\n";
}

} // namespace

int RunFind(TToolContext& context, const TToolArgs& args)
{
    if (!args.empty())
        return context.Usage("takes no arguments");
    // One trace file cannot tell apart lines of probes that run at once.
    if (!context.TraceFile.empty())
        return context.Usage("writes no trace; trace one port with 'ecrtool --port N --trace FILE info'");

    // --device names one more place to look: a network address, or a device
    // outside the usual names.
    const std::vector<TFindCandidate> candidates = FindCandidates(context.DevicePath, context.SerialDeviceFolder);

    const int total = static_cast<int>(candidates.size());
    context.Progress.Show(ProgressText("Probing", 0, total, false));
    const std::vector<TProbeResult> results = FindRegisters(candidates, [&](const TProbeResult&, int done, int) {
        context.Progress.Show(ProgressText("Probing", done, total, false));
    });
    context.Progress.End();

    std::string text;
    int found = 0;
    int busy = 0;
    for (const TProbeResult& result : results) {
        if (!IsListed(result))
            continue;
        text += FoundLine(result);
        (result.State == TProbeState::Found ? found : busy) += 1;
    }
    if (!context.WriteOut(text))
        return context.Refuse("cannot write to standard output");
    if (found > 0)
        return kToolOk;
    std::string why = "no register answered (" + std::to_string(total) + (total == 1 ? " place" : " places") +
                      " probed";
    if (busy > 0)
        why += ", " + std::to_string(busy) + " busy";
    return context.Refuse(why + ")");
}
