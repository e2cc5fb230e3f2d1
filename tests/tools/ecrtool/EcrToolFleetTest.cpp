// ecrtool send, backup and restore on several registers at once, each a
// simulator on a pty of its own.

#include "ToolRun.h"

#include "core/app/ConstUnit.h"
#include "core/app/RegisterList.h"
#include "core/link/MyCPort.h"
#include "support/TempDir.h"

#include "ecrsim/EcrSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>

namespace {

// One list row in the field names send reads; price and subgroup can be changed to make a row
// differ or be refused.
std::string Row(int numb, const std::string& price = "1.5", const std::string& subgroup = "1")
{
    return "{\"NUMB\":" + std::to_string(numb) + ",\"NAME\":\"Item " + std::to_string(numb) +
           "\",\"UNIT\":\"BUC\",\"TAX_GROUP\":2,\"PAY_TYPE\":1,\"PLU_GROUP\":1,\"BARCODE\":\"\",\"PRICE_SELL\":" +
           price + ",\"PLU_SUBGROUP\":" + subgroup +
           ",\"ALTE_TAXE\":\"\",\"TAX_VALUE\":\"\",\"COMMENT\":\"\",\"FLAGS\":\"000000000\"}\n";
}

std::string Rows(int count)
{
    std::string rows;
    for (int n = 1; n <= count; ++n)
        rows += Row(n);
    return rows;
}

// Path of a PLU's file on the simulator.
std::string PluFile(int numb) { return "/sd0/db0/" + std::to_string(numb); }

// Fixture for several simulators at once: Start makes them, Run passes them all as --device, and
// Script intercepts one simulator's commands to count, refuse or go silent.
class EcrToolFleet : public ::testing::Test {
protected:
    // Each simulator gets a write counter, held by unique_ptr because an atomic cannot be moved
    // when the vector grows.
    void Start(int count)
    {
        for (int i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<ecrsim::TEcrSim>());
            ASSERT_TRUE(sims.back()->Start()) << sims.back()->Error();
            puts.push_back(std::make_unique<std::atomic<int>>(0));
        }
    }

    // Every simulator on the command line, then args.
    ToolRun Run(const TToolArgs& args, ToolTerminals terminals = {}, std::function<bool()> interrupted = {}) const
    {
        // Registers are numbered from 1 in the order of the --device options, which is the order
        // of sims.
        TToolArgs line;
        for (const auto& sim : sims) {
            line.push_back("--device");
            line.push_back(sim->DevicePath());
        }
        line.insert(line.end(), args.begin(), args.end());
        return RunTool(line, "", terminals, std::move(interrupted));
    }

    // Counts the register's PLU writes; refuses those of refused, and
    // falls silent at the write of silentAt.
    void Script(std::size_t i, int refused = 0, int silentAt = 0)
    {
        // Returning nullopt leaves a command to the simulator's normal handling, so only the
        // refused PLU gets the Disk full reply. With the defaults of 0 the matched file is PLU 0,
        // which no row here uses, so nothing is refused or silenced.
        ecrsim::TEcrSim& sim = *sims[i];
        std::atomic<int>& count = *puts[i];
        sim.SetCommandHandler([&sim, &count, refused, silentAt](const std::string& line,
                                                              const std::string&) -> std::optional<ecrsim::TCommandReply> {
            if (line.rfind("put /sd0/db0/", 0) != 0)
                return std::nullopt;
            // Every put of a PLU file is counted, including refused ones and the one that silences
            // the register.
            ++count;
            if (line == "put " + PluFile(silentAt))
                sim.GoSilent(0);
            if (line != "put " + PluFile(refused))
                return std::nullopt;
            ecrsim::TCommandReply reply;
            reply.Parts = {{'L', "Disk full"}};
            return reply;
        });
    }

    std::string Place(std::size_t i) const { return sims[i]->DevicePath(); }
    // The start of one result line, up to phase and without the closing brace, so tests can append
    // the counts or match a line's beginning; name is empty because no name is given.
    std::string Start(std::size_t i, bool ok, const char* phase) const
    {
        return "{\"register\":" + std::to_string(i + 1) + ",\"name\":\"\",\"place\":\"" + Place(i) +
               "\",\"ok\":" + (ok ? "true" : "false") + ",\"phase\":\"" + phase + "\"";
    }

    TempDir dir;
    std::vector<std::unique_ptr<ecrsim::TEcrSim>> sims;
    std::vector<std::unique_ptr<std::atomic<int>>> puts;
};

TEST_F(EcrToolFleet, SendChangedReachesEveryRegisterAndNamesEachOutcome)
{
    Start(3);
    // The first register holds 1 and 2 as the list has them already.
    sims[0]->PutFile(PluFile(1), "plu,1,Item 1\r\nbar,\r\nprc,1.5,2,BUC\r\ndep,1,1,\r\nalte,0,,\r\nflg,00\r\n");
    sims[0]->PutFile(PluFile(2), "plu,2,Item 2\r\nbar,\r\nprc,1.5,2,BUC\r\ndep,1,1,\r\nalte,0,,\r\nflg,00\r\n");
    Script(2, 3);
    // Row 5 differs only in subgroup 11 and is reported invalid on every register.
    dir.Write("list.jsonl", Row(1) + Row(2) + Row(3) + Row(4) + Row(5, "1.5", "11"));

    ToolRun r = Run({"send", "--changed", dir.File("list.jsonl")});
    // Every register fails because of the invalid row; the third also fails PLU 3. The first has 3
    // new and 2 written (3 and 4). The third writes 1, 2 and 4, and its five puts are 1, 2, 3, 3
    // and 4.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Start(0, false, "done") + ",\"changed\":0,\"new\":3,\"written\":2,\"verified\":2,"
                                                "\"notVerified\":[],\"invalid\":[5],\"failed\":[],\"notSent\":0}\n" +
                         Start(1, false, "done") + ",\"changed\":0,\"new\":5,\"written\":4,\"verified\":4,"
                                                   "\"notVerified\":[],\"invalid\":[5],\"failed\":[],\"notSent\":0}\n" +
                         Start(2, false, "done") + ",\"changed\":0,\"new\":5,\"written\":3,\"verified\":3,"
                                                   "\"notVerified\":[],\"invalid\":[5],\"failed\":[3],\"notSent\":0}\n");
    EXPECT_EQ(r.err, "ecrtool send: 0 of 3 registers succeeded; not: " + Place(0) + " " + Place(1) + " " + Place(2) +
                         "\n");
    EXPECT_EQ(*puts[2], 5) << "PLU 3 is tried twice, then skipped";
    for (const auto& sim : sims)
        EXPECT_TRUE(sim->GetFile(PluFile(4))) << "the list reached every register";

    // Without the invalid row and with the register taking PLU 3 now, only
    // what each register lacks goes: nothing to the first two.
    sims[2]->SetCommandHandler(nullptr);
    dir.Write("list.jsonl", Row(1) + Row(2) + Row(3) + Row(4));
    // Only what each register lacks is sent: the first two are complete, the third lacks only PLU
    // 3.
    r = Run({"send", "--changed", dir.File("list.jsonl")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string nothing = ",\"changed\":0,\"new\":0,\"written\":0,\"verified\":0,\"notVerified\":[],"
                                "\"invalid\":[],\"failed\":[],\"notSent\":0}\n";
    EXPECT_EQ(r.out, Start(0, true, "done") + nothing + Start(1, true, "done") + nothing + Start(2, true, "done") +
                         ",\"changed\":0,\"new\":1,\"written\":1,\"verified\":1,\"notVerified\":[],\"invalid\":[],"
                         "\"failed\":[],\"notSent\":0}\n");
    EXPECT_EQ(r.err, "ecrtool send: 3 of 3 registers succeeded\n");
}

// A register that stops answering in the middle fails alone; the others
// write the whole list.
TEST_F(EcrToolFleet, ARegisterThatStopsAnsweringFailsAlone)
{
    Start(3);
    // The second register goes silent at the write of PLU 5, yet PLU 5 is still reported written;
    // PLU 6 is the first to fail.
    Script(1, 0, 5);
    dir.Write("list.jsonl", Rows(40));

    for (const char* mode : {"--fast", "--changed"}) {
        SCOPED_TRACE(mode);
        // Only the second register's faults and files are reset between modes; the other two keep
        // the PLUs from the first mode.
        sims[1]->ClearFaults();
        sims[1]->ClearFiles();
        const ToolRun r = Run({"send", mode, dir.File("list.jsonl")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ecrtool send: 2 of 3 registers succeeded; not: " + Place(1) + "\n");
        for (const std::size_t i : {0u, 2u})
            EXPECT_TRUE(sims[i]->GetFile(PluFile(40)));
        EXPECT_FALSE(sims[1]->GetFile(PluFile(6)));
        // Output lines follow register order, so the second line belongs to the failing register.
        const std::size_t second = r.out.find('\n') + 1;
        ASSERT_NE(second, 0u) << r.out;
        const std::string line = r.out.substr(second, r.out.find('\n', second) - second);
        EXPECT_EQ(line.rfind(Start(1, false, "failed"), 0), 0u) << line;
        // In --fast each record's outcome goes into output as an escaped JSON string. In
        // --changed, 5 written plus 1 failed leaves 34 of the 40 rows not sent.
        if (std::string(mode) == "--fast") {
            EXPECT_EQ(r.out.substr(0, second), Start(0, true, "done") + ",\"output\":[],\"messages\":[]}\n");
            EXPECT_NE(line.find("\"{\\\"number\\\":5,\\\"written\\\":true}\",\"{\\\"number\\\":6,\\\"written\\\":false,"
                                "\\\"reason\\\":\\\"failed\\\"}\""),
                      std::string::npos)
                << line;
            EXPECT_NE(line.find("\"ecrtool send: PLU 6 not written, the register cannot be reached: "),
                      std::string::npos)
                << line;
        } else {
            // Written but never read back: the register went before the reading.
            EXPECT_NE(line.find(",\"written\":5,\"verified\":0,\"notVerified\":[1,2,3,4,5],\"invalid\":[],\"failed\":[6],"
                                "\"notSent\":34,\"error\":\""),
                      std::string::npos)
                << line;
        }
    }
}

TEST_F(EcrToolFleet, CtrlCStopsEveryRegisterBetweenRecords)
{
    Start(2);
    for (std::size_t i = 0; i < 2; ++i) {
        // The command delay slows each write, so the interruption comes while both registers are
        // in the middle of the list.
        sims[i]->SetCommandDelay(5);
        Script(i);
    }
    dir.Write("list.jsonl", Rows(80));
    for (const char* mode : {"--fast", "--changed"}) {
        SCOPED_TRACE(mode);
        for (std::size_t i = 0; i < 2; ++i) {
            sims[i]->ClearFiles();
            *puts[i] = 0;
        }
        // The interrupted callback reports Ctrl-C once both registers have made at least three PLU
        // writes; each then stops before PLU 80, and the status is 1.
        const ToolRun r = Run({"send", mode, dir.File("list.jsonl")}, {},
                              [this] { return *puts[0] >= 3 && *puts[1] >= 3; });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ecrtool send: 0 of 2 registers succeeded, stopped by the user; not: " + Place(0) + " " +
                             Place(1) + "\n");
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NE(r.out.find(Start(i, false, "aborted")), std::string::npos) << r.out;
            EXPECT_FALSE(sims[i]->GetFile(PluFile(80)));
            EXPECT_LT(*puts[i], 80);
        }
        if (std::string(mode) == "--fast") {
            EXPECT_NE(r.out.find(" failed, stopped by the user\"]}"), std::string::npos) << r.out;
        }
    }
}

TEST_F(EcrToolFleet, BackupNamesEachFileAfterItsRegisterAndRestoreWritesOneToAll)
{
    Start(3);
    // Only the first register gets sample programming. The other two share a serial number, and
    // the first's holds a slash.
    sims[0]->FillSample(4);
    sims[0]->SetInfo("FDIN", "SN/0001");
    sims[1]->SetInfo("FDIN", "SN0002");
    sims[2]->SetInfo("FDIN", "SN0002");

    ToolRun r = Run({"backup", dir.File("bk-{n}-{serial}.json")});
    EXPECT_EQ(r.status, 0) << r.err;
    // {n} is the register's number and {serial} its serial number with the slash turned into an
    // underscore.
    for (const char* file : {"bk-1-SN_0001.json", "bk-2-SN0002.json", "bk-3-SN0002.json"})
        EXPECT_NE(r.out.find("\"file\":\"" + dir.File(file) + "\""), std::string::npos) << file << "\n" << r.out;
    EXPECT_EQ(r.err, "ecrtool backup: 3 of 3 registers succeeded\n");

    // Two registers of one serial number: the second must not replace the
    // first one's file.
    r = Run({"backup", dir.File("{serial}.json")});
    // With {serial} alone, two registers share SN0002; one of them gets file null and no file,
    // which fails the run.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"file\":\"" + dir.File("SN_0001.json") + "\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("is the file of another register of this run; no file written\"]}"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"file\":null"), std::string::npos) << r.out;

    // The first register's programming onto all three.
    r = Run({"restore", "--yes", dir.File("bk-1-SN_0001.json")});
    // --yes answers the question for every register. Afterwards each register's PLU 4 file equals
    // the first's.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& sim : sims)
        EXPECT_EQ(sim->GetFile(PluFile(4)), sims[0]->GetFile(PluFile(4)));
    // The phrase after "; " comes from the two registers that were written; the first, already
    // matching, says Nothing to do instead.
    std::size_t matched = 0;
    for (std::size_t at = r.out.find("; the register matches the backup.\""); at != std::string::npos;
         at = r.out.find("; the register matches the backup.\"", at + 1))
        ++matched;
    EXPECT_EQ(matched, 2u) << "the first register held it already:\n" << r.out;
    EXPECT_NE(r.out.find("Nothing to do: the register matches the backup."), std::string::npos) << r.out;
}

TEST_F(EcrToolFleet, RegistersFromTheProgramsList)
{
    Start(2);
    // The expected error below names morvane-tessel.ini in dir as the file whose [REGISTERS]
    // section is read.
    InitProgramLocation(dir.File("morvane-tessel"));
    for (std::size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(sims[i]->LinkAs(dir.File("dosdevices/com" + std::to_string(4 + i)))) << sims[i]->Error();
    std::string error;
    // --registers with an empty list fails with status 1.
    ToolRun r = RunTool({"--registers", "send", "--fast", "-"}, Row(1));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool: the program's list of registers is empty (section [REGISTERS] of " +
                         dir.File("morvane-tessel.ini") + ")\n");

    // Each entry gives a name and a COM number. The first name is in code-page bytes and comes out
    // in UTF-8, and the place is shown as COMn.
    ASSERT_TRUE(WriteRegisterList({{"\xCA\xE0\xF1\xE0 1", 4, ""}, {"Back", 5, ""}}, error)) << error;
    r = RunTool({"--registers", "send", "--fast", "-"}, Row(1) + Row(2));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"register\":1,\"name\":\"Каса 1\",\"place\":\"COM4\",\"ok\":true,\"phase\":\"done\","
                     "\"output\":[],\"messages\":[]}\n"
                     "{\"register\":2,\"name\":\"Back\",\"place\":\"COM5\",\"ok\":true,\"phase\":\"done\","
                     "\"output\":[],\"messages\":[]}\n");
    for (const auto& sim : sims)
        EXPECT_TRUE(sim->GetFile(PluFile(2)));
    // Resets the folder that comN names resolve through, so later tests in this process see the
    // default.
    SetComPortFolder("");
}

TEST_F(EcrToolFleet, ProgressLineForEachRegisterOnATerminal)
{
    Start(2);
    dir.Write("list.jsonl", Rows(3));
    const ToolRun r = Run({"send", "--changed", dir.File("list.jsonl")}, {.error = true});
    EXPECT_EQ(r.status, 0) << r.err;
    // The places padded to one width, then the last state of each, then the
    // lines taken away again before the summary.
    const std::size_t width = std::max(Place(0).size(), Place(1).size());
    // Each register's line is its place padded to the widest place, two spaces and its last state,
    // then a line clear. After the last drawing the cursor goes up two lines and clears to the end
    // before the summary.
    std::string last;
    for (std::size_t i = 0; i < 2; ++i)
        last += Place(i) + std::string(width - Place(i).size(), ' ') + "  done\x1b[K\n";
    EXPECT_NE(r.err.find(last + "\r\x1b[2A\x1b[J" + "ecrtool send: 2 of 2 registers succeeded\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.rfind("\r\x1b[2A", 0), std::string::npos) << "the first drawing moves up nothing";
}

TEST_F(EcrToolFleet, UsageOnSeveralRegisters)
{
    Start(2);
    // Both simulators' places are handed to ExpectUsageErrors along with each case.
    const TToolArgs two = {"--device", Place(0), "--device", Place(1)};
    ExpectUsageErrors(
        {{{"info"}, "ecrtool info: works on one register at a time: give one --port or --device\n"
                    "Try 'ecrtool --help'.\n"},
         {{"--trace", dir.File("t.txt"), "send", "--fast", "a.plu"},
          "ecrtool: --trace goes with one register, not several\nTry 'ecrtool --help'.\n"},
         {{"restore", "x.json"},
          "ecrtool restore: asks nothing on several registers: give --yes to restore them all, or --dry-run to see "
          "the plans only\nTry 'ecrtool restore --help'.\n"},
         {{"backup", "all.json"}, "ecrtool backup: the name pattern 'all.json' holds none of {serial}, {n}, {name}: "
                                  "every register would write the same file\nTry 'ecrtool backup --help'.\n"},
         {{"send", "--fast"}, "ecrtool send: takes one input file\nTry 'ecrtool send --help'.\n"}},
        two);
    // --port and --registers cannot be given together.
    ExpectUsageErrors({{{"--port", "3", "--registers", "backup"},
                        "ecrtool: give either --port or --registers, not both\nTry 'ecrtool --help'.\n"}});
    // The refused --trace left no file behind.
    EXPECT_FALSE(std::ifstream(dir.File("t.txt")).good());
}

} // namespace
