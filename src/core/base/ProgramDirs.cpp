/*
 * Decides where the program keeps its settings and data: the executable's folder when it can be
 * written, otherwise a per-user config folder, with a shipped data folder found relative to the
 * executable. InitProgramDirs fills the three globals that every other function reads, so it must
 * run first; before it, they give empty or bare relative results. CopyMissingShippedFiles then
 * fills the config folder with shipped files of one extension, leaving any file the user already
 * has untouched.
 */
#include "core/base/ProgramDirs.h"

#include "core/base/FileUtil.h"
#include "core/base/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

namespace {

std::string gSettingsFile;
std::string gConfigDir;
std::string gProgramDir;

// $XDG_CONFIG_HOME, else $HOME/.config, else /tmp, with an empty variable counting as unset; then
// the program's name and a closing "/". HOME=/home/u gives "/home/u/.config/" + kProgramFileName +
// "/".
std::string UserConfigDir()
{
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = "/tmp";
    // Each branch above sets a non-empty text, so back() always has a character to look at.
    if (base.back() != '/')
        base += '/';
    return base + kProgramFileName + "/";
}

} // namespace

const std::string& OwnExecutablePath(const char* argv0)
{
    // Worked out on the first call only; later calls return that same path whatever argv0 they
    // pass.
    static const std::string path = [argv0] {
        std::error_code error;
        // /proc/self/exe names the running binary even when it was started through a link or from
        // PATH; only when it can't be read is argv0 made absolute against the current folder.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            return self.string();
        return std::filesystem::absolute(argv0 ? argv0 : kProgramFileName, error).string();
    }();
    return path;
}

void InitProgramDirs(const std::string& programPath)
{
    const std::string exeDir = ExtractFilePath(programPath);
    // The settings file is named after the executable: "/opt/x/bin/ecr" gives "ecr.ini".
    const std::string iniName = ExtractFileName(ChangeFileExt(programPath, ".ini"));
    if (FolderIsWritable(exeDir)) {
        gConfigDir = exeDir;
    } else {
        // The parent (such as ~/.config) is made first, then the folder itself; substr drops the
        // trailing "/" so that ExtractFilePath yields the parent. Neither mkdir's result is
        // checked, so a folder that already exists is no obstacle.
        gConfigDir = UserConfigDir();
        ::mkdir(ExtractFilePath(gConfigDir.substr(0, gConfigDir.size() - 1)).c_str(), 0755);
        ::mkdir(gConfigDir.c_str(), 0755);
    }
    gSettingsFile = gConfigDir + iniName;
    gProgramDir = exeDir;
}

const std::string& SettingsFileName() { return gSettingsFile; }
const std::string& ConfigDir() { return gConfigDir; }
std::string DosDevicesDir() { return gConfigDir + "dosdevices/"; }

std::string ShippedDataDir()
{
    if (gProgramDir.empty())
        return {};
    // With gProgramDir "/usr/bin/", lexically_normal folds the ".." and gives "/usr/share/" +
    // kProgramFileName + "/".
    const std::filesystem::path dir = std::filesystem::path(gProgramDir + "../share/" + kProgramFileName + "/");
    return dir.lexically_normal().string();
}

std::vector<std::string> CopyMissingShippedFiles(const std::string& extension)
{
    std::vector<std::string> errors;
    const std::string from = ShippedDataDir();
    // When the shipped folder is the config folder itself, every file would already count as
    // present.
    if (from.empty() || gConfigDir.empty() || from == gConfigDir)
        return errors;
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
        const std::string name = entry.path().filename().string();
        // A name must be longer than the extension, so a file named just ".ini" is skipped; all
        // names are gathered before any file is copied.
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0
            && entry.is_regular_file(error))
            names.push_back(name);
    }
    for (const auto& name : names) {
        struct stat st {};
        // lstat: a dangling link of the user's counts as the user's file.
        if (::lstat((gConfigDir + name).c_str(), &st) == 0)
            continue;
        std::string content;
        if (!ReadWholeFile(from + name, content))
            errors.push_back("Unable to read " + from + name);
        else if (!WriteFileAtomic(gConfigDir + name, content))
            errors.push_back(UnableToWriteText(gConfigDir + name, errno));
    }
    return errors;
}
