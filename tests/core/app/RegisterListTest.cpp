// The program's list of registers in the settings file.

#include "core/app/ConstUnit.h"
#include "core/app/RegisterList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class RegisterList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are process-wide, so each test starts from defaults, with the settings file
        // placed in its own temp directory as morvane-tessel.ini.
        ResetSettingsToDefaults();
        InitProgramLocation(dir.File("morvane-tessel"));
    }
    TempDir dir;
};

TEST_F(RegisterList, RoundTripKeepsEveryOtherLineOfTheFile)
{
    const std::string before = "; kept\r\n[ECRSETTINGS]\r\nSet_ComPort=2\r\n[OTHER]\r\nx=1 \r\n";
    dir.Write("morvane-tessel.ini", before);
    // The file has no [REGISTERS] section, so the list reads as empty.
    EXPECT_TRUE(ReadRegisterList().empty());

    // "Каса 1" in Windows-1251, as every settings text.
    const std::vector<TRegisterEntry> list = {
        {"\xCA\xE0\xF1\xE0 1", 3, ""}, {"Back office", 1, "tcp://10.0.0.7:4000"}, {"", 12, ""}};
    std::string error;
    ASSERT_TRUE(WriteRegisterList(list, error)) << error;
    // Entries round-trip exactly, including one with an empty name.
    EXPECT_EQ(ReadRegisterList(), list);
    const std::string text = dir.Read("morvane-tessel.ini");
    // Writing keeps everything already in the file as an unchanged prefix, CR LF ends and the
    // trailing blank included.
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_NE(text.find("[REGISTERS]"), std::string::npos);
    EXPECT_NE(text.find("Name1=\xCA\xE0\xF1\xE0 1"), std::string::npos);
    EXPECT_NE(text.find("Address2=tcp://10.0.0.7:4000"), std::string::npos);

    // Shrinking empties the entries that went, so a later growth brings
    // none of them back.
    ASSERT_TRUE(WriteRegisterList({list[1]}, error)) << error;
    EXPECT_EQ(ReadRegisterList(), std::vector<TRegisterEntry>{list[1]});
    const std::string shrunk = dir.Read("morvane-tessel.ini");
    // Entries two and three of the longer list are now written with empty values rather than left
    // behind.
    for (const char* emptied : {"Name2=\r\n", "Port2=\r\n", "Address2=\r\n", "Name3=\r\n", "Port3=\r\n"})
        EXPECT_NE(shrunk.find(emptied), std::string::npos) << emptied << " in\n" << shrunk;
    ASSERT_TRUE(WriteRegisterList({list[1], {"New", 5, ""}}, error)) << error;
    EXPECT_EQ(ReadRegisterList(), (std::vector<TRegisterEntry>{list[1], {"New", 5, ""}}));
    ASSERT_TRUE(WriteRegisterList({}, error)) << error;
    EXPECT_TRUE(ReadRegisterList().empty());
}

TEST_F(RegisterList, DamagedValuesReadAsTheirDefaults)
{
    dir.Write("morvane-tessel.ini", "[REGISTERS]\nCount=2\nName1=A\nPort1=x\nName2=B\nPort2=7\n");
    // Port1=x reads as port 1 and the missing addresses as empty, yet both entries stay.
    EXPECT_EQ(ReadRegisterList(), (std::vector<TRegisterEntry>{{"A", 1, ""}, {"B", 7, ""}}));
    // A count that is not a non-negative number gives an empty list, even with entries present.
    for (const char* count : {"Count=many", "Count=-3", "Count="}) {
        dir.Write("morvane-tessel.ini", std::string("[REGISTERS]\n") + count + "\nName1=A\n");
        EXPECT_TRUE(ReadRegisterList().empty()) << count;
    }
    // A count far beyond the entries there: the missing ones read as
    // defaults, and a damaged file cannot make the list endless.
    dir.Write("morvane-tessel.ini", "[REGISTERS]\nCount=2000000000\n");
    // The count is capped at 10000 entries.
    EXPECT_EQ(ReadRegisterList().size(), 10000u);
}

TEST_F(RegisterList, AFileThatCannotBeWrittenStaysAsItWas)
{
    const std::string before = "[REGISTERS]\nCount=1\nName1=A\nPort1=2\n";
    dir.Write("morvane-tessel.ini", before);
    chmod(SettingsFileName().c_str(), 0444);
    std::string error;
    // The failure comes back as false, with the path in the message, rather than as an exception.
    EXPECT_FALSE(WriteRegisterList({{"B", 3, ""}}, error));
    EXPECT_EQ(error, "Unable to write to " + SettingsFileName());
    EXPECT_EQ(dir.Read("morvane-tessel.ini"), before);
}

TEST_F(RegisterList, TargetAndPlace)
{
    const TRegisterEntry port{"Till", 3, ""}, net{"Till", 3, "rfc2217://box:7000"};
    // The target carries the port and address as given, with null as its third member.
    EXPECT_EQ(RegisterTarget(port), (TEcrTarget{3, "", nullptr}));
    EXPECT_EQ(RegisterTarget(net), (TEcrTarget{3, "rfc2217://box:7000", nullptr}));
    // The place shows the address when there is one, and otherwise COM followed by the port
    // number.
    EXPECT_EQ(RegisterPlace(port), "COM3");
    EXPECT_EQ(RegisterPlace(net), "rfc2217://box:7000");
}

} // namespace
