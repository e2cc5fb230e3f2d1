// Every save of the program and of ecrtool on a disk that fills up in the
// middle: the old file stays byte for byte, nothing is left beside it, and
// the failure names the system's reason. The disk is made "full" with a
// file size limit (RLIMIT_FSIZE, SIGXFSZ ignored: bash's "trap '' XFSZ;
// ulimit -f"), which needs no privileges, in a child process so that the
// limit ends with it. Also: the files that hold passwords are private, and
// the trace of a run that is killed still ends up where it was asked for.

#include "ToolRun.h"

#include "core/app/MsgINISupp.h"
#include "core/backup/BackupFile.h"
#include "core/base/IniFile.h"
#include "core/link/LinkTrace.h"
#include "core/plu/PluFile.h"
#include "core/plu/PluJson.h"
#include "support/DeviceFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <spawn.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The measured case: files may not grow beyond 16 KB.
constexpr rlim_t kSixteenKb = 16 * 1024;

// What save returned, run in a child process whose files cannot grow past
// limit bytes.
std::string UnderFileSizeLimit(rlim_t limit, const std::function<std::string()>& save)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small {limit, limit};
        std::string result = ::setrlimit(RLIMIT_FSIZE, &small) == 0 ? save() : "setrlimit failed";
        for (size_t done = 0; done < result.size();) {
            const ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        result.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died: " << status;
    return result;
}

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Outcome(const ToolRun& run) { return std::to_string(run.status) + " " + run.err; }

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A PLU list of 5 000 rows as JSON lines, the measured case.
std::string PluLines(int rows)
{
    PluTable table;
    for (int n = 1; n <= rows; ++n) {
        TPluRow row;
        row.NUMB = n;
        row.NAME = "Item " + std::to_string(n);
        row.UNIT = "BUC";
        row.BARCODE = std::to_string(3800000000000LL + n);
        row.PRICE_SELL = 1.5 + n;
        table.AppendRow(row);
    }
    return PluTableToJsonLines(table);
}

TRegisterBackup BigBackup()
{
    TRegisterBackup backup;
    backup.Time = "2026-12-10T15:04:44Z";
    for (int n = 1; n <= 500; ++n) {
        TECR_PLU plu {};
        plu.Number = n;
        plu.Name = "Item " + std::to_string(n);
        plu.Unit = "BUC";
        backup.Content.Plues.push_back(plu);
    }
    TECR_Cashier anna;
    anna.Number = 1;
    anna.Name = "Anna";
    anna.Password = "12345";
    backup.Content.Cashiers.push_back(anna);
    return backup;
}

struct TSaveCase {
    std::string name;  // the file saved, in a fresh folder beside the input
    rlim_t limit;
    // Saves over dir/name; returns what the user or the script is told.
    std::function<std::string(const TempDir& dir, const std::string& path)> save;
    std::string expected; // $ stands for the path
};

std::string WithPath(std::string text, const std::string& path)
{
    for (size_t at; (at = text.find('$')) != std::string::npos;)
        text.replace(at, 1, path);
    return text;
}

} // namespace

TEST(FullDisk, EverySaveKeepsTheOldFileAndSaysWhy)
{
    const auto convert = [](const TempDir& dir, const std::string& path) {
        return Outcome(RunTool({"convert", dir.File("list.jsonl"), path}));
    };
    const std::vector<TSaveCase> cases = {
        {"list.xlsx", kSixteenKb, convert, "1 ecrtool convert: cannot write '$': Cannot write \"$\": File too large\n"},
        {"list.xls", kSixteenKb, convert, "1 ecrtool convert: cannot write '$': Cannot write \"$\": File too large\n"},
        {"list.csv", kSixteenKb, convert, "1 ecrtool convert: cannot write '$': Cannot write \"$\": File too large\n"},
        {"list.plu", kSixteenKb, convert, "1 ecrtool convert: cannot write '$': File too large\n"},
        {"copy.jsonl", kSixteenKb, convert, "1 ecrtool convert: cannot write '$': File too large\n"},
        {"shop.json", kSixteenKb,
         [](const TempDir&, const std::string& path) {
             std::string error;
             return WriteBackupFile(path, BigBackup(), error) ? "written" : error;
         },
         "cannot write '$': File too large"},
        {"morvane-tessel.ini", kSixteenKb,
         [](const TempDir&, const std::string& path) {
             TIniFile ini(path);
             for (int k = 0; k < 2000; ++k)
                 ini.WriteString("PROGRAMSETTINGS", "Key" + std::to_string(k), "a value of some length");
             std::string error;
             return ini.UpdateFile(error) ? "written" : error;
         },
         "Unable to write to $: File too large"},
        // The message catalogue writes each missing key back at once: the
        // first one no longer fits.
        {"English.lng", 0,
         [](const TempDir&, const std::string& path) {
             try {
                 LoadMessages(path);
                 return std::string("written");
             } catch (const std::exception& e) {
                 return std::string(e.what());
             }
         },
         "Unable to write to $: File too large"},
        {"line.txt", kSixteenKb,
         [](const TempDir&, const std::string& path) {
             TLinkTraceFile trace;
             if (!trace.Open(path, "ecrtool --trace line.txt plu-read"))
                 return std::string("not opened");
             for (int k = 0; k < 2000; ++k)
                 trace.ErrorRecorded("Device does not respond. Timeout! (Wait SYNC) [R]");
             std::string error;
             return trace.Close(error) ? "written" : error;
         },
         "File too large"},
    };

    const std::string lines = PluLines(5000);
    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("list.jsonl", lines);
        const std::string old = "[PROGRAMSETTINGS]\r\nthe old " + c.name + "\r\n";
        dir.Write(c.name, old);
        const auto before = FilesIn(dir.Path());
        const std::string path = dir.File(c.name);

        const rlim_t limit = c.limit != 0 ? c.limit : old.size();
        EXPECT_EQ(UnderFileSizeLimit(limit, [&] { return c.save(dir, path); }), WithPath(c.expected, path));
        EXPECT_TRUE(dir.Read(c.name) == old) << "the old file changed";
        EXPECT_EQ(FilesIn(dir.Path()), before) << "a temporary file was left behind";

        // Without the limit the very same save goes through.
        const std::string unlimited = c.save(dir, path);
        EXPECT_TRUE(unlimited == "written" || unlimited == "0 ") << unlimited;
        EXPECT_TRUE(dir.Read(c.name) != old);
    }
}

class FullDiskBackup : public DeviceFixture {};

// A backup only reads the register: a disk that is full when the file is
// written costs the register nothing, and the older backup stays whole.
TEST_F(FullDiskBackup, LosesNothingOnEitherSide)
{
    sim.FillSample(300);
    const auto registerBefore = sim.AllFiles();
    dir.Write("shop.json", "the older backup");
    const auto before = FilesIn(dir.Path());
    const std::string path = dir.File("shop.json");

    const std::string told = UnderFileSizeLimit(kSixteenKb, [&] {
        return Outcome(RunTool({"--device", sim.DevicePath(), "backup", path}));
    });
    EXPECT_EQ(told, "1 ecrtool backup: cannot write '" + path + "': File too large\n");
    EXPECT_EQ(dir.Read("shop.json"), "the older backup");
    EXPECT_EQ(FilesIn(dir.Path()), before);
    EXPECT_EQ(sim.AllFiles(), registerBefore);
    EXPECT_GT(Commands().size(), 300u) << "the register was read";
}

// The files that can hold cashiers' passwords are the user's alone, new or
// replaced, whatever the umask lets through; other files keep the usual
// modes.
TEST(PrivateFiles, BackupsAndTracesAreReadableByTheirOwnerAlone)
{
    const mode_t savedMask = ::umask(022);
    TempDir dir;
    const auto backup = [&](const std::string& path) {
        std::string error;
        EXPECT_TRUE(WriteBackupFile(path, BigBackup(), error)) << error;
    };
    const auto trace = [&](const std::string& path) {
        const ToolRun run = RunTool({"--device", dir.File("none"), "--trace", path, "info"});
        EXPECT_EQ(run.status, 1) << "no register there";
    };
    const auto plu = [&](const std::string& path) {
        PluTable table;
        std::string error;
        EXPECT_TRUE(SavePluFile(path, table, error)) << error;
    };
    struct TModeCase {
        const char* name;
        std::function<void(const std::string&)> save;
        unsigned oldMode; // 0: no old file
        unsigned expected;
    };
    const std::vector<TModeCase> cases = {
        {"new.json", backup, 0, 0600},    {"old.json", backup, 0644, 0600},
        {"new.txt", trace, 0, 0600},      {"old.txt", trace, 0664, 0600},
        {"new.plu", plu, 0, 0644},        {"old.plu", plu, 0640, 0640},
    };
    for (const TModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        if (c.oldMode != 0) {
            dir.Write(c.name, "old");
            ASSERT_EQ(::chmod(path.c_str(), c.oldMode), 0);
        }
        c.save(path);
        EXPECT_NE(dir.Read(c.name), "old");
        EXPECT_EQ(ModeOf(path), c.expected) << std::oct << ModeOf(path);
    }
    ::umask(savedMask);
}

// The trace is written to a temporary file as it happens; a run killed
// while it waits for a register that went silent still leaves it in place.
class KilledRun : public DeviceFixture {};

TEST_F(KilledRun, LeavesItsTraceInPlace)
{
    sim.GoSilent(0);
    const std::string path = dir.File("line.txt");
    const std::string device = sim.DevicePath();
    std::vector<char*> argv;
    for (const char* a : {ECRTOOL_PATH, "--device", device.c_str(), "--trace", path.c_str(), "info"})
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, ECRTOOL_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Until the unlock sent is on disk: then the program waits for an answer.
    std::string traced;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (traced.find(" TX ") == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const std::string& name : FilesIn(dir.Path()))
            if (name.rfind("line.txt.", 0) == 0)
                traced = dir.Read(name);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_NE(traced.find(" TX "), std::string::npos) << "nothing was sent";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(dir.Read("line.txt").rfind(traced, 0), 0u) << dir.Read("line.txt");
    EXPECT_EQ(ModeOf(path), 0600u);
    for (const std::string& name : FilesIn(dir.Path()))
        EXPECT_EQ(name.rfind("line.txt.", 0), std::string::npos) << name << " was left behind";
}
