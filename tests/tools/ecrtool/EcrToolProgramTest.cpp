// The ecrtool program itself, for what only a process shows: its exit
// status, its standard streams as files and pipes give them (not a
// terminal, a full disk) and Ctrl+C.

#include "ToolRun.h"

#include "support/TempDir.h"

#include "ecrsim/EcrSim.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// The process's own environment, passed unchanged to each spawned ecrtool so it runs with the same
// variables as the test.
extern char** environ;

namespace {

// Each test gets a fresh simulator, started in SetUp, and a fresh temporary directory. The program
// runs as a real child process whose standard streams are files, so the tests see its exit status
// and stream output as a caller would.
class EcrToolProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim_.Start()) << sim_.Error(); }

    // Starts the program with its standard streams on the files named.
    pid_t Start(const TToolArgs& args, const std::string& in, const std::string& out, const std::string& err) const
    {
        // The file actions are applied in the child before the program starts. They open
        // descriptors 0, 1 and 2 on the named files. Standard input is read only; callers pass
        // /dev/null when there is nothing to feed. Standard output and standard error are created
        // or truncated, so every run starts with empty files.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn takes non-const char pointers, hence the casts. The strings stay alive until
        // the call returns because args is held by reference.
        std::vector<char*> argv = {const_cast<char*>(ECRTOOL_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn returns an error number and does not set errno. On failure pid stays -1,
        // which ExitStatus turns into -1 without waiting.
        const int error = posix_spawn(&pid, ECRTOOL_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? pid : -1;
    }
    static int ExitStatus(pid_t pid)
    {
        int status = 0;
        // waitpid both waits for and reaps the child. A failed spawn gives pid -1, so this returns
        // -1 at once.
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        // A child killed by a signal gives -1, not a status. An expected status of 1 therefore
        // shows the program ended on its own.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ToolRun Run(const TToolArgs& args, const std::string& in = "/dev/null", const std::string& out = "") const
    {
        // A caller-named stdout, such as /dev/full, cannot be read back, so the result's out is
        // left empty in that case.
        const std::string outFile = out.empty() ? dir_.File("out") : out;
        const int status = ExitStatus(Start(args, in, outFile, dir_.File("err")));
        return {status, out.empty() ? dir_.Read("out") : "", dir_.Read("err")};
    }
    TToolArgs OnSim(const TToolArgs& args) const
    {
        TToolArgs line = {"--device", sim_.DevicePath()};
        line.insert(line.end(), args.begin(), args.end());
        return line;
    }

    TempDir dir_;
    ecrsim::TEcrSim sim_;
};

TEST_F(EcrToolProgram, ExitStatusAndStandardStreams)
{
    ToolRun r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: ecrtool [--port N | --device PATH] [--trace FILE] COMMAND [ARG...]\n", 0), 0u);
    // Each malformed command line must end with status 2 and a hint pointing to --help.
    for (const TToolArgs& bad : {TToolArgs{}, TToolArgs{"--port", "0", "info"}, TToolArgs{"frobnicate"},
                                 TToolArgs{"info", "extra"}, TToolArgs{"convert", "a.txt", "-"}}) {
        r = Run(bad);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("\nTry 'ecrtool "), std::string::npos) << r.err;
    }

    // Standard input, and a stderr that is no terminal: records and no
    // progress line.
    sim_.FillSample(3);
    r = Run(OnSim({"plu-read"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_EQ(r.err, "");
    dir_.Write("data", "from stdin");
    // A --data-file of "-" makes the tool read the data from standard input, which Start has
    // opened on the data file.
    r = Run(OnSim({"exec", "put", "/sd0/db0/8", "--data-file", "-"}), dir_.File("data"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.GetFile("/sd0/db0/8"), "from stdin");

    // Bytes that cannot be written out make a failure, not a success.
    r = Run(OnSim({"exec", "cat", "/sd0/db0/1"}), "/dev/null", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool exec: cannot write the reply to standard output\n");
    r = Run({"ports"}, "/dev/null", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool ports: cannot write to standard output\n");
    r = Run(OnSim({"taxes-read"}), "/dev/null", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool taxes-read: cannot write to standard output\n");
}

// The first Ctrl+C lets the record on its way arrive, stops before the next
// one and says what was written.
TEST_F(EcrToolProgram, CtrlCStopsARestoreBetweenRecords)
{
    // A second simulator is the backup source, so the restore target sim_ starts with none of its
    // 12 sample PLUs.
    ecrsim::TEcrSim source;
    ASSERT_TRUE(source.Start()) << source.Error();
    source.FillSample(12);
    const std::string file = dir_.File("shop.json");
    ASSERT_EQ(RunTool({"--device", source.DevicePath(), "backup", file}).status, 0);

    // The register holds PLU 3's write until the program has been interrupted.
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false, interrupted = false;
    // The handler runs while the simulator serves the command. For PLU 3's put it blocks until
    // interrupted is set, so SIGINT arrives while that record is in flight. The 30 s bound keeps a
    // broken test from hanging. Returning nullopt lets the simulator handle the command normally.
    sim_.SetCommandHandler([&](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
        if (line == "put /sd0/db0/3") {
            std::unique_lock lock(mutex);
            writing = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return interrupted; });
        }
        return std::nullopt;
    });
    const pid_t pid = Start(OnSim({"restore", "--yes", file}), "/dev/null", dir_.File("out"), dir_.File("err"));
    ASSERT_GT(pid, 0);
    {
        std::unique_lock lock(mutex);
        // The lock is held across kill and the flag update, and interrupted is set only after the
        // signal is sent. This keeps the put of PLU 3 from completing before the interrupt.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return writing; }));
        ::kill(pid, SIGINT);
        interrupted = true;
        changed.notify_all();
    }
    // Status 1, rather than -1, shows the program caught SIGINT and ended itself instead of being
    // killed by it.
    EXPECT_EQ(ExitStatus(pid), 1);
    const std::string err = dir_.Read("err");
    EXPECT_NE(err.find("\nStopping after the current record (Ctrl+C again quits at once)...\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("ecrtool restore: stopped by the user; alte taxes written 3 of 3, PLU items written 3 of 12,"),
              std::string::npos)
        << err;
    // The record in flight, PLU 3, is completed; PLU 4 is never started.
    EXPECT_TRUE(sim_.GetFile("/sd0/db0/3"));
    EXPECT_FALSE(sim_.GetFile("/sd0/db0/4"));
}

} // namespace
