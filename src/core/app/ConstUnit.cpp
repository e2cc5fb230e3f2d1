/*
 * Keeps the program's settings variables, the register identity and the one shared register
 * façade. A single table, kSettings, ties each INI key to exactly one variable and its default.
 * ReadSection and WriteSection walk that table and act only on rows of the named section, so a
 * section is read or written whole and in table order. The defaults are in place during this
 * file's initialisation, before LoadProgramSettings reads the four sections. ReadEcrInfo aims the
 * façade from the current settings, then fills the identity variables only when the read succeeds.
 */
#include "core/app/ConstUnit.h"

#include "core/device/EcrDeviceUnit.h"
#include "core/base/IniFile.h"
#include "core/base/ProgramDirs.h"
#include "core/base/TextUtil.h"
#include "core/link/MyCPort.h"
#include "core/plu/PluTransfer.h"

#include <cstring>

std::string Set_LanguageFile;
std::string Set_FontName;
int Set_Charset;
std::string Set_Database;
std::string Set_HiddenCols;
int Set_EcrNumb;
int Set_ComPort;
bool Set_OneECR;
int Set_EcrSpeed;
bool Set_ReportFitToWidth;
std::string Set_LastView;
std::string Set_EcrAddress;

std::string EcrModel;
std::string EcrVersion;
std::string EcrSerialNumber;
std::string EcrFiscalMemoryNumber;
std::string EcrType;
std::uint16_t MaxPluNumber = 0;
std::uint16_t MaxPluSubgroup = 0;

namespace {

// Made on first use and never destroyed before the last view is gone.
TEcrDevice& TheEcrDevice()
{
    // The reference EcrDevice is bound to this object while this file's globals are initialised,
    // and every later call returns the same object.
    static TEcrDevice device(0);
    return device;
}

std::string gSettingsError;

// One setting: where it lives in the file, its variable (one of the three)
// and its default.
struct TSetting {
    const char* section;
    const char* key;
    // Exactly one of text, number and flag is non-null; the loops below test them in that order to
    // pick the variable's kind.
    std::string* text;
    int* number;
    bool* flag;
    const char* textDefault;
    int numberDefault; // also the flag's default
};

constexpr TSetting Text(const char* section, const char* key, std::string& variable, const char* def)
{
    return {section, key, &variable, nullptr, nullptr, def, 0};
}
constexpr TSetting Number(const char* section, const char* key, int& variable, int def)
{
    return {section, key, nullptr, &variable, nullptr, "", def};
}
constexpr TSetting Flag(const char* section, const char* key, bool& variable, bool def)
{
    // A flag's default is stored as 1 or 0 so that the table needs one integer column; it is read
    // back as numberDefault != 0.
    return {section, key, nullptr, nullptr, &variable, "", def ? 1 : 0};
}

// Every setting, each section's keys in the order they are written.
constexpr TSetting kSettings[] = {
    Text(kProgramSection, "Set_LanguageFile", Set_LanguageFile, ""),
    Text(kProgramSection, "Set_FontName", Set_FontName, "MS Sans Serif"),
    Number(kProgramSection, "Set_Charset", Set_Charset, 1),
    Text(kProgramSection, "Set_Database", Set_Database, ""),
    Text(kProgramSection, "Set_HiddenCols", Set_HiddenCols, ""),
    Number(kEcrSection, "Set_EcrNumb", Set_EcrNumb, 0),
    Number(kEcrSection, "Set_ComPort", Set_ComPort, 1),
    Flag(kEcrSection, "Set_OneECR", Set_OneECR, false),
    Number(kEcrSection, "Set_EcrSpeed", Set_EcrSpeed, 9600),
    Text(kEcrSection, "Set_EcrAddress", Set_EcrAddress, ""),
    Flag(kReportSection, "Set_ReportFitToWidth", Set_ReportFitToWidth, false),
    Text(kViewSection, "Set_LastView", Set_LastView, ""),
};

// Its constructor runs ResetSettingsToDefaults. It is defined after kSettings and after every Set_
// variable in this file, so the strings it assigns are already constructed when it runs.
struct DefaultsAtLoad {
    DefaultsAtLoad() { ResetSettingsToDefaults(); }
} defaultsAtLoad;

void ReadSection(const char* section)
{
    const TIniFile ini(SettingsFileName());
    for (const TSetting& s : kSettings) {
        // Sections are matched by their text with strcmp, not by pointer, so any string equal to
        // the section's name selects its rows.
        if (std::strcmp(s.section, section) != 0)
            continue;
        if (s.text) // settings texts never end in blanks; a hand-edited file may
            *s.text = TrimRight(ini.ReadString(section, s.key, s.textDefault), IsBlank);
        else if (s.number)
            *s.number = ini.ReadInteger(section, s.key, s.numberDefault);
        else
            *s.flag = ini.ReadBool(section, s.key, s.numberDefault != 0);
    }
}

bool WriteSection(const char* section)
{
    // For a number or flag whose text does not convert, the variable receives the default passed
    // to ReadInteger or ReadBool.
    TIniFile ini(SettingsFileName());
    for (const TSetting& s : kSettings) {
        if (std::strcmp(s.section, section) != 0)
            continue;
        if (s.text)
            ini.WriteString(section, s.key, *s.text);
        else if (s.number)
            ini.WriteInteger(section, s.key, *s.number);
        else
            ini.WriteBool(section, s.key, *s.flag);
    }
    // The result of UpdateFile is the result of the whole write; its error text stays in
    // gSettingsError until the next write, and SettingsError returns it.
    return ini.UpdateFile(gSettingsError);
}

} // namespace

TEcrDevice& EcrDevice = TheEcrDevice();

void ResetSettingsToDefaults()
{
    for (const TSetting& s : kSettings) {
        if (s.text)
            *s.text = s.textDefault;
        else if (s.number)
            *s.number = s.numberDefault;
        else
            *s.flag = s.numberDefault != 0;
    }
}

void InitProgramLocation(const std::string& executablePath)
{
    InitProgramDirs(executablePath);
    SetComPortFolder(DosDevicesDir());
}
const std::string& SettingsError() { return gSettingsError; }

void LoadProgramSettings()
{
    ReadProgramSettings();
    ReadEcrSettings();
    ReadReportSettings();
    ReadViewSettings();
}

void ReadProgramSettings() { ReadSection(kProgramSection); }
void ReadEcrSettings() { ReadSection(kEcrSection); }
bool WriteProgramSettings() { return WriteSection(kProgramSection); }
bool WriteEcrSettings() { return WriteSection(kEcrSection); }
void ReadReportSettings() { ReadSection(kReportSection); }
bool WriteReportSettings() { return WriteSection(kReportSection); }
void ReadViewSettings() { ReadSection(kViewSection); }
bool WriteViewSettings() { return WriteSection(kViewSection); }

TRegisterSettings CurrentRegisterSettings()
{
    TRegisterSettings settings;
    settings.ComPort = Set_ComPort;
    settings.Address = Set_EcrAddress;
    return settings;
}

void AimEcrDevice(TEcrDevice& ecr, const TRegisterSettings& settings)
{
    TEcrTarget target;
    target.PortNumber = settings.ComPort;
    target.DevicePath = settings.Address;
    ecr.SetTarget(target);
}

TEcrDevice& ConfiguredEcrDevice()
{
    // The façade is aimed again on every call, so a port or address changed in the settings
    // reaches the next operation without any other step.
    AimEcrDevice(EcrDevice, CurrentRegisterSettings());
    return EcrDevice;
}

void SetRegisterPluLimits()
{
    MaxPluNumber = kRegisterPluLimits.MaxNumber;
    MaxPluSubgroup = kRegisterPluLimits.MaxSubgroup;
}

bool ReadEcrInfo(std::string& error)
{
    TECR_DeviceInfo info;
    TEcrDevice& ecr = ConfiguredEcrDevice();
    // The limits are set before the read, so MaxPluNumber and MaxPluSubgroup hold the fixed values
    // even when no register answers.
    SetRegisterPluLimits();
    try {
        if (!ecr.GetDevInfo(info)) {
            error = ecr.LastError;
            return false;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    EcrModel = info.Model;
    EcrVersion = info.Version;
    EcrSerialNumber = info.SerialNumber;
    EcrFiscalMemoryNumber = info.FiscalMemoryNumber;
    EcrType = info.DeviceType;
    return true;
}
