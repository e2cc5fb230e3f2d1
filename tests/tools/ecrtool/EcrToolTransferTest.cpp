// ecrtool load and send against the simulator's pty.

#include "ToolRun.h"

#include "support/TempDir.h"

#include "ecrsim/EcrSim.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// rfind starting at position 0 can match only at position 0, so this is a prefix test.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Builds one JSONL row holding all twelve fields, with defaults overridden by extra. Values are
// raw JSON text, so string values carry their own quotes. For example, Row(5, "PRICE_SELL=2")
// gives {"NUMB":5,"NAME":"Item 5",...,"PRICE_SELL":2,...} followed by a newline.
std::string Row(int numb, const std::string& extra = "")
{
    std::map<std::string, std::string> f = {
        {"NAME", "\"Item " + std::to_string(numb) + "\""}, {"UNIT", "\"BUC\""}, {"TAX_GROUP", "2"},
        {"PAY_TYPE", "1"}, {"PLU_GROUP", "1"}, {"BARCODE", "\"\""}, {"PRICE_SELL", "1.5"},
        {"PLU_SUBGROUP", "1"}, {"ALTE_TAXE", "\"\""}, {"TAX_VALUE", "\"\""}, {"COMMENT", "\"\""},
        {"FLAGS", "\"000000000\""}};
    // extra: "KEY=VALUE;KEY=VALUE" in JSON
    for (std::size_t start = 0; start < extra.size();) {
        // Items are separated by ';'. The last item runs to the end of extra, and an empty extra
        // leaves the loop at once.
        std::size_t end = extra.find(';', start);
        if (end == std::string::npos)
            end = extra.size();
        const std::string item = extra.substr(start, end - start);
        // The key is the text before the first '=', and the value is everything after it. A key
        // that is not one of the twelve goes into the map but is never printed.
        f[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
        // When end is extra.size(), start moves past the end and the loop stops.
        start = end + 1;
    }
    std::string line = "{\"NUMB\":" + std::to_string(numb);
    // The fixed key order lets the tests compare load's output with Row strings byte for byte.
    for (const char* key : {"NAME", "UNIT", "TAX_GROUP", "PAY_TYPE", "PLU_GROUP", "BARCODE", "PRICE_SELL",
                            "PLU_SUBGROUP", "ALTE_TAXE", "TAX_VALUE", "COMMENT", "FLAGS"})
        line += std::string(",\"") + key + "\":" + f[key];
    return line + "}\n";
}

// The two alte taxes share the name "Eco tax" but have ids 1 and 2. This lets the tests check
// which id send picks when a row names the tax.
class EcrToolTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim_.Start()) << sim_.Error();
        sim_.PutFile("/fd0/4/alte/1", "alte,1,Eco tax\r\n");
        sim_.PutFile("/fd0/4/alte/2", "alte,2,Eco tax\r\n");
    }

    // Prepends --device for the simulator and feeds empty standard input. terminals chooses which
    // streams the program sees as a terminal.
    ToolRun Run(const TToolArgs& args, ToolTerminals terminals = {}) const
    {
        TToolArgs line = {"--device", sim_.DevicePath()};
        line.insert(line.end(), args.begin(), args.end());
        return RunTool(line, "", terminals);
    }

    // The register refuses the PLU file's writes the given number of times.
    void RefusePut(int numb, int times)
    {
        // Every call installs a new handler, but that handler scans the whole of left_. Calling
        // RefusePut for several PLUs therefore refuses each of them.
        left_[numb] = times;
        sim_.SetCommandHandler([this](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
            for (auto& [n, left] : left_)
                if (left > 0 && line == "put /sd0/db0/" + std::to_string(n)) {
                    --left;
                    ecrsim::TCommandReply reply;
                    // A single 'L' reply part carrying the text. The tool's error message must
                    // include "Disk full".
                    reply.Parts = {{'L', "Disk full"}};
                    return reply;
                }
            return std::nullopt;
        });
    }

    TempDir dir_;
    ecrsim::TEcrSim sim_;
    std::map<int, int> left_;
};

} // namespace

TEST_F(EcrToolTransfer, SendWritesEveryRowAndLoadReadsThemBack)
{
    dir_.Write("in.jsonl", Row(5, "TAX_GROUP=1;ALTE_TAXE=\"Eco tax\";TAX_VALUE=\"0.1\";BARCODE=\"501,502\"") +
                               Row(6, "FLAGS=\"000000011\";PAY_TYPE=3"));
    ToolRun r = Run({"send", dir_.File("in.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // VAT group 1 arrives as 2; the later of two taxes of one name gives the id.
    EXPECT_EQ(sim_.GetFile("/sd0/db0/5"),
              "plu,5,Item 5\r\nbar,501,502\r\nprc,1.5,2,BUC\r\ndep,1,1,\r\nalte,2,0.1,Eco tax\r\nflg,00\r\n");

    // Loading to "-" prints the rows on standard output. Row 5 comes back with TAX_GROUP 2, Row's
    // default, because VAT group 1 was stored as 2.
    r = Run({"load", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Row(5, "ALTE_TAXE=\"Eco tax\";TAX_VALUE=\"0.1\";BARCODE=\"501,502\"") +
                         Row(6, "FLAGS=\"000000011\";PAY_TYPE=3"));

    // The same list through a .plu file.
    r = Run({"load", dir_.File("out.plu")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The .plu file holds one fixed 176-byte record for each PLU: two rows give 352 bytes.
    EXPECT_EQ(dir_.Read("out.plu").size(), 2 * 176u);
    // Clearing the register first means PLU 6 can exist only if the send from the .plu file wrote
    // it.
    sim_.ClearFiles();
    r = Run({"send", dir_.File("out.plu")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sim_.GetFile("/sd0/db0/6"));

    // And through a CSV file, whose rows come back as the register holds them.
    const std::string register6 = *sim_.GetFile("/sd0/db0/6");
    r = Run({"load", dir_.File("out.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    sim_.ClearFiles();
    r = Run({"send", dir_.File("out.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The CSV round trip must reproduce PLU 6's register record exactly.
    EXPECT_EQ(sim_.GetFile("/sd0/db0/6"), register6);
}

// Row 2's subgroup 11 makes it invalid. PLU 3 is refused once and written on the retry, while PLU
// 4 is refused twice and skipped. The tally is 1, 3 and 5 written, 1 invalid and 1 failed, and the
// run exits 1.
TEST_F(EcrToolTransfer, SendSkipsInvalidRowsAndRetriesARefusedWriteOnce)
{
    dir_.Write("in.jsonl", Row(1) + Row(2, "PLU_SUBGROUP=11") + Row(3) + Row(4) + Row(5, "PRICE_SELL=2"));
    RefusePut(3, 1); // written at the second attempt
    RefusePut(4, 2); // skipped
    const ToolRun r = Run({"send", dir_.File("in.jsonl")});
    EXPECT_EQ(r.status, 1);
    const std::string expected = "ecrtool send: Invalid input parameters. Please validate PLU: 2\n"
                                 "ecrtool send: PLU 3 not written, trying once more: ";
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    EXPECT_NE(r.err.find("ecrtool send: PLU 4 not written, trying once more: WriteSinglePlu failed! -> "),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ecrtool send: PLU 4 not written, skipped: WriteSinglePlu failed! -> "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Disk full"), std::string::npos);
    EXPECT_TRUE(EndsWith(r.err, "\necrtool send: 3 written, 1 invalid, 1 failed\n")) << r.err;
    for (int n : {1, 3, 5})
        EXPECT_TRUE(sim_.GetFile("/sd0/db0/" + std::to_string(n))) << n;
    for (int n : {2, 4})
        EXPECT_FALSE(sim_.GetFile("/sd0/db0/" + std::to_string(n))) << n;
}

// With --fast the error chain names WriteAllPlues and a WritePlu for the PLU concerned. Only PLUs
// 1 and 3 are written.
TEST_F(EcrToolTransfer, SendFastReadsTheTaxesOnceAndWritesInOneConnection)
{
    dir_.Write("in.jsonl", Row(1, "ALTE_TAXE=\"Eco tax\"") + Row(2, "PLU_SUBGROUP=11") + Row(3) + Row(4));
    RefusePut(3, 1); // written at the second attempt
    RefusePut(4, 2); // skipped
    const ToolRun r = Run({"send", "--fast", dir_.File("in.jsonl")});
    EXPECT_EQ(r.status, 1);
    const std::string expected = "ecrtool send: Invalid input parameters. Please validate PLU: 2\n"
                                 "ecrtool send: PLU 3 not written, trying once more: WriteAllPlues failed! -> "
                                 "WritePlu (PLU 3) -> ";
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    EXPECT_NE(r.err.find("ecrtool send: PLU 4 not written, skipped: WriteAllPlues failed! -> "), std::string::npos)
        << r.err;
    EXPECT_TRUE(EndsWith(r.err, "\necrtool send: 2 written, 1 invalid, 1 failed\n")) << r.err;
    // ALTE_TAXE "Eco tax" with an empty TAX_VALUE is stored as alte,2,,Eco tax. The id 2 comes
    // from the later of the two taxes with that name.
    EXPECT_EQ(sim_.GetFile("/sd0/db0/1"),
              "plu,1,Item 1\r\nbar,\r\nprc,1.5,2,BUC\r\ndep,1,1,\r\nalte,2,,Eco tax\r\nflg,00\r\n");
    EXPECT_TRUE(sim_.GetFile("/sd0/db0/3"));
    EXPECT_FALSE(sim_.GetFile("/sd0/db0/4"));
    // The tax list once, then one connection for the writes and one for each retry.
    EXPECT_EQ(sim_.UnlockCount(), 4);
}

TEST_F(EcrToolTransfer, Failures)
{
    // A register PLU the list refuses: the rows before it are written.
    sim_.PutFile("/sd0/db0/7", "plu,7,Seven\r\nbar,\r\nprc,1,2,BUC\r\ndep,1,1,\r\nalte,0,,\r\nflg,00\r\n");
    // 30000 is one above the allowed range of 1 to 29999, so load fails at this record.
    sim_.PutFile("/sd0/db0/30000", "plu,30000,Big\r\nbar,\r\nprc,1,2,BUC\r\ndep,1,1,\r\nalte,0,,\r\nflg,00\r\n");
    ToolRun r = Run({"load", dir_.File("out.jsonl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ecrtool load: Field NUMB: 30000 is outside the allowed range 1 to 29999.\n");
    // Only the record before the refused one, PLU 7, reaches the file.
    EXPECT_EQ(dir_.Read("out.jsonl"), Row(7, "NAME=\"Seven\";PRICE_SELL=1"));

    // No register: the façade's chain, and no file is written.
    dir_.Write("keep.jsonl", "old");
    // Nothing exists at this path, so opening the device fails.
    r = RunTool({"--device", dir_.File("none"), "load", dir_.File("keep.jsonl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(StartsWith(r.err, "ReadAllPlues failed -> OpenDevice -> ")) << r.err;
    // A failed load leaves an existing output file untouched.
    EXPECT_EQ(dir_.Read("keep.jsonl"), "old");
    dir_.Write("in.jsonl", Row(1) + Row(2));
    // On send, the first row fails because the register cannot be reached and the remaining row is
    // counted as not sent. Each row gets one JSON result line on standard output.
    r = RunTool({"--device", dir_.File("none"), "send", dir_.File("in.jsonl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(StartsWith(r.err, "ecrtool send: PLU 1 not written, the register cannot be reached: "
                                  "ReadAllAlteTaxes failed -> OpenDevice -> "))
        << r.err;
    EXPECT_TRUE(EndsWith(r.err, "ecrtool send: 0 written, 0 invalid, 1 failed, 1 not sent: the register cannot be "
                                "reached\n"))
        << r.err;
    // Each row gets one result object whose reason tells failed from not sent.
    EXPECT_EQ(r.out, "{\"number\":1,\"written\":false,\"reason\":\"failed\"}\n"
                     "{\"number\":2,\"written\":false,\"reason\":\"not sent\"}\n");

    // A list that cannot be read sends nothing.
    dir_.Write("bad.jsonl", Row(1) + "{\"NUMB\":0}\n");
    sim_.ClearFiles();
    r = Run({"send", dir_.File("bad.jsonl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(StartsWith(r.err, "ecrtool send: '" + dir_.File("bad.jsonl") + "', line 2: ")) << r.err;
    EXPECT_FALSE(sim_.GetFile("/sd0/db0/1"));

    // Every case runs with --device prepended, so the errors come from argument checking, not from
    // a missing device.
    ExpectUsageErrors(
        {{{"load"}, "ecrtool load: takes one output file\nTry 'ecrtool load --help'.\n"},
         {{"load", "a.txt"}, "ecrtool load: 'a.txt' is neither .plu nor .jsonl nor -\nTry 'ecrtool load --help'.\n"},
         {{"send"}, "ecrtool send: takes one input file\nTry 'ecrtool send --help'.\n"},
         {{"send", "a", "b"}, "ecrtool send: takes one input file\nTry 'ecrtool send --help'.\n"},
         {{"send", "a.txt"}, "ecrtool send: 'a.txt' is neither .plu nor .jsonl nor -\nTry 'ecrtool send --help'.\n"}},
        {"--device", sim_.DevicePath()});
    r = Run({"send", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: ecrtool send [--fast | --changed [--dry-run]] IN\n", 0), 0u) << r.out;
}

// On a terminal the line counts the rows sent and is cleared before each
// message, so that every message starts at the left edge.
TEST_F(EcrToolTransfer, SendProgressOnATerminal)
{
    dir_.Write("in.jsonl", Row(1) + Row(2, "PLU_SUBGROUP=11") + Row(3));
    // Only standard error is a terminal, so only the progress line is affected.
    const ToolRun r = Run({"send", dir_.File("in.jsonl")}, {.error = true});
    EXPECT_EQ(r.status, 1);
    // \r returns to the left edge and \x1b[K erases to the end of the line. "\r\x1b[K" on its own
    // clears the progress line before each message and before the final tally.
    EXPECT_EQ(r.err, "\rSending PLUs 1/3\x1b[K\rSending PLUs 2/3\x1b[K\r\x1b[K"
                     "ecrtool send: Invalid input parameters. Please validate PLU: 2\n"
                     "\rSending PLUs 3/3\x1b[K\r\x1b[Kecrtool send: 2 written, 1 invalid, 0 failed\n");
}

TEST_F(EcrToolTransfer, SendChangedSendsOnlyWhatDiffersAndReadsItBack)
{
    // The register holds 1..3; the list changes 2's price, keeps 1 (VAT 1,
    // sent as 2: equal), adds 4, marks 3 deleted.
    const auto held = [](int n, const std::string& price) {
        // The record text the register holds for item n at the given price, in the same form send
        // writes.
        return "plu," + std::to_string(n) + ",Item " + std::to_string(n) + "\r\nbar,\r\nprc," + price +
               ",2,BUC\r\ndep,1,1,\r\nalte,0,,\r\nflg,00\r\n";
    };
    for (int n : {1, 2, 3})
        sim_.PutFile("/sd0/db0/" + std::to_string(n), held(n, "1.5"));
    dir_.Write("in.jsonl", Row(1, "TAX_GROUP=1") + Row(2, "PRICE_SELL=2.25") + Row(3, "FLAGS=\"000000010\"") + Row(4));

    // The dry run prints the rows that would go: 2 (new price), 3 (marked deleted), and 4 (new).
    // Row 1 is left out because VAT 1 is sent as 2 and then equals the register.
    ToolRun r = Run({"send", "--changed", "--dry-run", dir_.File("in.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Row(2, "PRICE_SELL=2.25") + Row(3, "FLAGS=\"000000010\"") + Row(4));
    EXPECT_EQ(r.err, "ecrtool send: 2 changed, 1 new, nothing sent\n");
    EXPECT_EQ(sim_.GetFile("/sd0/db0/2"), held(2, "1.5"));
    EXPECT_FALSE(sim_.GetFile("/sd0/db0/4"));

    // Row 4: the register answers the put but keeps the record it had;
    // the run says so and fails.
    sim_.PutFile("/sd0/db0/4", held(4, "7"));
    // PLU 4 already holds price 7. Its put gets a reply with a single 'S' part and is not handled
    // by the simulator, so the old record stays and the read back differs from what was sent.
    sim_.SetCommandHandler([](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
        if (line == "put /sd0/db0/4")
            return ecrsim::TCommandReply{{ecrsim::TReplyPart{'S', ""}}, false};
        return std::nullopt;
    });
    sim_.ClearLogs();
    r = Run({"send", "--changed", dir_.File("in.jsonl")});
    EXPECT_EQ(r.status, 1);
    // Rows 2 and 3 verify. Row 4's line carries the record read back from the register, including
    // its price of 7.
    EXPECT_TRUE(StartsWith(r.out, "{\"number\":2,\"verified\":true}\n{\"number\":3,\"verified\":true}\n"
                                  "{\"number\":4,\"verified\":false,\"register\":{\"Number\":4,"))
        << r.out;
    EXPECT_NE(r.out.find("\"Price\":7,"), std::string::npos) << r.out;
    EXPECT_TRUE(EndsWith(r.out, "}}\n")) << r.out;
    EXPECT_EQ(r.err, "ecrtool send: 3 changed, 0 new: 3 written, 2 verified, 1 read back otherwise, 0 invalid, "
                     "0 failed\n");
    EXPECT_EQ(sim_.GetFile("/sd0/db0/2"), held(2, "2.25"));
    EXPECT_EQ(sim_.GetFile("/sd0/db0/1"), held(1, "1.5"));
    // The register's items, the tax list, then the writes and reads in one.
    EXPECT_EQ(sim_.UnlockCount(), 3);

    // Everything equal now but 4: only 4 goes (the progress line counts the
    // rows sent), and a register that takes it verifies.
    sim_.SetCommandHandler(nullptr);
    // Standard error is a terminal here, so the progress line appears; it counts only the one row
    // sent.
    r = Run({"send", "--changed", dir_.File("in.jsonl")}, {.error = true});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"number\":4,\"verified\":true}\n");
    EXPECT_NE(r.err.find("\rSending PLUs 1/1\x1b[K\r\x1b[K"), std::string::npos) << r.err;
    EXPECT_TRUE(EndsWith(r.err, "ecrtool send: 1 changed, 0 new: 1 written, 1 verified, 0 read back otherwise, "
                                "0 invalid, 0 failed\n"))
        << r.err;

    // Both flag combinations are rejected as usage errors.
    ExpectUsageErrors({{{"send", "--dry-run", "a.plu"},
                        "ecrtool send: --dry-run goes with --changed\nTry 'ecrtool send --help'.\n"},
                       {{"send", "--fast", "--changed", "a.plu"},
                        "ecrtool send: --changed and --fast do not go together\nTry 'ecrtool send --help'.\n"}},
                      {"--device", sim_.DevicePath()});
}

// A register that stops answering in the middle of a send: the run ends
// after one connection that does not open, names what was written and what
// was not, and exits 1.
TEST_F(EcrToolTransfer, SendStopsAtARegisterThatStopsAnswering)
{
    // Forty rows in which row 2 is invalid (subgroup 11).
    std::string list;
    for (int n = 1; n <= 40; ++n)
        list += Row(n, n == 2 ? "PLU_SUBGROUP=11" : "");
    dir_.Write("in.jsonl", list);
    int unlocksBeforeSilence = 0;
    // Each round resets faults and files, then makes the register stop answering from the put of
    // numb onward. It also records the unlock count at that moment, so the later difference counts
    // the connections tried after the silence began.
    const auto silentAfter = [&](int numb) {
        sim_.ClearFaults();
        sim_.ClearFiles();
        // numb is captured by value because the handler outlives this call. sim_ and
        // unlocksBeforeSilence are reached through the reference capture.
        sim_.SetCommandHandler([&, numb](const std::string& line,
                                         const std::string&) -> std::optional<ecrsim::TCommandReply> {
            if (line == "put /sd0/db0/" + std::to_string(numb)) {
                sim_.GoSilent(0);
                unlocksBeforeSilence = sim_.UnlockCount();
            }
            return std::nullopt;
        });
    };
    // For written = 5: rows 1, 3, 4 and 5 are true, row 2 is invalid, row 6 failed, and rows 7 to
    // 40 are not sent. That gives 4 written, 1 invalid, 1 failed and 34 not sent.
    const auto expectedOut = [](int written) {
        std::string out;
        for (int n = 1; n <= 40; ++n) {
            const char* result = n == 2             ? "false,\"reason\":\"invalid\""
                                 : n <= written     ? "true"
                                 : n == written + 1 ? "false,\"reason\":\"failed\""
                                                    : "false,\"reason\":\"not sent\"";
            out += "{\"number\":" + std::to_string(n) + ",\"written\":" + result + "}\n";
        }
        return out;
    };

    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "--fast" : "one row a connection");
        silentAfter(5);
        TToolArgs args = {"send", dir_.File("in.jsonl")};
        // --fast goes between the command and the file name.
        if (fast)
            args.insert(args.begin() + 1, "--fast");
        const ToolRun r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, expectedOut(5));
        // Whether the silence catches a write in flight (--fast, tried once
        // more) or the opening of the next row's connection, one connection
        // that does not open ends the run.
        EXPECT_EQ(sim_.UnlockCount() - unlocksBeforeSilence, 1);
        EXPECT_NE(r.err.find("ecrtool send: PLU 6 not written, the register cannot be reached: "), std::string::npos)
            << r.err;
        // The run ends at PLU 6's failed connection, so no later PLU is mentioned.
        EXPECT_EQ(r.err.find("PLU 7"), std::string::npos) << r.err;
        EXPECT_TRUE(EndsWith(r.err, "ecrtool send: 4 written, 1 invalid, 1 failed, 34 not sent: the register cannot "
                                    "be reached\n"))
            << r.err;
        // The put that started the silence, PLU 5, still stored its record.
        EXPECT_TRUE(sim_.GetFile("/sd0/db0/5"));
        EXPECT_FALSE(sim_.GetFile("/sd0/db0/6"));
    }

    // send --changed: the rows written are the JSON lines, the rest counted.
    silentAfter(3);
    // The register was cleared, so all 40 rows count as new. Rows 1 and 3 are written but do not
    // verify, row 2 is invalid, row 4 failed, and 36 are not sent.
    const ToolRun r = Run({"send", "--changed", dir_.File("in.jsonl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"number\":1,\"verified\":false}\n{\"number\":3,\"verified\":false}\n");
    EXPECT_EQ(sim_.UnlockCount() - unlocksBeforeSilence, 1);
    EXPECT_TRUE(EndsWith(r.err, "ecrtool send: 0 changed, 40 new: 2 written, 0 verified, 0 read back otherwise, "
                                "1 invalid, 1 failed, 36 not sent: the register cannot be reached\n"))
        << r.err;
}
