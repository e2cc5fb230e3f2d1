// The façade over the simulator: each operation's main path, the failure
// chains, abort in the walk and in the read phase, and round trips.

#include "support/DeviceFixture.h"
#include "support/SamplePlu.h"

#include "core/device/EcrDeviceUnit.h"
#include "core/link/LinkTrace.h"

#include <chrono>
#include <functional>
#include <thread>

using ecrsim::TRefusal;

namespace {

// Builds the six CR LF lines the simulator serves as PLU n's file. For n = 3 that is the name
// "Item 3", an empty barcode and price 3.5 with unit BUC. The flags are hex text, so "1FF" sets
// nine bits and "80" is what deleting writes.
std::string PluFile(uint32_t n, const std::string& flags = "00")
{
    const std::string num = std::to_string(n);
    return "plu," + num + ",Item " + num + "\r\nbar,\r\nprc," + num + ".5,2,BUC\r\ndep,1,2,\r\nalte,0,,\r\nflg," + flags +
           "\r\n";
}

} // namespace

// Runs the façade against the simulator that the base fixture starts; SetUp points it at the
// simulator's port once the base has set up.
class EcrDeviceTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ecr.PortNumber = kPort;
    }
    // Puts one file for each number from `from` to `to`, both included.
    void PutPlues(uint32_t from, uint32_t to)
    {
        for (uint32_t n = from; n <= to; ++n)
            sim.PutFile("/sd0/db0/" + std::to_string(n), PluFile(n));
    }
    // Every operation frees its connection: the port is closed afterwards.
    void ExpectClosed(int connectionsBefore)
    {
        EXPECT_EQ(ecr.Device, nullptr);
        // Polls up to 500 times, 10 ms apart, giving the simulator up to 5 seconds to count a
        // connection past the count taken before the operation.
        for (int i = 0; i < 500 && sim.ConnectionCount() <= connectionsBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(sim.ConnectionCount(), connectionsBefore);
    }

    TEcrDevice ecr;
};

TEST_F(EcrDeviceTest, GetDevInfoCopiesTheGreeting)
{
    // Only the fiscal memory number is changed; the other fields are what the simulator greets
    // with.
    sim.SetInfo("FMIN", "FM9");
    const int before = sim.ConnectionCount();
    TECR_DeviceInfo info;
    ASSERT_TRUE(ecr.GetDevInfo(info)) << ecr.LastError;
    EXPECT_EQ(info.Model, "SIM-ECR");
    EXPECT_EQ(info.Version, "1.00.0");
    EXPECT_EQ(info.SerialNumber, "SM00001234");
    EXPECT_EQ(info.FiscalMemoryNumber, "FM9");
    EXPECT_EQ(info.DeviceType, "1");
    // No command is sent, because everything comes from the connection's greeting.
    EXPECT_TRUE(Commands().empty());
    ExpectClosed(before);
}

TEST_F(EcrDeviceTest, WrongPortFailsEveryOperationWithItsChain)
{
    ecr.PortNumber = kAbsentPort;
    TECR_DeviceInfo info;
    TECR_PLU_List plues;
    TECR_ALTETAXE_List taxes;
    TECR_Cashiers cashiers;
    TECR_AdvLines lines;
    bool fiscal = false;
    std::string tin, name;
    // A failure text starts with the operation's own name and then its inner call's text.
    // DeleteAllPlues therefore shows ReadAllPlues twice, and WriteCashiers adds nothing of its own
    // before the open's text.
    const std::string open = "OpenDevice -> Device communication error.\r\n";
    const std::string openFailed = "OpenDevice failed! -> Device communication error.\r\n";
    // Each operation is wrapped in a callable so that one loop checks all eleven the same way.
    const struct {
        std::function<bool()> call;
        std::string prefix;
    } cases[] = {
        {[&] { return ecr.GetDevInfo(info); }, "GetDevInfo failed! -> " + open},
        {[&] { return ecr.GetFiscInfo(fiscal, tin, name); }, openFailed},
        {[&] { return ecr.ReadAdvLines(lines, fiscal); }, "ReadAdvLines failed! GetFiscInfo -> " + openFailed},
        {[&] { return ecr.WriteAdvLines(lines); }, "WriteAdvLines failed -> " + openFailed},
        {[&] { return ecr.WriteSinglePlu(TECR_PLU{}); }, "WriteSinglePlu failed! -> " + open},
        {[&] { return ecr.WriteSingleAlteTaxe(TECR_ALTETAXE{}); }, "WriteSingleAlteTaxe failed! -> " + open},
        {[&] { return ecr.ReadAllPlues(plues); }, "ReadAllPlues failed -> " + open},
        {[&] { return ecr.ReadAllAlteTaxes(taxes); }, "ReadAllAlteTaxes failed -> " + open},
        {[&] { return ecr.DeleteAllPlues(); }, "DeleteAllPlues failed! -> ReadAllPlues -> ReadAllPlues failed -> " + open},
        {[&] { return ecr.GetCashiers(cashiers); }, "GetCashiers failed! -> " + open},
        {[&] { return ecr.WriteCashiers({TECR_Cashier{}}); }, open},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(StartsWith(ecr.LastError, c.prefix)) << ecr.LastError;
        // After the chain, the text carries a CR LF and an "[OpenDevice]" section. The device is
        // freed, and RegisterGone reports that no register answered.
        EXPECT_NE(ecr.LastError.find("\r\n[OpenDevice]"), std::string::npos) << ecr.LastError;
        EXPECT_EQ(ecr.Device, nullptr);
        EXPECT_TRUE(ecr.RegisterGone()) << c.prefix;
    }
    // The next call starts cleanly.
    ecr.PortNumber = kPort;
    // A failed call leaves nothing behind: with the right port the next call succeeds and
    // RegisterGone is false again.
    EXPECT_TRUE(ecr.GetDevInfo(info)) << ecr.LastError;
    EXPECT_FALSE(ecr.RegisterGone());
    EXPECT_TRUE(sim.ReceivedPackets().size() >= 2);
}

TEST_F(EcrDeviceTest, OpenDeviceOutsideAFrame)
{
    // Without CreateDevice there is no device to open.
    EXPECT_FALSE(ecr.OpenDevice());
    EXPECT_EQ(ecr.LastError, "Could not connect device! Operation is aborted! Internal error! Device not initialized!");
    ecr.PortNumber = 0x100 + kPort; // only the low byte counts
    // CreateDevice, OpenDevice and FreeDevice make a frame the caller holds, in which several
    // calls share one connection.
    ecr.CreateDevice();
    EXPECT_TRUE(ecr.OpenDevice()) << ecr.LastError;
    bool exists = true;
    // The call's result says whether the look worked, and `exists` says whether the file is there.
    // Names match with case, so "rows" is not found.
    EXPECT_TRUE(ecr.EcrFileExists("/fd0/1/n_snd", "ROWS", exists));
    EXPECT_FALSE(exists);
    sim.PutFile("/fd0/1/n_snd/ROWS", "<ROWS/>");
    EXPECT_TRUE(ecr.EcrFileExists("/fd0/1/n_snd", "ROWS", exists));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(ecr.EcrFileExists("/fd0/1/n_snd", "rows", exists));
    EXPECT_FALSE(exists);
    // A folder that cannot be entered fails the call itself, with ChangeCurrentDir at the head of
    // the error.
    EXPECT_FALSE(ecr.EcrFileExists("/nowhere", "ROWS", exists));
    EXPECT_TRUE(StartsWith(ecr.LastError, "ChangeCurrentDir failed! -> Device communication error.")) << ecr.LastError;
    ecr.FreeDevice();
}

TEST_F(EcrDeviceTest, ReadAllPluesWalksPageByPage)
{
    // Pages of 50, with 120 PLUs and one more far out at 29999.
    sim.SetPageSize(50);
    PutPlues(1, 120);
    sim.PutFile("/sd0/db0/29999", PluFile(29999, "1FF"));
    std::vector<std::pair<int, int>> calls;
    TECR_PLU_List list;
    const int before = sim.ConnectionCount();
    ASSERT_TRUE(ecr.ReadAllPlues(list, [&](int p, int t, bool&) { calls.emplace_back(p, t); })) << ecr.LastError;
    // All 121 records come back in number order, with 29999 last.
    ASSERT_EQ(list.size(), 121u);
    EXPECT_EQ(list[0].Number, 1u);
    EXPECT_EQ(list[0].Name, "Item 1");
    EXPECT_DOUBLE_EQ(list[119].Price, 120.5);
    EXPECT_EQ(list[120].Number, 29999u);
    // The flags text "1FF" is read as hex and sets all nine bits.
    EXPECT_EQ(PluFlagBits(list[120].Flags), 0x1FFu);

    // One cd and ls per page, then one cat per PLU.
    std::vector<std::string> expected{"cd /sd0/db0/1", "ls", "cd /sd0/db0/51", "ls", "cd /sd0/db0/101", "ls"};
    // The listings start at 1, 51 and 101 and go no further, yet 29999 is read too; each record
    // then takes one cat.
    for (int n = 1; n <= 120; ++n)
        expected.push_back("cat /sd0/db0/" + std::to_string(n));
    expected.push_back("cat /sd0/db0/29999");
    EXPECT_EQ(Commands(), expected);

    // The walk's progress covers the whole range, then the read phase counts records.
    ASSERT_EQ(calls.size(), 29999u + 121u);
    EXPECT_EQ(calls.front(), (std::pair<int, int>{1, 30000}));
    EXPECT_EQ(calls[29998], (std::pair<int, int>{29999, 30000}));
    EXPECT_EQ(calls[29999], (std::pair<int, int>{0, 121}));
    EXPECT_EQ(calls.back(), (std::pair<int, int>{120, 121}));
    ExpectClosed(before);
}

TEST_F(EcrDeviceTest, ReadAllPluesOfAnEmptyRegister)
{
    // A list that already held three entries comes back empty, because the result replaces what
    // was there.
    TECR_PLU_List list(3);
    ASSERT_TRUE(ecr.ReadAllPlues(list)) << ecr.LastError;
    EXPECT_TRUE(list.empty());
    // An empty folder takes one listing and no cat.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"cd /sd0/db0/1", "ls"}));
}

TEST_F(EcrDeviceTest, AbortInTheWalkAndInTheReadPhase)
{
    sim.SetPageSize(5);
    PutPlues(1, 12);
    TECR_PLU_List list;
    // The very first report is a walk report, so the abort comes before any record is read, and an
    // abort in the walk is told as "User Canceled!".
    EXPECT_FALSE(ecr.ReadAllPlues(list, [](int, int t, bool& abort) { abort = t == 30000; }));
    EXPECT_EQ(ecr.LastError, "ReadAllPlues failed -> User Canceled!");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"cd /sd0/db0/1", "ls"}));

    sim.ClearLogs();
    // Aborting at read report 2 gives a different text. The list is already sized to all twelve,
    // with PLU 3 in place at index 2 and every later entry left empty.
    EXPECT_FALSE(ecr.ReadAllPlues(list, [](int p, int t, bool& abort) { abort = t != 30000 && p == 2; }));
    EXPECT_EQ(ecr.LastError, "User aborted operation!");
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[2].Number, 3u);
    EXPECT_EQ(list[3].Number, 0u);
    EXPECT_EQ(list[11], TECR_PLU{});
    // The device is freed on an abort, as it is on other failures.
    EXPECT_EQ(ecr.Device, nullptr);

    // An abort asked for on a skipped number ends the walk at its next listing.
    sim.ClearLogs();
    // The || keeps the flag set on later calls, whatever it holds when passed in. Set at number 3,
    // inside the first page, the walk still makes the listing from 6 and ends there, before any
    // cat.
    EXPECT_FALSE(ecr.ReadAllPlues(list, [](int p, int t, bool& abort) { abort = abort || (t == 30000 && p == 3); }));
    EXPECT_EQ(ecr.LastError, "ReadAllPlues failed -> User Canceled!");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"cd /sd0/db0/1", "ls", "cd /sd0/db0/6", "ls"}));

    // An exception thrown by the callback fails the read, with its text appended after "Dev
    // Progress ExtProc".
    EXPECT_FALSE(ecr.ReadAllPlues(list, [](int, int, bool&) { throw std::runtime_error("boom"); }));
    EXPECT_EQ(ecr.LastError, "ReadAllPlues failed -> Dev Progress ExtProc -> boom");
}

TEST_F(EcrDeviceTest, DamagedPluFilesAndListings)
{
    PutPlues(1, 3);
    // A one-line file fails the parse at the index it could not reach, and record 1, read before
    // it, stays in the list.
    sim.PutFile("/sd0/db0/2", "garbage\r\n");
    TECR_PLU_List list;
    EXPECT_FALSE(ecr.ReadAllPlues(list));
    EXPECT_EQ(ecr.LastError, "ReadAllPlues failed -> ReadPlu -> List index out of bounds (1)");
    EXPECT_EQ(list[0].Number, 1u);

    // A semicolon in the price is refused rather than read as a decimal point.
    sim.PutFile("/sd0/db0/2", "plu,2,x\r\nbar,\r\nprc,1;5,1,\r\ndep,1,1,\r\nflg,0\r\n");
    EXPECT_FALSE(ecr.ReadAllPlues(list));
    EXPECT_EQ(ecr.LastError, "ReadAllPlues failed -> ReadPlu -> '1;5' is not a valid floating point value");

    sim.PutFile("/sd0/db0/2", PluFile(2));
    // A file name that is not a number fails in the walk, so ReadPlu does not appear in the chain.
    sim.PutFile("/sd0/db0/abc", "x");
    EXPECT_FALSE(ecr.ReadAllPlues(list));
    EXPECT_EQ(ecr.LastError, "ReadAllPlues failed -> 'abc' is not a valid integer value");
    sim.DeleteFile("/sd0/db0/abc");

    // A refused cat fails with the command layer's text, which carries a "[CMD:cat]" section, and
    // the device is freed.
    sim.SetRefusal("cat /sd0/db0/3", TRefusal::Reject);
    EXPECT_FALSE(ecr.ReadAllPlues(list));
    EXPECT_TRUE(StartsWith(ecr.LastError, "ReadAllPlues failed -> ReadPlu -> GetFileContent -> "
                                          "Device communication error.\r\n"))
        << ecr.LastError;
    EXPECT_NE(ecr.LastError.find("[CMD:cat]"), std::string::npos);
    EXPECT_EQ(ecr.Device, nullptr);
}

TEST_F(EcrDeviceTest, HugeFilesOddNamesAndAFaultyLine)
{
    PutPlues(1, 30);
    // A name of 100000 characters is cut to 255 rather than refused.
    sim.PutFile("/sd0/db0/2", "plu,2," + std::string(100000, 'n') + "\r\nbar,\r\nprc,1,1,\r\ndep,1,1,\r\nflg,0\r\n");
    TECR_PLU_List list;
    ASSERT_TRUE(ecr.ReadAllPlues(list)) << ecr.LastError;
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list[1].Name, std::string(255, 'n'));

    // Replies damaged at random are repeated by the link; nothing read changes.
    sim.PutFile("/sd0/db0/2", PluFile(2));
    // Replies are damaged at a rate of 0.05, and the faults are turned off again right after the
    // read so that later steps see no damage.
    sim.SetRandomFaults(0.05, 20261210);
    sim.ClearLogs();
    ASSERT_TRUE(ecr.ReadAllPlues(list)) << ecr.LastError;
    sim.SetRandomFaults(0, 1);
    int faults = 0;
    for (const auto& p : sim.SentPackets())
        faults += !p.Fault.empty();
    // At least one damaged reply must have been sent; otherwise the read would show nothing about
    // the repeats.
    EXPECT_GT(faults, 0);
    ASSERT_EQ(list.size(), 30u);
    for (uint32_t n = 1; n <= 30; ++n) {
        TECR_PLU expected;
        // The expected record is parsed from the same lines PluFile writes, so whole records are
        // compared rather than single fields.
        ParsePluLines({"plu," + std::to_string(n) + ",Item " + std::to_string(n), "bar,",
                       "prc," + std::to_string(n) + ".5,2,BUC", "dep,1,2,", "alte,0,,", "flg,00"},
                      expected);
        EXPECT_EQ(list[n - 1], expected) << n;
    }

    // A listing line with blanks and a size field still names a number.
    sim.ClearFiles();
    ecrsim::TCommandReply reply;
    // The first line gives 7 past its blanks, with the size after the tab left aside. What fails
    // is the empty line after it, named as ''.
    reply.Parts = {{'S', " 7 \t120\r\n\r\n"}};
    sim.SetCommandReply("ls", reply);
    EXPECT_FALSE(ecr.ReadAllPlues(list));
    EXPECT_EQ(ecr.LastError, "ReadAllPlues failed -> '' is not a valid integer value");
    // A name is taken up to the tab with its inner blank included, so "x y" is refused as a whole.
    reply.Parts = {{'S', "x y\t1\r\n"}};
    sim.SetCommandReply("ls", reply);
    TECR_ALTETAXE_List taxes;
    EXPECT_FALSE(ecr.ReadAllAlteTaxes(taxes));
    EXPECT_EQ(ecr.LastError, "ReadAllAlteTaxes failed -> 'x y' is not a valid integer value");
    EXPECT_EQ(ecr.Device, nullptr);
}

TEST_F(EcrDeviceTest, WriteSinglePluStoresTheSixLinesAndReadsBack)
{
    TECR_PLU p = SamplePlu();
    const int before = sim.ConnectionCount();
    ASSERT_TRUE(ecr.WriteSinglePlu(p)) << ecr.LastError;
    EXPECT_EQ(sim.GetFile("/sd0/db0/12"), "plu,12,Bread^x2c;white\r\nbar,501\r\nprc,1.5,2,BUC\r\ndep,1,3,\r\n"
                                          "alte,0,,\r\nflg,20,2,,\r\n");
    ExpectClosed(before);

    // A name typed with the escape text itself is not escaped again and reads back as a comma. A
    // comma in the barcode comes back as written, and 0.1 comes back exactly.
    TECR_PLU q = p;
    q.Number = 13;
    q.Name = "x^x2c;y";
    q.Barcode = "111,222";
    q.Price = 0.1;
    q.PayType = 1;
    q.Flags = {true, false, true, false, true, false, true, false, true};
    q.AlteTaxeId = 2;
    q.TaxValue = "0.5";
    q.AlteTaxeName = "Eco";
    q.Comment = "fresh";
    ASSERT_TRUE(ecr.WriteSinglePlu(q)) << ecr.LastError;
    TECR_PLU_List list;
    ASSERT_TRUE(ecr.ReadAllPlues(list)) << ecr.LastError;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], p);
    q.Name = "x,y";
    EXPECT_EQ(list[1], q);
}

TEST_F(EcrDeviceTest, WriteSinglePluRefusesUnsafeFieldsAndSendsNothing)
{
    TECR_PLU p;
    p.Number = 4;
    p.Unit = "k,g";
    // The comma check runs before anything is sent, so neither a command nor a file results.
    EXPECT_FALSE(ecr.WriteSinglePlu(p));
    EXPECT_EQ(ecr.LastError, "WriteSinglePlu failed! -> WritePlu -> WritePlu failed! -> Unit must not contain a comma");
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(sim.GetFile("/sd0/db0/4"));

    // A CR LF in a tax name is refused the same way, with the same shape of chain.
    TECR_ALTETAXE t{5, "a\r\nb", ""};
    EXPECT_FALSE(ecr.WriteSingleAlteTaxe(t));
    EXPECT_EQ(ecr.LastError,
              "WriteSingleAlteTaxe failed! -> WriteAlteTaxe -> WriteAlteTaxe failed! -> Name must not contain a line break");
    EXPECT_TRUE(Commands().empty());

    // A comma in a tax name goes escaped and reads back as typed.
    t = {5, "a, b", ""};
    ASSERT_TRUE(ecr.WriteSingleAlteTaxe(t)) << ecr.LastError;
    EXPECT_EQ(sim.GetFile("/fd0/4/alte/5"), "alte,5,a^x2c; b\r\n");
    TECR_ALTETAXE_List taxes;
    ASSERT_TRUE(ecr.ReadAllAlteTaxes(taxes, {})) << ecr.LastError;
    ASSERT_EQ(taxes.size(), 1u);
    EXPECT_EQ(taxes[0].Name, "a, b");
}

TEST_F(EcrDeviceTest, WriteFailuresCarryTheCommandLayerText)
{
    // The simulator rejects the put for PLU 4 alone.
    sim.SetRefusal("put /sd0/db0/4", TRefusal::Reject);
    TECR_PLU p;
    p.Number = 4;
    EXPECT_FALSE(ecr.WriteSinglePlu(p));
    EXPECT_TRUE(StartsWith(ecr.LastError, "WriteSinglePlu failed! -> WritePlu -> WritePlu failed! -> SetFileContent -> "
                                          "Device communication error.\r\n"))
        << ecr.LastError;
    // The command layer's text follows the chain and has its own "[SetFileContent]" section.
    EXPECT_NE(ecr.LastError.find("\r\n[SetFileContent]"), std::string::npos);
    EXPECT_FALSE(ecr.RegisterGone()) << "a register that refuses a record still answers";
}

TEST_F(EcrDeviceTest, AlteTaxesRoundTrip)
{
    // A tax's third field is not stored: the file holds only the number and name, and the field
    // reads back empty.
    ASSERT_TRUE(ecr.WriteSingleAlteTaxe({3, "Eco", "3"})) << ecr.LastError;
    ASSERT_TRUE(ecr.WriteSingleAlteTaxe({1, "", ""})) << ecr.LastError;
    EXPECT_EQ(sim.GetFile("/fd0/4/alte/3"), "alte,3,Eco\r\n");
    EXPECT_EQ(sim.GetFile("/fd0/4/alte/1"), "alte,1,\r\n");
    std::vector<std::pair<int, int>> calls;
    TECR_ALTETAXE_List list;
    ASSERT_TRUE(ecr.ReadAllAlteTaxes(list, [&](int p, int t, bool&) { calls.emplace_back(p, t); })) << ecr.LastError;
    EXPECT_EQ(list, (TECR_ALTETAXE_List{{1, "", ""}, {3, "Eco", ""}}));
    // There are three reports: the first against a total of 30, then one for each of the two
    // records, ending with (1, 2).
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].second, 30);
    EXPECT_EQ(calls[2], (std::pair<int, int>{1, 2}));

    // An abort in the walk and one in the read phase give different texts; after the read abort,
    // the second entry is still empty.
    EXPECT_FALSE(ecr.ReadAllAlteTaxes(list, [](int, int t, bool& abort) { abort = t == 30; }));
    EXPECT_EQ(ecr.LastError, "ReadAllAlteTaxes failed -> User Canceled!");
    EXPECT_FALSE(ecr.ReadAllAlteTaxes(list, [](int, int t, bool& abort) { abort = t == 2; }));
    EXPECT_EQ(ecr.LastError, "User aborted operation!");
    EXPECT_EQ(list[0].Number, 1);
    EXPECT_EQ(list[1].Number, 0);

    // A bad number inside a file fails in ReadAlteTaxe.
    sim.PutFile("/fd0/4/alte/7", "alte,x,Bad\r\n");
    EXPECT_FALSE(ecr.ReadAllAlteTaxes(list));
    EXPECT_EQ(ecr.LastError, "ReadAllAlteTaxes failed -> ReadAlteTaxe -> 'x' is not a valid integer value");
    sim.PutFile("/fd0/4/alte/z", "alte,1,z\r\n");
    // With a file named z present as well, the walk fails first on that name, before file 7 is
    // read.
    EXPECT_FALSE(ecr.ReadAllAlteTaxes(list));
    EXPECT_EQ(ecr.LastError, "ReadAllAlteTaxes failed -> 'z' is not a valid integer value");
}

TEST_F(EcrDeviceTest, DeleteAllPluesSetsTheDeletedFlag)
{
    // Pages of 2 over five PLUs. DeleteAllPlues reads them all, then writes each one back with
    // flags 80 and its other lines as they were.
    sim.SetPageSize(2);
    PutPlues(1, 5);
    ASSERT_TRUE(ecr.DeleteAllPlues()) << ecr.LastError;
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(sim.GetFile("/sd0/db0/" + std::to_string(n)), PluFile(n, "80")) << n;

    // The walk inside its read is what gets aborted, so the chain shows ReadAllPlues inside
    // DeleteAllPlues.
    EXPECT_FALSE(ecr.DeleteAllPlues([](int, int, bool& abort) { abort = true; }));
    EXPECT_EQ(ecr.LastError, "DeleteAllPlues failed! -> ReadAllPlues -> ReadAllPlues failed -> User Canceled!");

    // A refused put for PLU 3 fails through DeletePlu and WritePlu down to SetFileContent.
    sim.SetRefusal("put /sd0/db0/3", TRefusal::Reject);
    EXPECT_FALSE(ecr.DeleteAllPlues());
    EXPECT_TRUE(StartsWith(ecr.LastError, "DeleteAllPlues failed! -> DeletePlu -> DeletePlu failed! -> WritePlu -> "
                                          "WritePlu failed! -> SetFileContent -> "))
        << ecr.LastError;
}

TEST_F(EcrDeviceTest, CashiersRoundTripAndDeletion)
{
    // Builds 35 cashiers with commas in their names and passwords and the four rights taken from
    // the low bits of the number, so cashier 3 can sell and administer.
    TECR_Cashiers in;
    for (int i = 1; i <= 35; ++i) {
        TECR_Cashier c;
        c.Number = i;
        c.Name = "Op," + std::to_string(i);
        c.Password = "p,w" + std::to_string(i);
        c.Sell = i & 1;
        c.Admin = i & 2;
        c.Reports = i & 4;
        c.Program = i & 8;
        in.push_back(c);
    }
    ASSERT_TRUE(ecr.WriteCashiers(in)) << ecr.LastError;
    // Commas are written as ^x2c; and the rights as flags 00000003. Only numbers 1 to 30 are
    // written, and the call still succeeds.
    EXPECT_EQ(sim.GetFile("/fd0/4/oper/3"), "oper,3,Op^x2c;3\r\npass,p^x2c;w3\r\nflg,00000003\r\n");
    EXPECT_TRUE(sim.GetFile("/fd0/4/oper/30"));
    EXPECT_FALSE(sim.GetFile("/fd0/4/oper/31"));

    TECR_Cashiers out;
    ASSERT_TRUE(ecr.GetCashiers(out)) << ecr.LastError;
    ASSERT_EQ(out.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(out[i], in[i]) << i;

    // An empty name deletes that cashier with an empty put.
    TECR_Cashier gone;
    // A cashier with an empty name is deleted by a put that carries no content.
    gone.Number = 2;
    ASSERT_TRUE(ecr.WriteCashiers({gone})) << ecr.LastError;
    EXPECT_FALSE(sim.GetFile("/fd0/4/oper/2"));
    EXPECT_EQ(Commands().back(), "put /fd0/4/oper/2");

    sim.ClearFiles();
    // The number comes from the file's name, 7, not from the 9 inside it, and flags 00000004 give
    // Reports.
    sim.PutFile("/fd0/4/oper/7", "oper,9,Front\r\npass,\r\nflg,00000004\r\n");
    ASSERT_TRUE(ecr.GetCashiers(out)) << ecr.LastError;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Number, 7);
    EXPECT_EQ(out[0].Name.Str(), "Front");
    EXPECT_TRUE(out[0].Reports);

    // A fourth line, and a second line that does not start with pass, each fail with their own
    // text.
    sim.PutFile("/fd0/4/oper/8", "oper,8,A\r\npass,\r\nflg,0\r\nextra\r\n");
    EXPECT_FALSE(ecr.GetCashiers(out));
    EXPECT_EQ(ecr.LastError, "GetCashiers failed! -> GetCashier failed! -> Unexpected file content!");
    sim.PutFile("/fd0/4/oper/8", "oper,8,A\r\nword,\r\nflg,0\r\n");
    EXPECT_FALSE(ecr.GetCashiers(out));
    EXPECT_EQ(ecr.LastError, "GetCashiers failed! -> GetCashier failed! -> Unexpected passContent content!");

    // A refused delete put fails with a chain of WriteCashier twice and no "failed!".
    sim.SetRefusal("put /fd0/4/oper/2", TRefusal::Reject);
    EXPECT_FALSE(ecr.WriteCashiers({gone}));
    EXPECT_TRUE(StartsWith(ecr.LastError, "WriteCashier -> WriteCashier -> SetFileContent -> ")) << ecr.LastError;
}

TEST_F(EcrDeviceTest, AdvertisingLines)
{
    TECR_AdvLines lines;
    bool fiscal = false;
    // No ROWS file: success, lines as passed, even on a fiscal register.
    ASSERT_TRUE(ecr.ReadAdvLines(lines, fiscal)) << ecr.LastError;
    // With no ROWS file the read succeeds, the lines stay as passed in, and fiscal is still set
    // from the register's status.
    EXPECT_TRUE(fiscal);
    EXPECT_EQ(lines, TECR_AdvLines{});

    TECR_AdvLines written;
    for (int k = 0; k < kAdvLineCount; ++k)
        written[k] = k == 4 ? "" : "Line <" + std::to_string(k) + "> & \xC0";
    ASSERT_TRUE(ecr.WriteAdvLines(written)) << ecr.LastError;
    const std::string doc = sim.GetFile("/fd0/1/n_snd/ROWS").value_or("");
    // <, > and & are escaped, the byte is sent as it is, and the empty line becomes <ROW4/>.
    EXPECT_TRUE(StartsWith(doc, "<ROWS><ROW0>Line &lt;0&gt; &amp; \xC0</ROW0><ROW1>Line")) << doc;
    EXPECT_NE(doc.find("<ROW4/>"), std::string::npos);

    // A control character would make the document unreadable: nothing is sent.
    TECR_AdvLines bad = written;
    bad[7] = "a\x01b";
    // Nothing is sent, so the ROWS file keeps the last document.
    EXPECT_FALSE(ecr.WriteAdvLines(bad));
    EXPECT_EQ(ecr.LastError, "WriteAdvLines failed -> Line 7 must not contain a control character");
    EXPECT_EQ(sim.GetFile("/fd0/1/n_snd/ROWS"), doc);

    // Status 5 reads as not fiscal, and all ten lines come from the file.
    sim.SetZregs("5", std::nullopt, std::nullopt);
    ASSERT_TRUE(ecr.ReadAdvLines(lines, fiscal)) << ecr.LastError;
    EXPECT_FALSE(fiscal);
    EXPECT_EQ(lines, written);

    sim.SetZregs("1", "123", "Shop A");
    ASSERT_TRUE(ecr.ReadAdvLines(lines, fiscal)) << ecr.LastError;
    EXPECT_TRUE(fiscal);
    EXPECT_EQ(lines[0], "Shop A");
    EXPECT_EQ(lines[1], written[1]);

    sim.SetZregs("3", "1", "x");
    // Status 3 is not accepted and fails with its number.
    EXPECT_FALSE(ecr.ReadAdvLines(lines, fiscal));
    EXPECT_EQ(ecr.LastError, "ReadAdvLines failed! GetFiscInfo -> Unknown ECR Status 3");

    sim.SetZregs("5", std::nullopt, std::nullopt);
    // The root's name is not checked, but a missing ROW4 fails, and the lines passed in are left
    // as they were.
    sim.PutFile("/fd0/1/n_snd/ROWS", "<X><ROW0>a</ROW0><ROW1/><ROW2/><ROW3/><ROW5/></X>");
    EXPECT_FALSE(ecr.ReadAdvLines(lines, fiscal));
    EXPECT_EQ(ecr.LastError,
              "ReadAdvLines failed! General XML error\r\nNode \"ROW4\" does not exist in XML document");
    EXPECT_EQ(lines[0], "Shop A"); // untouched by the failed read

    // An unclosed element fails in the parser.
    sim.PutFile("/fd0/1/n_snd/ROWS", "<X><ROW0>a</X>");
    EXPECT_FALSE(ecr.ReadAdvLines(lines, fiscal));
    EXPECT_TRUE(StartsWith(ecr.LastError, "ReadAdvLines failed! loadXML -> \r\nParseXML fail:")) << ecr.LastError;

    // Line breaks inside a line come back as CR LF.
    sim.PutFile("/fd0/1/n_snd/ROWS",
                "<X><ROW0>a\nb</ROW0><ROW1/><ROW2/><ROW3/><ROW4/><ROW5/><ROW6/><ROW7/><ROW8/><ROW9>  </ROW9></X>");
    // An LF inside a line comes back as CR LF, and a line of blanks keeps its blanks.
    ASSERT_TRUE(ecr.ReadAdvLines(lines, fiscal)) << ecr.LastError;
    EXPECT_EQ(lines[0], "a\r\nb");
    EXPECT_EQ(lines[9], "  ");
}

TEST_F(EcrDeviceTest, FiscalInfo)
{
    bool fiscal = false;
    std::string tin, name;
    // One command, get zregs, answers all three values.
    sim.SetZregs("1", "987", "Shop");
    ASSERT_TRUE(ecr.GetFiscInfo(fiscal, tin, name)) << ecr.LastError;
    EXPECT_TRUE(fiscal);
    EXPECT_EQ(tin, "987");
    EXPECT_EQ(name, "Shop");
    EXPECT_EQ(Commands(), std::vector<std::string>{"get zregs"});

    // A missing or empty tin and a missing or non-numeric status each fail with the node named.
    sim.SetZregs("1", std::nullopt, "Shop");
    EXPECT_FALSE(ecr.GetFiscInfo(fiscal, tin, name));
    EXPECT_EQ(ecr.LastError, "General XML error\r\nNode \"tin\" does not exist in XML document");
    sim.SetZregs("1", "", "Shop");
    EXPECT_FALSE(ecr.GetFiscInfo(fiscal, tin, name));
    EXPECT_EQ(ecr.LastError, "General XML error\r\nXML node \"tin\" is empty");
    sim.SetZregs(std::nullopt, "1", "Shop");
    EXPECT_FALSE(ecr.GetFiscInfo(fiscal, tin, name));
    EXPECT_EQ(ecr.LastError, "General XML error\r\nNode \"status\" does not exist in XML document");
    sim.SetZregs("five", "1", "Shop");
    EXPECT_FALSE(ecr.GetFiscInfo(fiscal, tin, name));
    EXPECT_EQ(ecr.LastError, "General XML error\r\nXML node \"status\" is not integer value");

    // Text that is cut short fails in the parser.
    sim.SetZregsXml("<zregs><status>5");
    EXPECT_FALSE(ecr.GetFiscInfo(fiscal, tin, name));
    EXPECT_TRUE(StartsWith(ecr.LastError, "loadXML -> \r\nParseXML fail:")) << ecr.LastError;
    // The mismatched "b" is on line 2, its 12th character, 20 characters into the text.
    sim.SetZregsXml("<zregs>\r\n<status>1</b>\r\n</zregs>\r\n");
    EXPECT_FALSE(ecr.GetFiscInfo(fiscal, tin, name));
    EXPECT_EQ(ecr.LastError, "loadXML -> \r\nParseXML fail:Start-end tags mismatch [Line:2 Linepos:12 Filepos:20]");

    // A refused command fails with SendCommand first and a section that names the command.
    sim.SetRefusal("get zregs", TRefusal::Reject);
    EXPECT_FALSE(ecr.GetFiscInfo(fiscal, tin, name));
    EXPECT_TRUE(StartsWith(ecr.LastError, "SendCommand -> ")) << ecr.LastError;
    EXPECT_NE(ecr.LastError.find("\r\n[SendCommand:get zregs]"), std::string::npos) << ecr.LastError;
}

namespace {

// Counts matches that may overlap, since each search starts one character after the last match, so
// "aa" is found twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(EcrDeviceTest, TheTargetNamesTheRegisterAndItsObserverWatchesEveryConnection)
{
    // The fields set on their own are the target too.
    EXPECT_EQ(ecr.Target(), (TEcrTarget{kPort, "", nullptr}));

    TLinkTraceFile trace;
    ASSERT_TRUE(trace.Open(dir.File("trace.txt"), "façade"));
    // Port 0 with the simulator's device path and the trace as the observer.
    const TEcrTarget target{0, sim.DevicePath(), &trace};
    ecr.SetTarget(target);
    EXPECT_EQ(ecr.Target(), target);
    // SetTarget also sets the separate PortNumber and DevicePath fields.
    EXPECT_EQ(ecr.PortNumber, 0);
    EXPECT_EQ(ecr.DevicePath, sim.DevicePath());

    TECR_DeviceInfo info;
    // Each of these operations opens its own connection with the trace watching it.
    ASSERT_TRUE(ecr.GetDevInfo(info)) << ecr.LastError;
    ASSERT_TRUE(ecr.WriteSinglePlu(SamplePlu())) << ecr.LastError;
    // A connection opened in the caller's own frame gets it as well.
    ecr.CreateDevice();
    ASSERT_TRUE(ecr.OpenDevice()) << ecr.LastError;
    EXPECT_EQ(ecr.Device->Comm.Observer(), &trace);
    ecr.FreeDevice();
    // A register that is not there.
    ecr.SetTarget({kAbsentPort, "", &trace});
    // The absent register's failed open is written to the trace as well.
    EXPECT_FALSE(ecr.GetDevInfo(info));
    // And one connection without an observer.
    ecr.SetTarget({kPort, "", nullptr});
    ASSERT_TRUE(ecr.GetDevInfo(info)) << ecr.LastError;
    // The trace takes its file's place when it is closed.
    std::string error;
    ASSERT_TRUE(trace.Close(error)) << error;

    // The three connections with the observer, each unlocked and greeted on
    // the traced line; the failed one's line; nothing of the last one.
    const std::string text = dir.Read("trace.txt");
    // Three connections reached the register with the observer: the two operations and the
    // caller's frame. The failed one never sent the unlock line, and the last one had no observer.
    EXPECT_EQ(Occurrences(text, "TX  \\x0D\\x0Akteviz7u\\x0D\\x0A\n"), 3u) << text;
    EXPECT_EQ(Occurrences(text, "RX  UNLOCKED\\x0D\\x0A\n"), 3u) << text;
    EXPECT_EQ(Occurrences(text, "TX  \\x1B\\x1B1S0008ping 111"), 3u) << text;
    // The PLU write's put appears once, and the only ERR line is the one for the port that failed
    // to open.
    EXPECT_EQ(Occurrences(text, "put /sd0/db0/12"), 1u) << text;
    EXPECT_EQ(Occurrences(text, " ERR "), 1u) << text;
    EXPECT_EQ(Occurrences(text, " ERR Fail opening com port:  [COM8]"), 1u) << text;
}

TEST_F(EcrDeviceTest, WriteAllPluesReadsBackInTheSameConnection)
{
    TECR_PLU_List list;
    for (uint32_t n : {1, 2, 3}) {
        TECR_PLU p = SamplePlu();
        p.Number = n;
        list.push_back(p);
    }
    // Keeps only commands on PLU files and cuts each to its verb and number, so "put /sd0/db0/3"
    // becomes "put 3".
    const auto pluCommands = [&] {
        std::vector<std::string> out;
        for (const std::string& c : Commands())
            if (c.find("/sd0/db0/") != std::string::npos)
                out.push_back(c.substr(0, c.find(' ')) + " " + c.substr(c.rfind('/') + 1));
        return out;
    };

    TECR_PLU_List held;
    std::size_t written = 0;
    // Three puts and then three cats go through one unlocked connection, and held gets the records
    // read back.
    ASSERT_TRUE(ecr.WriteAllPlues(list, nullptr, &written, &held)) << ecr.LastError;
    EXPECT_EQ(held, list);
    EXPECT_EQ(pluCommands(), (std::vector<std::string>{"put 1", "put 2", "put 3", "cat 1", "cat 2", "cat 3"}));
    EXPECT_EQ(sim.UnlockCount(), 1);

    // A refused write: the records before it are still read back, and the
    // write's failure is the one told.
    sim.ClearLogs();
    // The put for PLU 3 is refused after two were taken. Those two are still read back into held,
    // and the error names the write.
    sim.SetRefusal("put /sd0/db0/3", TRefusal::Reject);
    EXPECT_FALSE(ecr.WriteAllPlues(list, nullptr, &written, &held));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(held, TECR_PLU_List(list.begin(), list.begin() + 2));
    EXPECT_TRUE(StartsWith(ecr.LastError, "WriteAllPlues failed! -> WritePlu (PLU 3) -> ")) << ecr.LastError;

    // A read that fails after every write was taken fails the operation.
    sim.SetRefusal("put /sd0/db0/3", std::nullopt);
    // All three writes go through but the cat for 2 is refused, so held keeps only PLU 1 and the
    // error names the read.
    sim.SetRefusal("cat /sd0/db0/2", TRefusal::Reject);
    EXPECT_FALSE(ecr.WriteAllPlues(list, nullptr, &written, &held));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(held, TECR_PLU_List(list.begin(), list.begin() + 1));
    EXPECT_TRUE(StartsWith(ecr.LastError, "WriteAllPlues failed! -> ReadPlu (PLU 2) -> ")) << ecr.LastError;

    // Without readBack nothing is read.
    sim.ClearLogs();
    // Without held, no record is read back.
    ASSERT_TRUE(ecr.WriteAllPlues(list, nullptr, &written));
    EXPECT_EQ(pluCommands(), (std::vector<std::string>{"put 1", "put 2", "put 3"}));
}
