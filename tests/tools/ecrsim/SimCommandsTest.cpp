// The simulator's command interpreter over a store, without a line: what
// each command line answers, byte for byte.

#include "ecrsim/SimCommands.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ecrsim;

namespace {

class SimCommandsTest : public ::testing::Test {
protected:
    // The reply as one text: the data of a one-part reply, "<L:text>" for a
    // refusal, "<silent>" when nothing is sent, "<T:data>..." otherwise.
    std::string Run(const std::string& line, const std::string& data = "")
    {
        TCommandReply r = commands.Execute(line, data);
        if (r.Silent)
            return "<silent>";
        if (r.Parts.size() == 1 && r.Parts[0].Type == 'S')
            return r.Parts[0].Data;
        std::string out;
        for (const auto& p : r.Parts)
            out += std::string("<") + p.Type + ":" + p.Data + ">";
        return out;
    }

    TSimStore store;
    TSimCommands commands{store};
};

} // namespace

TEST_F(SimCommandsTest, ErrorAnswers)
{
    store.Put("/fd0/4/alte/1", "alte,1,A\r\n");
    struct {
        std::string line, reply;
    } cases[] = {
        {"cat /fd0/4/alte/2", "<L:File not found: /fd0/4/alte/2>"},
        {"cat /fd0/4/alte", "<L:File not found: /fd0/4/alte>"},
        {"cat", "<L:Missing argument>"},
        {"cd /nowhere", "<L:Directory not found: /nowhere>"},
        {"cd /fd0/4/alte/1", "<L:Directory not found: /fd0/4/alte/1>"},
        {"cd", "<L:Missing argument>"},
        {"put /nowhere/1", "<L:Cannot write file: /nowhere/1>"},
        {"put /fd0/4/alte", "<L:Cannot write file: /fd0/4/alte>"},
        {"put /", "<L:Cannot write file: />"},
        {"put", "<L:Cannot write file: >"},
        {"put n_2snd a/b", "<L:Cannot write file: n_2snd a/b>"},
        {"frobnicate 1", "<L:Unknown command: frobnicate>"},
        {"get other", "<L:Unknown command: get other>"},
        {"get zregs now", "<L:Unknown command: get zregs now>"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(Run(tc.line, "x"), tc.reply) << tc.line;
    EXPECT_EQ(store.CurrentDir(), "/");
    EXPECT_EQ(store.AllFiles().size(), 1u);
}

TEST_F(SimCommandsTest, FilesRelativeToTheCurrentFolder)
{
    const std::string cashier = "oper,3,Front\r\npass,x\r\nflg,00000004\r\n";
    EXPECT_EQ(Run("cd /fd0/4/oper/"), "");
    EXPECT_EQ(Run("put 3", cashier), "");
    EXPECT_EQ(store.Get("/fd0/4/oper/3"), cashier);
    EXPECT_EQ(Run("cat ../oper/3"), cashier);
    EXPECT_EQ(Run("ls"), "3\t" + std::to_string(cashier.size()) + "\r\n");
    // The empty put: a cashier goes (also one that is not there), any other
    // file is stored empty.
    EXPECT_EQ(Run("put 3"), "");
    EXPECT_EQ(Run("put 4"), "");
    EXPECT_TRUE(store.ListFiles("/fd0/4/oper").empty());
    EXPECT_EQ(Run("put /fd0/4/alte/4"), "");
    EXPECT_EQ(store.Get("/fd0/4/alte/4"), "");
    // The advertising lines go to their folder whatever folder is current.
    EXPECT_EQ(Run("put n_2snd ROWS", "<ROWS/>"), "");
    EXPECT_EQ(store.Get("/fd0/1/n_snd/ROWS"), "<ROWS/>");
    EXPECT_EQ(Run("cd ../../1/n_snd"), "");
    EXPECT_EQ(Run("ls"), "ROWS\t7\r\n");
}

TEST_F(SimCommandsTest, InfoKeysInTheOrderAsked)
{
    EXPECT_EQ(Run("info"), "TYPE=1\r\nMOD=SIM-ECR\r\nVER=1.00.0\r\nFDIN=SM00001234\r\nFMIN=FM00005678\r\n");
    commands.SetInfo("FMIN", std::nullopt);
    commands.SetInfo("mod", "X1"); // keys compared without regard to case
    commands.SetInfo("Extra", "e");
    EXPECT_EQ(Run("info extra  TYPE mod nope FMIN"), "Extra=e\r\nTYPE=1\r\nMOD=X1\r\n");
    // As the tool sends it when the ping reply left lines behind.
    EXPECT_EQ(Run("info MOD", "OK\r\n"), "MOD=X1\r\n");
    commands.ClearInfo();
    EXPECT_EQ(Run("info"), "");
}

TEST_F(SimCommandsTest, ZregsStatusTinName)
{
    EXPECT_EQ(Run("get zregs"), "<?xml version=\"1.0\"?>\r\n<zregs>\r\n<status>1</status>\r\n<tin>123456789</tin>\r\n"
                                "<name>Test Shop</name>\r\n<nrep>0</nrep>\r\n</zregs>\r\n");
    commands.SetZregs("5", std::nullopt, "A&B<C>");
    const std::string x = Run("get zregs");
    EXPECT_NE(x.find("<status>5</status>"), std::string::npos);
    EXPECT_EQ(x.find("<tin>"), std::string::npos);
    EXPECT_NE(x.find("<name>A&amp;B&lt;C&gt;</name>"), std::string::npos);
    commands.SetZregsXml("<broken");
    EXPECT_EQ(Run("get zregs"), "<broken");
}

TEST_F(SimCommandsTest, LongRepliesAreCutIntoParts)
{
    store.Put("/fd0/4/alte/1", "0123456789");
    commands.SetReplyChunk(4);
    EXPECT_EQ(Run("cat /fd0/4/alte/1"), "<P:0123><P:4567><Q:89>");
    commands.SetReplyChunk(10);
    EXPECT_EQ(Run("cat /fd0/4/alte/1"), "0123456789");
    commands.SetPingReply("pong");
    commands.SetReplyChunk(2);
    EXPECT_EQ(Run("ping 111"), "<P:po><Q:ng>");
}

// Who answers first: the handler, then a refusal, then a fixed reply, then
// the built-in command.
TEST_F(SimCommandsTest, ScriptsRefusalsAndFixedRepliesInTheirOrder)
{
    commands.SetRefusal("ping 111", TRefusal::Reject);
    commands.SetRefusal("ping 222", TRefusal::Silent);
    commands.SetFixedReply("ping", TCommandReply{{{'R', "fixed"}}, false});
    commands.SetHandler([](const std::string& line, const std::string& data) -> std::optional<TCommandReply> {
        if (line == "ping 111" && data == "mine")
            return TCommandReply{{{'S', "handled"}}, false};
        if (line == "boom")
            throw std::runtime_error("no such luck");
        return std::nullopt;
    });
    EXPECT_EQ(Run("ping 111", "mine"), "handled");
    EXPECT_EQ(Run("ping 111"), "<L:Refused>");
    EXPECT_EQ(Run("ping 222"), "<silent>");
    EXPECT_EQ(Run("ping 333"), "<R:fixed>");
    EXPECT_EQ(Run("boom"), "<L:Script error: no such luck>");
    commands.SetRefusal("ping 111", std::nullopt);
    commands.SetFixedReply("ping", std::nullopt);
    commands.SetHandler(nullptr);
    EXPECT_EQ(Run("ping 111"), "");
    EXPECT_EQ(Run("set anything at all"), "");
}
