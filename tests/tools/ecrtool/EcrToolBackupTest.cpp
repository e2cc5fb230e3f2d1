// ecrtool backup and restore against two simulators: the technician's
// clone, the plan, the question, refusals before anything is sent, and the
// report of a restore stopped half-way.

#include "support/DeviceFixture.h"

#include "ToolRun.h"

#include "core/backup/BackupFile.h"

namespace {

// Counts PLU writes to the register; packets marked Repeat are skipped so a resent packet is not
// counted twice, and the bool adds 0 or 1 per packet.
std::size_t PluPuts(const ecrsim::TEcrSim& sim)
{
    std::size_t n = 0;
    for (const auto& p : sim.ReceivedPackets())
        n += !p.Repeat && p.Type == 'R' && StartsWith(p.Data, "put /sd0/db0/");
    return n;
}

} // namespace

// `sim` is the register backed up, `target` the one restored.
class EcrToolBackupTest : public DeviceFixture {
protected:
    // A second simulator, target, runs beside the fixture's sim; FillSample(12) gives sim the 12
    // PLU items, 3 alte taxes and 3 cashiers the messages below count.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_TRUE(target.Start()) << target.Error();
        sim.FillSample(12);
    }

    // Builds "--device PATH command args..." and runs the tool; interrupted goes to every run and
    // is empty unless a test sets it. out and err keep the last run's streams for the checks.
    int Run(const ecrsim::TEcrSim& on, const std::string& command, const TToolArgs& args,
            const std::string& input = "", bool inIsTerminal = false)
    {
        TToolArgs line = {"--device", on.DevicePath(), command};
        line.insert(line.end(), args.begin(), args.end());
        const ToolRun run = RunTool(line, input, {.input = inIsTerminal}, interrupted);
        out = run.out;
        err = run.err;
        return run.status;
    }

    ecrsim::TEcrSim target;
    std::string out, err;
    std::function<bool()> interrupted;
};

TEST_F(EcrToolBackupTest, CloneOneRegisterOntoAnother)
{
    const std::string file = dir.File("shop.json");
    ASSERT_EQ(Run(sim, "backup", {file}), 0) << err;
    EXPECT_EQ(out, "Register SM00001234 (SIM-ECR 1.00.0): 3 alte taxes, 12 PLU items, 3 cashiers and the "
                         "advertising lines written to " + file + "\n");
    EXPECT_EQ(err, "");

    // --dry-run shows the plan and sends nothing but reads.
    ASSERT_EQ(Run(target, "restore", {"--dry-run", file}), 0) << err;
    const std::string plan = "  Alte taxes: 3 to write (1-3)\n"
                             "  PLU items: 12 to write (1-12)\n"
                             "  Cashiers: 3 to write (1-3)\n"
                             "  Advertising lines: to write (line 0 stays the register's fiscal name)\n";
    EXPECT_NE(out.find(plan), std::string::npos) << out;
    // The dry run wrote no PLU item.
    EXPECT_EQ(PluPuts(target), 0u);

    // The backup's Time is read back from the file to build the expected restore header.
    TRegisterBackup backup;
    std::string error;
    ASSERT_TRUE(ReadBackupFile(file, backup, error)) << error;
    ASSERT_EQ(Run(target, "restore", {"--yes", file}), 0) << err;
    EXPECT_EQ(out, "Restore of " + file + " (register SM00001234 (SIM-ECR 1.00.0), " + backup.Time +
                             ") onto register SM00001234 (SIM-ECR 1.00.0):\n" + plan +
                             "Done: alte taxes written 3 of 3, PLU items written 12 of 12, cashiers written 3 of 3, "
                             "advertising lines written; the register matches the backup.\n");
    for (const char* path : {"/sd0/db0/12", "/fd0/4/alte/2", "/fd0/4/oper/3"})
        EXPECT_EQ(target.GetFile(path), sim.GetFile(path)) << path;

    // Again: nothing to do, nothing written.
    target.ClearLogs();
    ASSERT_EQ(Run(target, "restore", {"--yes", file}), 0) << err;
    EXPECT_NE(out.find(":\n  Nothing to do: the register matches the backup.\n"), std::string::npos) << out;
    EXPECT_EQ(PluPuts(target), 0u);
}

TEST_F(EcrToolBackupTest, AsksOnATerminalAndNeedsYesElsewhere)
{
    const std::string file = dir.File("shop.json");
    ASSERT_EQ(Run(sim, "backup", {file}), 0) << err;

    // Without a terminal and without --yes the restore exits with 2 and the target receives no
    // packet at all.
    EXPECT_EQ(Run(target, "restore", {file}), 2);
    EXPECT_NE(err.find("give --yes to restore without asking"), std::string::npos) << err;
    EXPECT_TRUE(target.ReceivedPackets().empty());

    // On a terminal the answer "n" gives exit 1 and no PLU write; "y" below writes all 12.
    EXPECT_EQ(Run(target, "restore", {file}, "n\n", true), 1);
    EXPECT_NE(err.find("Write this to the register? [y/N] ecrtool restore: nothing written\n"), std::string::npos)
        << err;
    EXPECT_EQ(PluPuts(target), 0u);

    EXPECT_EQ(Run(target, "restore", {file}, "y\n", true), 0) << err;
    EXPECT_EQ(PluPuts(target), 12u);
}

TEST_F(EcrToolBackupTest, ABadFileIsRefusedBeforeAnythingIsSent)
{
    const std::string file = dir.File("shop.json");
    ASSERT_EQ(Run(sim, "backup", {file}), 0) << err;
    const std::string good = dir.Read("shop.json");
    // Each case swaps the first match of `from` for `to` in a good backup and expects exit 1, an
    // error starting with the file's name, the reason, and "; nothing sent". The last case adds
    // the euro sign and a second character that Windows-1251 lacks.
    const struct {
        const char* from;
        const char* to;
        const char* reason;
    } cases[] = {
        {"\"AdvLines\": [", "\"AdvLines\": [,", "not JSON: "},
        {"\"SubGroup\":2,", "\"SubGroup\":-2,", "Plues, item 1: field \"SubGroup\" must be a whole number"},
        {"\"Unit\":\"KG\"", "\"Unit\":\"K,G\"", "(PLU 1): Unit must not contain a comma"},
        {"\"Name\":\"Manager\"", "\"Name\":\"Manager \xE2\x82\xAC\xE2\x98\x83\"",
         "Cashiers, item 1: field \"Name\" has characters that Windows-1251 cannot hold"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        dir.Write("bad.json", text.replace(at, std::string(c.from).size(), c.to));
        EXPECT_EQ(Run(target, "restore", {"--yes", dir.File("bad.json")}), 1) << c.reason;
        EXPECT_EQ(err.rfind("ecrtool restore: " + dir.File("bad.json") + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_NE(err.find("; nothing sent\n"), std::string::npos) << err;
    }
    // After every bad file the target has received no packet and counted no unlock.
    EXPECT_TRUE(target.ReceivedPackets().empty());
    EXPECT_EQ(target.UnlockCount(), 0);
}

TEST_F(EcrToolBackupTest, AFailedReadWritesNoFile)
{
    const std::string file = dir.File("shop.json");
    dir.Write("shop.json", "an older backup");
    // Cashier 2's file is replaced by content the backup's reader rejects; the backup then exits
    // with 1 and the older file on disk stays as it was.
    sim.PutFile("/fd0/4/oper/2", "oper,2,Front desk\r\npass,2222\r\n");
    EXPECT_EQ(Run(sim, "backup", {file}), 1);
    EXPECT_EQ(err, "GetCashiers failed! -> GetCashier failed! -> Unexpected file content!\n"
                         "ecrtool backup: no file written\n");
    EXPECT_EQ(dir.Read("shop.json"), "an older backup");
}

TEST_F(EcrToolBackupTest, CtrlCStopsBetweenRecordsWithAReport)
{
    const std::string file = dir.File("shop.json");
    ASSERT_EQ(Run(sim, "backup", {file}), 0) << err;
    // The stop is asked for once the target holds 4 PLU writes; the report still gives all 3 alte
    // taxes, written before the PLU items, and nothing after them.
    interrupted = [this] { return PluPuts(target) >= 4; };
    EXPECT_EQ(Run(target, "restore", {"--yes", file}), 1);
    EXPECT_EQ(err, "ecrtool restore: stopped by the user; alte taxes written 3 of 3, PLU items written 4 of "
                         "12, cashiers written 0 of 3, advertising lines not written\n");
    EXPECT_EQ(PluPuts(target), 4u);
}

TEST_F(EcrToolBackupTest, ARegisterThatStopsAnsweringStopsTheRestoreWithAReport)
{
    const std::string file = dir.File("shop.json");
    ASSERT_EQ(Run(sim, "backup", {file}), 0) << err;
    int unlocksBeforeSilence = -1;
    // At the put of PLU 4 the target goes silent and the unlock count is noted; every line gets
    // std::nullopt from this handler. The test expects that write to count, so the report gives 4
    // of 12 and the error names PLU 5.
    target.SetCommandHandler([&](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
        if (line == "put /sd0/db0/4") {
            target.GoSilent(0);
            unlocksBeforeSilence = target.UnlockCount();
        }
        return std::nullopt;
    });
    EXPECT_EQ(Run(target, "restore", {"--yes", file}), 1);
    EXPECT_TRUE(StartsWith(err, "WriteAllPlues failed! -> WritePlu (PLU 5) -> ")) << err;
    EXPECT_TRUE(EndsWith(err, "\necrtool restore: stopped: alte taxes written 3 of 3, PLU items written 4 of 12, "
                              "cashiers written 0 of 3, advertising lines not written\n"))
        << err;
    // The write in flight was the last word: no other connection, no check.
    EXPECT_EQ(target.UnlockCount(), unlocksBeforeSilence);
    // The handler captures the local unlocksBeforeSilence by reference, so it is removed before
    // that local goes out of scope.
    target.SetCommandHandler(nullptr);
}
