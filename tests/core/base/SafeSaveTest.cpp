// The one way files are replaced: what the callers' own tests cannot show
// (a writer that reports its own failure, the temporary file's mode while
// the save runs, targets that are no files). The full-disk cases of every
// save are in tests/tools/ecrtool/FullDiskSaveTest.cpp.

#include "core/base/SafeSave.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int FilesIn(const std::string& folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// A library that writes the temporary file by name and then says it failed:
// the save is refused with that reason and the old file stays.
TEST(SafeSave, AWriterByNameThatFailsKeepsTheOldFile)
{
    TempDir dir;
    dir.Write("list.xlsx", "old");
    TSafeSave save;
    ASSERT_TRUE(save.Begin(dir.File("list.xlsx")));
    EXPECT_EQ(ModeOf(save.TempPath()), 0600u) << "nobody else reads a save in progress";
    std::FILE* f = std::fopen(save.TempPath().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("half a workbook", f);
    std::fclose(f);
    save.Fail(ENOSPC);
    save.Fail(EIO); // the first reason is the one told
    EXPECT_FALSE(save.Write("more"));
    EXPECT_FALSE(save.Commit());
    EXPECT_EQ(save.ErrorText(), "No space left on device");
    EXPECT_EQ(dir.Read("list.xlsx"), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST(SafeSave, AnAbandonedSaveLeavesNothing)
{
    TempDir dir;
    {
        TSafeSave save(TSaveAccess::OwnerOnly);
        ASSERT_TRUE(save.Begin(dir.File("shop.json")));
        ASSERT_TRUE(save.Write("half"));
    }
    EXPECT_EQ(FilesIn(dir.Path()), 0);
}

// A pipe (or a terminal, or /dev/null) has no old content to keep: it is
// written as it is and stays what it was, never replaced by a file.
TEST(SafeSave, APipeIsWrittenDirectly)
{
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(SaveFileContent(fifo, "nobody listens", error));
    EXPECT_EQ(error, "No such device or address") << "a pipe without a reader would block";

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(SaveFileContent(fifo, "through the pipe", error, TSaveAccess::OwnerOnly)) << error;
    char buf[64] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf - 1), 16);
    EXPECT_STREQ(buf, "through the pipe");
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}
