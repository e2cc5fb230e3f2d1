/*
 * Small file-system helpers. WriteFileAtomic drives a TSafeSave through Begin, Write and Commit in
 * that order, and stops at the first step that fails. It then hands that step's error code back
 * through errno. ReadWholeFile reads through stdio, and the path helpers only split strings at '/'
 * and '.'.
 */
#include "core/base/FileUtil.h"

#include "core/base/SafeSave.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

bool WriteFileAtomic(const std::string& path, const std::string& content)
{
    TSafeSave save;
    // The && chain skips the later steps once one fails; Error() then holds the reason from the
    // step that failed.
    if (save.Begin(path) && save.Write(content) && save.Commit())
        return true;
    errno = save.Error();
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // One allocation for a regular file; a large one would otherwise be
    // copied again at every doubling of the string.
    struct stat st {};
    // The size is trusted only for a regular file; pipes and devices report no usable size, so
    // nothing is reserved for them.
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode))
        content.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    size_t n;
    // fread returns 0 both at end of file and on error; ferror below tells the two apart.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string ExtractFilePath(const std::string& path)
{
    auto pos = path.rfind('/');
    // "a/b.txt" gives "a/"; "b.txt" gives "./".
    if (pos == std::string::npos)
        return "./";
    return path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path)
{
    auto pos = path.rfind('/');
    // "a/b.txt" gives "b.txt"; a path ending in '/' gives an empty name.
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "x.d/file" with ".bak" gives
    // "x.d/file.bak", while "a/b.txt" gives "a/b.bak".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

bool FolderIsWritable(const std::string& folder)
{
    struct stat st {};
    // The permission bits are tested before access(), because access() grants root write
    // permission regardless of the bits. X_OK is needed to create entries in a folder.
    return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & 0222) != 0
        && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link whose target is missing counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}
