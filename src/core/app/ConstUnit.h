#pragma once
// The program's settings and the state every register-facing view shares.
//
// The settings live in the variables below, named like their keys. They are
// read once at start (LoadProgramSettings) and written back section by
// section when a view changes them. Reading never fails: a missing file,
// section or key, or a value that does not convert, leaves the default.

#include <cstdint>
#include <string>

#include "core/base/ProgramDirs.h"

class TEcrDevice;

// --- Where the program keeps its files ----------------------------------

// Decides where the program's files live (see core/base/ProgramDirs.h,
// which also answers SettingsFileName() and ConfigDir()) and points the
// serial ports at the "dosdevices/" folder there. Call before anything reads
// settings; tests call it again freely.
void InitProgramLocation(const std::string& executablePath);

// --- Section PROGRAMSETTINGS ----------------------------------------------
extern std::string Set_LanguageFile; // ""
// Set_FontName, Set_Charset and Set_Database steer nothing any more. They
// are kept because the settings file keeps their keys: a section is written
// whole, and a file shared with older installations must not lose them.
extern std::string Set_FontName;     // "MS Sans Serif"
extern int Set_Charset;              // 1
extern std::string Set_Database;     // ""
extern std::string Set_HiddenCols;   // ""

// --- Section ECRSETTINGS --------------------------------------------------
extern int Set_EcrNumb;   // 0
extern int Set_ComPort;   // 1
extern bool Set_OneECR;   // false
extern int Set_EcrSpeed;  // 9600
// A register reached over the network ("tcp://HOST:PORT" or
// "rfc2217://HOST:PORT", core/link/NetAddress.h), used in place of the port
// number; empty: the port number is used.
extern std::string Set_EcrAddress; // ""

// --- Section REPORTSETTINGS -----------------------------------------------
// Whether the print preview fits the PLU list to the page width. A section
// of its own, read with the others and written alone, so the two sections
// above keep exactly the keys they always had.
inline constexpr const char* kReportSection = "REPORTSETTINGS";
extern bool Set_ReportFitToWidth; // false
void ReadReportSettings();
bool WriteReportSettings();

// --- Section VIEWSETTINGS -------------------------------------------------
// The view the main window shows at start: the one the user was in last,
// by its window name ("PluListFrame", "EcrParamsFrame", "EcrSettingsFrame");
// empty (the first start) or unknown: the PLU view. A section of its own for
// the same reason as REPORTSETTINGS.
inline constexpr const char* kViewSection = "VIEWSETTINGS";
extern std::string Set_LastView; // ""
void ReadViewSettings();
bool WriteViewSettings();

void LoadProgramSettings();
void ReadProgramSettings();
void ReadEcrSettings();

// Write every key of the section from the variables, in table order, and
// put the file on disk. False on failure: the file stays as it was, the
// variables keep their values, and SettingsError() tells why
// ("Unable to write to <file>").
bool WriteProgramSettings();
bool WriteEcrSettings();
const std::string& SettingsError();

// Restores every settings variable to its default (used at start and by tests).
void ResetSettingsToDefaults();

// --- The register ----------------------------------------------------------
// The one façade every view goes through. It exists from module
// initialisation until program end; views aim it with ConfiguredEcrDevice
// before they call an operation.
extern TEcrDevice& EcrDevice;

// What the settings say about the register an operation talks to, taken
// from the Set_ variables in one place (CurrentRegisterSettings) and passed
// on as a value: a network address or a second register is one more field
// here, not one more global read in every view.
struct TRegisterSettings {
    int ComPort = 1;
    // When not empty, the network address used instead of ComPort.
    std::string Address;
};
TRegisterSettings CurrentRegisterSettings();

// Hands ecr the target (core/device/EcrTarget.h) built from settings: the
// register they name (the address, when there is one, as the device path),
// no observer. The only place the program aims a façade.
void AimEcrDevice(TEcrDevice& ecr, const TRegisterSettings& settings);

// The register every operation of the windows talks to: EcrDevice, aimed
// at the register of the current settings.
TEcrDevice& ConfiguredEcrDevice();

// The register's identity from the last successful info read; a failed read
// leaves them as they were.
extern std::string EcrModel;
extern std::string EcrVersion;
extern std::string EcrSerialNumber;
extern std::string EcrFiscalMemoryNumber;
extern std::string EcrType;

// Limits of the PLU check: 0 until the first info read, then always those
// of kRegisterPluLimits (core/plu/PluTransfer.h; fixed values, not read from
// the register).
extern std::uint16_t MaxPluNumber;
extern std::uint16_t MaxPluSubgroup;

// Sets the limits above, which are the same for every register: every
// info read does, and so does a view opened without one.
void SetRegisterPluLimits();

// The part of ConnectAndReadEcrInfo below the windows: aims EcrDevice
// (ConfiguredEcrDevice), sets the limits, reads the identity into the
// variables above.
// False when no register answered; error then holds the façade's LastError
// (or the text of anything else that went wrong).
bool ReadEcrInfo(std::string& error);

inline constexpr const char* kProgramSection = "PROGRAMSETTINGS";
inline constexpr const char* kEcrSection = "ECRSETTINGS";
inline constexpr const char* kMainSection = "MAIN";
