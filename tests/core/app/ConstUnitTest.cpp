/*
 * Tests of the program settings: where the settings file lives, the defaults when it is missing,
 * and how values are converted on reading and written back. They also check that foreign sections
 * and keys survive a write, how a read-only file or program folder is handled, and how the serial
 * port and network address reach the register device. Every test first resets the settings and
 * points the program location into a fresh temporary folder, so no test sees another test's file.
 */
#include "core/app/ConstUnit.h"
#include "core/device/EcrDeviceUnit.h"
#include "core/base/IniFile.h"
#include "core/link/MyCPort.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each test gets its own program folder, as if the executable lived there.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Defaults are restored first, so values left in the globals by an earlier test do not
        // leak in.
        ResetSettingsToDefaults();
        InitProgramLocation(dir.File("morvane-tessel"));
    }
    TempDir dir;
};

} // namespace

TEST_F(Settings, LiveBesideTheExecutableWithIniExtension)
{
    EXPECT_EQ(SettingsFileName(), dir.File("morvane-tessel.ini"));
    EXPECT_EQ(ConfigDir(), dir.Path());
    // The serial ports look for their comN links in the same folder.
    EXPECT_EQ(ComPortFolder(), dir.File("dosdevices/"));
    // Port numbers count from 1 while the device names count from 0, so port 3 is ttyS2.
    EXPECT_EQ(ComPortDevicePath(3), "/dev/ttyS2");
    // The settings file follows the executable's name, with its extension replaced by .ini.
    InitProgramLocation(dir.File("tool.bin"));
    EXPECT_EQ(SettingsFileName(), dir.File("tool.ini"));
}

TEST_F(Settings, DefaultsWithoutAFileAndNothingIsWrittenByReading)
{
    // These values differ from the defaults, to show that loading without a file resets them.
    Set_ComPort = 9;
    Set_FontName = "x";
    LoadProgramSettings();
    EXPECT_EQ(Set_LanguageFile, "");
    EXPECT_EQ(Set_FontName, "MS Sans Serif");
    EXPECT_EQ(Set_Charset, 1);
    EXPECT_EQ(Set_Database, "");
    EXPECT_EQ(Set_HiddenCols, "");
    EXPECT_EQ(Set_EcrNumb, 0);
    EXPECT_EQ(Set_ComPort, 1);
    EXPECT_FALSE(Set_OneECR);
    EXPECT_EQ(Set_EcrSpeed, 9600);
    struct stat st {};
    // stat failing shows that reading did not create the file.
    EXPECT_NE(stat(SettingsFileName().c_str(), &st), 0);
}

TEST_F(Settings, ReadsValuesWithTheirConversionRules)
{
    // The file uses lower-case section and key names, trailing spaces, a $-prefixed hex charset, a
    // port given as text, a 2 for a boolean, a 0x-prefixed number with spaces around it and an
    // empty speed; each is checked below.
    dir.Write("morvane-tessel.ini",
              "[programsettings]\nset_languagefile=Bulgarian.lng \nSet_Charset=$CC\nSet_HiddenCols=0101 \n"
              "[EcrSettings]\nSet_ComPort=COM3\nSet_OneECR=2\nSet_EcrNumb = 0x10 \nSet_EcrSpeed=\n");
    LoadProgramSettings();
    EXPECT_EQ(Set_LanguageFile, "Bulgarian.lng");
    EXPECT_EQ(Set_Charset, 204);
    EXPECT_EQ(Set_HiddenCols, "0101");
    EXPECT_EQ(Set_ComPort, 1) << "letters give the default";
    EXPECT_TRUE(Set_OneECR);
    EXPECT_EQ(Set_EcrNumb, 16);
    EXPECT_EQ(Set_EcrSpeed, 9600);

    // When written back, values come out normalized: the boolean as 1 and the rejected port as its
    // default.
    ASSERT_TRUE(WriteEcrSettings());
    TIniFile ini(SettingsFileName());
    EXPECT_EQ(ini.ReadString("ECRSETTINGS", "Set_OneECR", ""), "1");
    EXPECT_EQ(ini.ReadString("ECRSETTINGS", "Set_ComPort", ""), "1");
}

TEST_F(Settings, WritesWholeSectionsInOrderAndLeavesForeignContentAlone)
{
    dir.Write("morvane-tessel.ini",
              "[Mine]\nkeep=me\n[ECRSETTINGS]\nOther=7\nSet_ComPort=4\n[MAIN]\nFlags=0\n");
    LoadProgramSettings();
    Set_EcrSpeed = 115200;
    ASSERT_TRUE(WriteEcrSettings());
    ASSERT_TRUE(WriteProgramSettings());

    TIniFile ini(SettingsFileName());
    EXPECT_EQ(ini.ReadString("Mine", "keep", ""), "me");
    EXPECT_EQ(ini.ReadString("MAIN", "Flags", ""), "0");
    // A key the program does not own stays first in its section. The program's keys follow in a
    // fixed order, including Set_EcrAddress, which the file never had.
    EXPECT_EQ(ini.ReadSection("ECRSETTINGS"),
              (std::vector<std::string>{"Other", "Set_ComPort", "Set_EcrNumb", "Set_OneECR", "Set_EcrSpeed",
                                        "Set_EcrAddress"}));
    EXPECT_EQ(ini.ReadSection("PROGRAMSETTINGS"),
              (std::vector<std::string>{"Set_LanguageFile", "Set_FontName", "Set_Charset", "Set_Database",
                                        "Set_HiddenCols"}));
    EXPECT_EQ(ini.ReadString("PROGRAMSETTINGS", "Set_FontName", ""), "MS Sans Serif");
    EXPECT_EQ(ini.ReadString("ECRSETTINGS", "Set_ComPort", ""), "4");
    EXPECT_EQ(ini.ReadString("ECRSETTINGS", "Set_EcrSpeed", ""), "115200");
}

TEST_F(Settings, AReadOnlyFileIsNotTouchedAndTheFailureIsNamed)
{
    const std::string before = "[ECRSETTINGS]\nSet_ComPort=2\n";
    dir.Write("morvane-tessel.ini", before);
    // With the file made read-only, the expectations below show that the failure is reported
    // through SettingsError while both the file and the in-memory value stay as they were.
    chmod(SettingsFileName().c_str(), 0444);
    LoadProgramSettings();
    Set_ComPort = 5;
    EXPECT_FALSE(WriteEcrSettings());
    EXPECT_EQ(SettingsError(), "Unable to write to " + SettingsFileName());
    EXPECT_EQ(dir.Read("morvane-tessel.ini"), before);
    EXPECT_EQ(Set_ComPort, 5) << "the variables keep their values";
}

TEST_F(Settings, AReadOnlyProgramFolderMovesThemToTheUserConfigFolder)
{
    // The environment is the process's; give it back for the tests after us.
    struct Restore {
        std::string name;
        std::optional<std::string> value;
        ~Restore() { value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str()); }
    };
    auto saved = [](const char* n) {
        const char* v = getenv(n);
        return Restore{n, v ? std::optional<std::string>(v) : std::nullopt};
    };
    Restore home0 = saved("HOME"), xdg0 = saved("XDG_CONFIG_HOME");
    TempDir home;
    const std::string exeDir = dir.File("ro/");
    mkdir(exeDir.c_str(), 0755);
    // The folder is made read and execute only, so the program cannot keep its settings beside the
    // executable.
    chmod(exeDir.c_str(), 0555);
    setenv("XDG_CONFIG_HOME", home.File("cfg").c_str(), 1);
    InitProgramLocation(exeDir + "morvane-tessel");
    EXPECT_EQ(ConfigDir(), home.File("cfg/morvane-tessel/"));
    EXPECT_EQ(SettingsFileName(), home.File("cfg/morvane-tessel/morvane-tessel.ini"));
    Set_ComPort = 3;
    EXPECT_TRUE(WriteEcrSettings());
    EXPECT_NE(home.Read("cfg/morvane-tessel/morvane-tessel.ini").find("Set_ComPort=3"), std::string::npos);

    // Without XDG_CONFIG_HOME, the fallback is .config under HOME.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.File("h").c_str(), 1);
    mkdir(home.File("h").c_str(), 0755);
    InitProgramLocation(exeDir + "morvane-tessel");
    EXPECT_EQ(ConfigDir(), home.File("h/.config/morvane-tessel/"));
}

TEST_F(Settings, OperationsTalkToTheRegisterTheSettingsName)
{
    Set_ComPort = 12;
    TEcrDevice& ecr = ConfiguredEcrDevice();
    // ConfiguredEcrDevice aims and returns the program's global EcrDevice, here at port 12 with no
    // device path.
    EXPECT_EQ(&ecr, &EcrDevice);
    TEcrTarget expected;
    expected.PortNumber = 12;
    EXPECT_EQ(ecr.Target(), expected);
    // The settings travel as a value: aiming another façade leaves the
    // program's own alone.
    TEcrDevice other;
    AimEcrDevice(other, TRegisterSettings{5});
    EXPECT_EQ(other.PortNumber, 5);
    EXPECT_EQ(EcrDevice.PortNumber, 12);
    // Settings read again are what the next operation uses.
    dir.Write("morvane-tessel.ini", "[ECRSETTINGS]\r\nSet_ComPort=3\r\n");
    ReadEcrSettings();
    EXPECT_EQ(CurrentRegisterSettings().ComPort, 3);
    EXPECT_EQ(ConfiguredEcrDevice().PortNumber, 3);
}

TEST_F(Settings, ANetworkAddressTakesThePlaceOfThePortUntilItIsEmptied)
{
    dir.Write("morvane-tessel.ini", "[ECRSETTINGS]\r\nSet_ComPort=3\r\nSet_EcrAddress=tcp://10.0.0.7:4001 \r\n");
    ReadEcrSettings();
    EXPECT_EQ(Set_EcrAddress, "tcp://10.0.0.7:4001");
    TEcrTarget expected;
    expected.PortNumber = 3;
    expected.DevicePath = "tcp://10.0.0.7:4001";
    // An address sets DevicePath, while the port number is still kept in the target.
    EXPECT_EQ(ConfiguredEcrDevice().Target(), expected);

    Set_EcrAddress = "rfc2217://shop-box:7000";
    ASSERT_TRUE(WriteEcrSettings());
    EXPECT_EQ(TIniFile(SettingsFileName()).ReadString(kEcrSection, "Set_EcrAddress", ""), "rfc2217://shop-box:7000");

    Set_EcrAddress.clear();
    ASSERT_TRUE(WriteEcrSettings());
    // Reset before reading again, so the empty address below comes from the file and not from the
    // variable cleared above.
    ResetSettingsToDefaults();
    ReadEcrSettings();
    EXPECT_EQ(Set_EcrAddress, "");
    expected.DevicePath.clear();
    EXPECT_EQ(ConfiguredEcrDevice().Target(), expected) << "an emptied address gives the port back";
}
