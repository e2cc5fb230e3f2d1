// ecrtool exec against the simulator's pty, and the global options and the
// trace that every command shares.

#include "ToolRun.h"

#include "support/TempDir.h"

#include "ecrsim/EcrSim.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Starts a simulator for each test. Exec builds "--device PATH exec" followed by the register
// command's words and runs the tool with the given input and terminal settings; dir_ holds data
// and trace files.
class EcrToolExec : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim_.Start()) << sim_.Error(); }

    ToolRun Exec(const TToolArgs& words, const std::string& input = "", ToolTerminals terminals = {}) const
    {
        TToolArgs line = {"--device", sim_.DevicePath(), "exec"};
        line.insert(line.end(), words.begin(), words.end());
        return RunTool(line, input, terminals);
    }

    TempDir dir_;
    ecrsim::TEcrSim sim_;
};

TEST_F(EcrToolExec, ReplyBytesGoToStdoutUnchanged)
{
    // The explicit length keeps the zero bytes that would otherwise end the string, so zero and
    // high bytes in the reply are compared exactly.
    std::string binary("line 1\r\n\0\xFF\x1B end", 16);
    sim_.PutFile("/sd0/db0/7", binary);
    const ToolRun r = Exec({"cat", "/sd0/db0/7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, binary);
    EXPECT_EQ(r.err, "");
    // exec unlocks the register once before its command.
    EXPECT_EQ(sim_.UnlockCount(), 1);
}

TEST_F(EcrToolExec, DataFileIsSentAsTheCommandsData)
{
    std::string data;
    // 1300 bytes cycling through every byte value, which the packet-count test below shows going
    // out in several data packets.
    for (int i = 0; i < 1300; ++i)
        data += static_cast<char>(i % 256);
    dir_.Write("data.bin", data);
    ToolRun r = Exec({"put", "/sd0/db0/9", "--data-file", dir_.File("data.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.GetFile("/sd0/db0/9"), data);
    std::string types;
    for (const auto& p : sim_.ReceivedPackets())
        types += p.Type;
    EXPECT_EQ(types, "RPPQ"); // exec runs exactly one transaction after the unlock

    // '-' is standard input; after "--" an option's name is a word of the command.
    r = Exec({"--data-file=-", "put", "/sd0/db0/8"}, "from stdin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.GetFile("/sd0/db0/8"), "from stdin");
    // With "--" first, "--data-file" is the register command itself; the simulator fails it and
    // the error names it inside [CMD:...].
    r = Exec({"--", "--data-file"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[CMD:--data-file]"), std::string::npos) << r.err;
}

TEST_F(EcrToolExec, FailuresAndUsage)
{
    // The register's own words reach stderr in UTF-8.
    ecrsim::TCommandReply refusal;
    // The register's refusal text is in its code page; the expected stderr has it in UTF-8, after
    // the tool's own message and before the CMD tag.
    refusal.Parts = { { 'L', "\xCD\xE5 \xEC\xEE\xE3\xE0" } };
    sim_.SetCommandReply("zap", refusal);
    ToolRun r = Exec({"zap"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Device cancel data receiving. Не мога\r\nCommunication error. [CMD:zap]Send command Fail\n");

    // A device path that does not exist fails at opening with status 1, and the path appears in
    // brackets.
    r = RunTool({"--device", dir_.File("none"), "exec", "ping"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Fail opening com port:  [" + dir_.File("none") + "]\r\nUnable to open com port (win error code: 2)\n");

    // ClearLogs empties the packet log, so the check at the end shows that neither --help nor any
    // usage error reached the register.
    sim_.ClearLogs();
    r = RunTool({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : { "--port N", "--device PATH", "--help", "exec COMMAND", "--data-file FILE" })
        EXPECT_NE(r.out.find(word), std::string::npos) << word;

    const std::string hint = "\nTry 'ecrtool --help'.\n";
    // Each entry pairs arguments with the exact stderr, and every usage message ends with the same
    // hint line.
    ExpectUsageErrors({
        {{"--port", "0", "exec", "ping"}, "ecrtool: --port takes a number from 1 to 255, not '0'" + hint},
        {{"--port", "x", "exec", "ping"}, "ecrtool: --port takes a number from 1 to 255, not 'x'" + hint},
        {{"--port", "1", "--device", "/dev/null", "exec", "ping"},
         "ecrtool: give either --port or --device, not both" + hint},
        {{"exec"}, "ecrtool exec: no register command given" + hint},
        {{"exec", "--data-file"}, "ecrtool exec: --data-file needs a file name" + hint},
        {{"exec", "日"}, "ecrtool exec: '日' has characters that Windows-1251 cannot hold" + hint},
        {{"frobnicate"}, "ecrtool: unknown command 'frobnicate'" + hint},
        {{"--bogus", "exec", "ping"}, "ecrtool: unknown option '--bogus'" + hint},
        {{"--device="}, "ecrtool: --device needs a device path" + hint},
        {{}, "ecrtool: no command given" + hint},
    });
    EXPECT_TRUE(sim_.ReceivedPackets().empty());
}

// exec's line counts the data packets sent and the reply packets received;
// it is drawn on a terminal only and cleared before the reply's error.
TEST_F(EcrToolExec, PacketCountOnATerminal)
{
    // 1300 bytes through standard input give three data packets and one reply packet. Each count
    // is drawn after a "\r" over the previous one, and "\r\x1b[K" clears the line at the end.
    const std::string data(1300, 'x');
    ToolRun r = Exec({"put", "/sd0/db0/9", "--data-file", "-"}, data, {.error = true});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "\rpackets sent 1, received 0\rpackets sent 2, received 0\rpackets sent 3, received 0"
                     "\rpackets sent 3, received 1\r\x1b[K");

    ecrsim::TCommandReply refusal;
    refusal.Parts = { { 'L', "No" } };
    sim_.SetCommandReply("put", refusal);
    // On a refusal the count is still drawn, then cleared before the register's message so the
    // message starts on an empty line.
    r = Exec({"put", "/sd0/db0/9", "--data-file", "-"}, data, {.error = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("\rpackets sent 1, received 0")) << r.err;
    EXPECT_NE(r.err.find("\r\x1b[KDevice cancel data receiving. No\r\n"), std::string::npos) << r.err;
}

// The manual page is made from --help: every command of the table, in name
// order, its synopsis and its help indented under it.
TEST(EcrToolHelp, ListsEveryCommandInNameOrder)
{
    // ToolCommands is walked in table order. EXPECT_LT requires strictly ascending names, which
    // also rules out duplicates.
    const ToolRun r = RunTool({"--help"});
    ASSERT_EQ(r.status, 0);
    std::size_t at = 0;
    const char* previous = "";
    for (const TToolCommand& command : ToolCommands()) {
        EXPECT_LT(std::string(previous), command.Name);
        previous = command.Name;
        const std::string help = command.Help;
        // Each entry is the synopsis indented two spaces and the first line of its help indented
        // six.
        const std::string entry =
            "\n  " + std::string(command.Synopsis) + "\n      " + help.substr(0, help.find('\n')) + "\n";
        // Searching from the previous match requires the entries to appear in table order; a miss
        // keeps the position, so later entries are still looked for.
        const std::size_t found = r.out.find(entry, at);
        EXPECT_NE(found, std::string::npos) << entry;
        at = found == std::string::npos ? at : found;
    }
    // The help ends with the list of exit statuses, the last being 2.
    EXPECT_TRUE(r.out.ends_with("2 the command line was wrong.\n")) << r.out;
}

TEST_F(EcrToolExec, TraceRecordsTheRunWithoutChangingItsOutput)
{
    sim_.PutFile("/sd0/db0/7", "plu\r\n");
    const std::string trace = dir_.File("trace.txt");
    ToolRun r = RunTool({"--device", sim_.DevicePath(), "--trace", trace, "exec", "cat", "/sd0/db0/7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "plu\r\n");
    EXPECT_EQ(r.err, "");
    std::string text = dir_.Read("trace.txt");
    EXPECT_EQ(text.rfind("# ecrtool trace of ", 0), 0u) << text;
    // TX and RX lines write control bytes as \xNN. The frame note gives type S and length 14, the
    // byte count of "cat /sd0/db0/7".
    for (const char* part : { " TX  \\x0D\\x0Akteviz7u\\x0D\\x0A\n", " RX  UNLOCKED\\x0D\\x0A\n",
                              " TX  \\x1B\\x1B1S000Ecat /sd0/db0/7", "[frame 1, type S, length 14, checksum ",
                              " RX  \\x1B\\x1B1S0005plu\\x0D\\x0A" })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    // A failure: the trace holds the error line stderr shows.
    r = RunTool({"--trace=" + trace, "--device", dir_.File("none"), "exec", "ping"});
    // The failing run also traces: the file holds an ERR line with the text stderr shows, its CRLF
    // written as escapes.
    EXPECT_EQ(r.status, 1);
    text = dir_.Read("trace.txt");
    EXPECT_NE(text.find(" ERR Fail opening com port:  [" + dir_.File("none") + "]\\x0D\\x0AUnable to open com port"),
              std::string::npos) << text;

    // A trace file that cannot be created fails the run with status 1, and the message ends with
    // the system's error text.
    r = RunTool({"--trace", dir_.File("no/such/folder/trace.txt"), "exec", "ping"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool: cannot write the trace to '" + dir_.File("no/such/folder/trace.txt") +
                         "': No such file or directory\n");
    // --trace without a file name is a usage error.
    r = RunTool({"--trace"});
    EXPECT_EQ(r.status, 2);
}

} // namespace
