// ecrtool ports: which serial devices and comN links there are, and whether
// this user may use them. Opens nothing.

#include "ToolCommands.h"

#include "core/base/Json.h"
#include "core/link/MyCPort.h"
#include "core/link/PortList.h"

#include <ostream>
#include <sys/stat.h>

int RunPorts(TToolContext& context, const TToolArgs& args)
{
    if (!args.empty())
        return context.Usage("takes no arguments");
    struct stat st {};
    const std::string& folder = ComPortFolder();
    std::string text = TJsonObjectWriter()
                           .String("folder", folder)
                           .Bool("exists", ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                           .Text()
        + "\n";
    for (const auto& entry : ListSerialPorts()) {
        TJsonObjectWriter line;
        line.String("path", entry.Path);
        if (entry.Port > 0)
            line.Int("port", entry.Port);
        else
            line.Raw("port", "null");
        if (entry.IsLink)
            line.String("target", entry.Target);
        line.Bool("exists", entry.Exists).Bool("read", entry.Readable).Bool("write", entry.Writable);
        if (!entry.Group.empty())
            line.String("group", entry.Group);
        text += line.Text() + "\n";
    }
    // A failed write is told as for every command's records.
    context.Out << text;
    return kToolOk;
}
