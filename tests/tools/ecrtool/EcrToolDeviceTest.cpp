// ecrtool's record commands: the strict JSON reader, the record mapping and
// the commands themselves against the simulator.

#include "support/DeviceFixture.h"

#include "ToolRun.h"

#include "core/backup/DeviceJson.h"
#include "core/base/Json.h"
#include "core/base/CodePage.h"

#include <algorithm>
#include <sstream>

namespace {

// Builds a PLU with every field set away from its default, so a round trip that dropped or swapped
// a field shows as an inequality; only the number changes between calls.
TECR_PLU SamplePlu(uint32_t number)
{
    TECR_PLU p;
    p.Number = number;
    // The name is held in the register's code page; the optional from Utf8ToCodePage is
    // dereferenced because this text is known to convert.
    p.Name = *Utf8ToCodePage("Хляб, бял");
    p.Barcode = "501,502";
    p.Price = 0.99;
    p.Group = 3;
    p.AlteTaxeId = -1;
    p.TaxValue = "0.5";
    p.AlteTaxeName = "Eco";
    p.SubGroup = 1;
    p.TaxGroup = 2;
    p.PayType = 3;
    // Flags are indexed from the left of their nine-character JSON form: indexes 5 and 8 give
    // "000001001", which the round-trip test looks for.
    p.Flags[5] = p.Flags[8] = true;
    // The quotes in the comment check that string escaping survives the round trip.
    p.Comment = "c \"q\"";
    p.Unit = "BUC";
    return p;
}

} // namespace

TEST(EcrToolJson, StrictReader)
{
    // Accepted inputs include a surrogate-pair escape, an exponent with a sign, whitespace around
    // a value, a bare scalar at the top level and negative zero.
    const char* good[] = {
        R"({"a":[1,-0.5e+3,true,false,null,"x\u00e9\ud83d\ude00\n"]})", " [ ] ", R"("\/")", "0", "-0",
    };
    for (const char* text : good) {
        std::string error;
        EXPECT_TRUE(ParseJson(text, error)) << text << ": " << error;
    }
    // Each rejected input must also leave a non-empty message. The list covers trailing commas, a
    // duplicate key, leading zeros, incomplete numbers, a raw tab in a string, an unknown escape,
    // lone surrogates, truncated, overlong and surrogate-encoding UTF-8 bytes, text after the
    // value, and nesting deeper than the reader allows.
    const char* bad[] = {
        "", "{", R"({"a":1,})", "[1,]", R"({"a":1,"a":2})", "01", "1.", ".5", "+1", "1e", "NaN", "'x'",
        "\"a\tb\"", R"("\x")", R"("\ud800")", R"("\udc00")", "\"\xC3\"", "\"\xC0\x80\"", "\"\xED\xA0\x80\"",
        "[1] x", "{\"a\" 1}", "tru", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParseJson(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    const auto v = ParseJson(R"({"s":"\u0416\"","n":7})", error);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Member("s")->Text, "Ж\"");
    // JsonInteger takes inclusive bounds: 7 fits 0..7 but not 0..6. "7.0" is refused although its
    // value is whole, so the written form counts, not only the value.
    EXPECT_EQ(JsonInteger(*v->Member("n"), 0, 7), 7);
    EXPECT_FALSE(JsonInteger(*v->Member("n"), 0, 6));
    EXPECT_FALSE(JsonInteger(*ParseJson("7.0", error), 0, 9));
    // 1e400 is past the range of a double, so JsonDouble gives no value for it.
    EXPECT_FALSE(JsonDouble(*ParseJson("1e400", error)));
}

TEST(EcrToolJson, ShortestExactNumbersAndEscapedStrings)
{
    EXPECT_EQ(JsonNumber(0.99), "0.99");
    EXPECT_EQ(JsonNumber(2.0), "2");
    // JsonNumber writes the shortest text that reads back to the same double: 0.1 + 0.2 needs all
    // seventeen digits, and the parse below must return exactly that double.
    EXPECT_EQ(JsonNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(JsonNumber(1e-6), "1e-06");
    EXPECT_EQ(JsonNumber(int64_t{4294967295}), "4294967295");
    std::string error;
    EXPECT_EQ(JsonDouble(*ParseJson(JsonNumber(0.1 + 0.2), error)), 0.1 + 0.2);
    EXPECT_EQ(JsonString("a\"b\\c\r\n\x01\x7F\xD0\x96"), "\"a\\\"b\\\\c\\r\\n\\u0001\\u007f\xD0\x96\"");
}

TEST(EcrToolJson, RecordsRoundTripAndEveryProblemIsNamed)
{
    const TECR_PLU plu = SamplePlu(12);
    // The JSON carries the name converted back to UTF-8 and Flags as a string of digits.
    const std::string json = PluToJson(plu);
    EXPECT_NE(json.find("\"Name\":\"Хляб, бял\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"Price\":0.99,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"Flags\":\"000001001\""), std::string::npos) << json;
    TECR_PLU back;
    std::string error;
    ASSERT_TRUE(PluFromJson(json, back, error)) << error;
    EXPECT_EQ(back, plu);

    // Builds a variant of the good JSON with one substring replaced. A pattern that is not found
    // is reported by the EXPECT_NE, and the JSON comes back unchanged.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = json;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Each case pairs a broken line with its exact message, so the message texts are checked word
    // for word. A quoted "3" gets the same message as 256, so a string is not taken as a number.
    // The Name case is 257 characters, one of them Cyrillic, so it is over 255 whether counted in
    // characters or in single-byte Windows-1251 bytes.
    const struct {
        std::string line;
        const char* error;
    } cases[] = {
        {"[1]", "a JSON object is expected"},
        {replace("\"Group\":3,", ""), "field \"Group\" is missing"},
        {replace("\"Group\":3", "\"Group\":256"), "field \"Group\" must be a whole number from 0 to 255"},
        {replace("\"Group\":3", "\"Group\":\"3\""), "field \"Group\" must be a whole number from 0 to 255"},
        {replace("\"Number\":12", "\"Number\":-1"), "field \"Number\" must be a whole number from 0 to 4294967295"},
        {replace("\"Price\":0.99", "\"Price\":\"0.99\""), "field \"Price\" must be a number"},
        {replace("\"Flags\":\"000001001\"", "\"Flags\":\"00000100\""),
         "field \"Flags\" must be a string of nine \"0\" or \"1\""},
        {replace("\"Flags\":\"000001001\"", "\"Flags\":\"00000100x\""),
         "field \"Flags\" must be a string of nine \"0\" or \"1\""},
        {replace("\"Unit\":\"BUC\"", "\"Unit\":\"日\""), "field \"Unit\" has characters that Windows-1251 cannot hold"},
        {replace("\"Unit\":\"BUC\"", "\"Unit\":\"a\\u0000\""), "field \"Unit\" must not contain a zero character"},
        {replace("\"Unit\":\"BUC\"", "\"Unit\":\"BUC\",\"Extra\":1"), "unknown field \"Extra\""},
        {replace("\"Name\":\"Хляб, бял\"", "\"Name\":\"" + std::string(128, 'x') + "Жx" + std::string(127, 'x') + "\""),
         "field \"Name\" is longer than 255 characters"},
    };
    // Reuses back from the round trip, so the check after the loop can show that none of these
    // failures wrote into it.
    for (const auto& c : cases) {
        EXPECT_FALSE(PluFromJson(c.line, back, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
    EXPECT_EQ(back, plu); // a refused line leaves the record alone

    TECR_Cashier cashier;
    cashier.Number = 3;
    cashier.Name = *Utf8ToCodePage("Иван");
    cashier.Password = "1,2";
    cashier.Admin = true;
    TECR_Cashier cashierBack;
    // The comma in the password must survive the round trip.
    ASSERT_TRUE(CashierFromJson(CashierToJson(cashier), cashierBack, error)) << error;
    EXPECT_EQ(cashierBack, cashier);
    // Sell given as 0 rather than false is refused: a boolean field does not take a number.
    EXPECT_FALSE(CashierFromJson(R"({"Number":1,"Name":"a","Password":"","Sell":0,"Admin":false,"Reports":false,"Program":false})",
                                 cashierBack, error));
    EXPECT_EQ(error, "field \"Sell\" must be true or false");

    TECR_AdvLines lines;
    lines[3] = *Utf8ToCodePage("Благодарим!");
    TECR_AdvLines linesBack;
    ASSERT_TRUE(AdvLinesFromJson(AdvLinesToJson(lines), linesBack, error)) << error;
    EXPECT_EQ(linesBack, lines);
    // Nine strings are refused; the advertising lines are exactly ten.
    EXPECT_FALSE(AdvLinesFromJson(R"(["","","","","","","","",""])", linesBack, error));
    EXPECT_EQ(error, "an array of ten strings is expected");
}

// Runs ecrtool against the fixture's simulator. Run puts --device and the simulator's path before
// the command and its arguments, and keeps stdout and stderr in out and err for the checks after
// each call.
class EcrToolDeviceTest : public DeviceFixture {
protected:
    int Run(const std::string& command, const TToolArgs& args, const std::string& input = "",
            ToolTerminals terminals = {})
    {
        TToolArgs line = {"--device", sim.DevicePath(), command};
        line.insert(line.end(), args.begin(), args.end());
        const ToolRun run = RunTool(line, input, terminals);
        out = run.out;
        err = run.err;
        // The tests below expect 0 for success, 1 for a failed operation and 2 for a wrong command
        // line.
        return run.status;
    }
    std::string out, err;
};

TEST_F(EcrToolDeviceTest, PluWriteChecksEveryLineBeforeConnecting)
{
    const std::string good = PluToJson(SamplePlu(1)) + "\n";
    EXPECT_EQ(Run("plu-write", {"-"}, good + "\n" + good + "{\"Number\":3}\n"), 1);
    EXPECT_EQ(err, "ecrtool plu-write: line 4: field \"Name\" is missing\n");
    EXPECT_TRUE(sim.ReceivedPackets().empty());
    EXPECT_EQ(sim.UnlockCount(), 0);

    TECR_PLU refused = SamplePlu(3);
    refused.Unit = "k,g";
    // With no file argument the records come from standard input, and the first line ends in CRLF.
    // The comma in Unit passes the JSON check, but the write refuses it and the command stops
    // there, so PLU 4 after it is never written.
    EXPECT_EQ(Run("plu-write", {}, PluToJson(SamplePlu(1)) + "\r\n" + PluToJson(SamplePlu(2)) + "\n" +
                                       PluToJson(refused) + "\n" + PluToJson(SamplePlu(4)) + "\n"),
              1);
    EXPECT_EQ(err, "WriteSinglePlu failed! -> WritePlu -> WritePlu failed! -> Unit must not contain a comma\n");
    EXPECT_TRUE(sim.GetFile("/sd0/db0/1"));
    EXPECT_TRUE(sim.GetFile("/sd0/db0/2"));
    EXPECT_FALSE(sim.GetFile("/sd0/db0/4"));

    // Only PLUs 1 and 2 come back, which confirms the stop at the refused third record.
    EXPECT_EQ(Run("plu-read", {}), 0) << err;
    EXPECT_EQ(out, PluToJson(SamplePlu(1)) + "\n" + PluToJson(SamplePlu(2)) + "\n");
    EXPECT_EQ(err, ""); // no progress when stderr is no terminal

    // After plu-delete-all, plu-read still returns records, and the Flags string in its output has
    // index 7 set besides 5 and 8.
    EXPECT_EQ(Run("plu-delete-all", {}), 0) << err;
    EXPECT_EQ(Run("plu-read", {}), 0);
    EXPECT_NE(out.find("\"Flags\":\"000001011\""), std::string::npos) << out;
}

TEST_F(EcrToolDeviceTest, OtherCommands)
{
    // info prints the simulator's identification as one JSON line.
    EXPECT_EQ(Run("info", {}), 0) << err;
    EXPECT_EQ(out, "{\"Model\":\"SIM-ECR\",\"Version\":\"1.00.0\",\"SerialNumber\":\"SM00001234\","
                         "\"FiscalMemoryNumber\":\"FM00005678\",\"DeviceType\":\"1\"}\n");
    // SetZregs changes what the simulator reports to fisc. The name is stored in the code page and
    // printed in UTF-8.
    sim.SetZregs("1", "123", *Utf8ToCodePage("Магазин"));
    EXPECT_EQ(Run("fisc", {}), 0) << err;
    EXPECT_EQ(out, "{\"IsFiscal\":true,\"Tin\":\"123\",\"Name\":\"Магазин\"}\n");

    // The tax name is written to the register's file in the code page, as one CRLF-terminated alte
    // line.
    EXPECT_EQ(Run("tax-write", {"4", "Зелен"}), 0) << err;
    EXPECT_EQ(sim.GetFile("/fd0/4/alte/4"), "alte,4," + *Utf8ToCodePage("Зелен") + "\r\n");
    EXPECT_EQ(Run("taxes-read", {}), 0) << err;
    EXPECT_EQ(out, "{\"Number\":4,\"Name\":\"Зелен\"}\n");
    // A non-numeric tax number or a missing name is a command-line error, status 2.
    EXPECT_EQ(Run("tax-write", {"x4", "a"}), 2);
    EXPECT_EQ(Run("tax-write", {"4"}), 2);

    // A comma in a cashier name is accepted and read back unchanged, unlike a comma in a PLU unit.
    const std::string cashiers =
        "{\"Number\":1,\"Name\":\"A,1\",\"Password\":\"p\",\"Sell\":true,\"Admin\":false,\"Reports\":false,\"Program\":true}\n"
        "{\"Number\":2,\"Name\":\"B\",\"Password\":\"\",\"Sell\":false,\"Admin\":false,\"Reports\":false,\"Program\":false}\n";
    EXPECT_EQ(Run("cashiers-write", {"-"}, cashiers), 0) << err;
    EXPECT_EQ(Run("cashiers-read", {}), 0) << err;
    EXPECT_EQ(out, cashiers);
    // Writing cashier 2 again with an empty name leaves no file for that cashier on the register.
    EXPECT_EQ(Run("cashiers-write", {}, "{\"Number\":2,\"Name\":\"\",\"Password\":\"\",\"Sell\":false,\"Admin\":false,"
                                        "\"Reports\":false,\"Program\":false}\n"),
              0);
    EXPECT_FALSE(sim.GetFile("/fd0/4/oper/2"));

    sim.SetZregs("5", std::nullopt, std::nullopt);
    EXPECT_EQ(Run("adv-write", {}, "[\"Шапка\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"]\n"), 0) << err;
    EXPECT_EQ(Run("adv-read", {}), 0) << err;
    EXPECT_EQ(out, "[\"Шапка\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"]\n");

    // An unreadable input file fails with status 1, not 2; an extra argument to info is a usage
    // error.
    EXPECT_EQ(Run("adv-write", {"/nonexistent/file"}), 1);
    EXPECT_EQ(err, "ecrtool adv-write: cannot read '/nonexistent/file'\n");
    EXPECT_EQ(Run("info", {"extra"}), 2);
}

TEST_F(EcrToolDeviceTest, FailurePrintsTheChain)
{
    // Both pings are refused, so opening the device fails and the error chain starts at
    // OpenDevice.
    sim.SetRefusal("ping 111", ecrsim::TRefusal::Reject);
    sim.SetRefusal("ping 222", ecrsim::TRefusal::Reject);
    EXPECT_EQ(Run("info", {}), 1);
    // rfind at position 0 checks that err begins with the chain; nothing reaches stdout.
    EXPECT_EQ(err.rfind("GetDevInfo failed! -> OpenDevice -> Device communication error.\r\n", 0), 0u)
        << err;
    EXPECT_EQ(out, "");
}

TEST_F(EcrToolDeviceTest, CommandHelpByteOrderMarkAndCashiersBeyondThirty)
{
    // Help is printed, not read as a file name, and nothing is sent.
    EXPECT_EQ(Run("plu-write", {"--help"}), 0);
    // Help goes to stdout with status 0. The register is never unlocked, so the help word is not
    // taken as a file and nothing is sent.
    EXPECT_EQ(out.rfind("Usage: ecrtool [--port N | --device PATH] plu-write [FILE|-]\n", 0), 0u) << out;
    EXPECT_NE(out.find("Stops at the first"), std::string::npos) << out;
    EXPECT_EQ(Run("cashiers-read", {"-h"}), 0);
    EXPECT_NE(out.find("Password"), std::string::npos);
    EXPECT_EQ(sim.UnlockCount(), 0);

    const std::string plu = PluToJson(SamplePlu(5));
    // A UTF-8 byte order mark before the first record is skipped instead of being read as part of
    // the JSON.
    EXPECT_EQ(Run("plu-write", {}, "\xEF\xBB\xBF" + plu + "\n"), 0) << err;
    EXPECT_TRUE(sim.GetFile("/sd0/db0/5"));

    // Thirty-two cashiers are given. The register takes thirty, the other two are reported, and
    // the command still succeeds.
    std::string cashiers;
    for (int n = 1; n <= 32; ++n)
        cashiers += "{\"Number\":" + std::to_string(n) +
                    ",\"Name\":\"C\",\"Password\":\"\",\"Sell\":false,\"Admin\":false,\"Reports\":false,\"Program\":false}\n";
    EXPECT_EQ(Run("cashiers-write", {}, cashiers), 0) << err;
    EXPECT_TRUE(sim.GetFile("/fd0/4/oper/30"));
    EXPECT_FALSE(sim.GetFile("/fd0/4/oper/31"));
    EXPECT_EQ(err, "ecrtool cashiers-write: only the first 30 cashiers were written; 2 more ignored\n");

    // Records that cannot be written out make a failure.
    std::istringstream in;
    sim.PutFile("/fd0/4/alte/1", "alte,1,Eco\r\n");
    // An ostream built on a null buffer has badbit set, so every write to it fails. The tax file
    // put before it gives taxes-read a record to write, and that failed write makes the status 1.
    std::ostream nowhere(nullptr);
    std::ostringstream messages;
    TToolContext context(in, nowhere, messages);
    EXPECT_EQ(RunEcrTool(context, {"--device", sim.DevicePath(), "taxes-read"}), 1);
    EXPECT_EQ(messages.str(), "ecrtool taxes-read: cannot write to standard output\n");
}

// On a terminal the progress line is redrawn as the percent moves, never
// twice alike, and cleared before the records or an error chain follow.
TEST_F(EcrToolDeviceTest, ProgressLineOnATerminal)
{
    // Three records give a percentage that is not round: after two of three, integer division
    // gives 66.
    for (uint32_t n = 1; n <= 3; ++n)
        ASSERT_EQ(Run("plu-write", {}, PluToJson(SamplePlu(n)) + "\n"), 0) << err;
    // .error = true makes stderr a terminal, which turns the progress line on.
    ASSERT_EQ(Run("plu-read", {}, "", {.error = true}), 0) << err;
    EXPECT_EQ(out, PluToJson(SamplePlu(1)) + "\n" + PluToJson(SamplePlu(2)) + "\n" + PluToJson(SamplePlu(3)) + "\n");
    const std::string text = err;
    ASSERT_TRUE(StartsWith(text, "\rReading PLUs ")) << text;
    ASSERT_TRUE(EndsWith(text, "\x1b[K\r\x1b[K")) << text;
    std::vector<std::string> percents;
    // Each drawing is "\r", the text, then "\x1b[K", so splitting on "\x1b[K\r" yields the texts.
    // Starting at 1 skips the first "\r", and the bound four bytes before the end leaves out the
    // final "\x1b[K" that clears the line.
    for (std::size_t at = 1; at < text.size() - 4;) {
        const std::size_t end = text.find("\x1b[K\r", at);
        const std::string line = text.substr(at, end - at);
        EXPECT_TRUE(StartsWith(line, "Reading PLUs ") && EndsWith(line, "%)")) << line;
        percents.push_back(line.substr(line.rfind(" (")));
        at = end + 4;
    }
    EXPECT_NE(std::find(percents.begin(), percents.end(), " (66%)"), percents.end()) << text;
    // adjacent_find finding no equal neighbours shows the line is redrawn only when its text
    // changes.
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end()) << text;

    TECR_PLU refused = SamplePlu(5);
    refused.Unit = "k,g";
    // With two records the line shows 0/2 and 1/2, then is cleared before the error chain of the
    // refused second record.
    EXPECT_EQ(Run("plu-write", {}, PluToJson(SamplePlu(4)) + "\n" + PluToJson(refused) + "\n", {.error = true}), 1);
    EXPECT_TRUE(StartsWith(err, "\rWriting PLUs 0/2 (0%)\x1b[K\rWriting PLUs 1/2 (50%)\x1b[K\r\x1b[K"
                                      "WriteSinglePlu failed!"))
        << err;
}
