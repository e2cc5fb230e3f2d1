#pragma once
// The registers of a shop: the program's list of them, kept in a section of
// our own ([REGISTERS]) in the settings file:
//
//   [REGISTERS]
//   Count=2
//   Name1=Till 1
//   Port1=3
//   Address1=
//   Name2=Back office
//   Port2=1
//   Address2=tcp://10.0.0.7:4000
//
// Set_ComPort and Set_EcrAddress stay the register of the single-register
// commands; this list is only what the commands for all registers work on.

#include "core/device/EcrTarget.h"

#include <string>
#include <vector>

inline constexpr const char* kRegistersSection = "REGISTERS";

struct TRegisterEntry {
    std::string Name;     // as the user typed it (Windows-1251 like every settings text)
    int ComPort = 1;      // used when Address is empty
    std::string Address;  // tcp://HOST:PORT or rfc2217://HOST:PORT, or empty
    bool operator==(const TRegisterEntry&) const = default;
};

// The list as the settings file holds it (SettingsFileName()); a missing
// section, or a Count that is no number, is an empty list. A port that is
// no number reads as 1.
std::vector<TRegisterEntry> ReadRegisterList();

// Puts the list into the settings file, every other section and key kept as
// it was; keys of entries past the new count are emptied. False, with the
// file unchanged and error telling why, when it cannot be written.
bool WriteRegisterList(const std::vector<TRegisterEntry>& list, std::string& error);

// The target an operation on the register uses: the address as the device
// path when there is one, the port number otherwise. No observer.
TEcrTarget RegisterTarget(const TRegisterEntry& entry);

// Where the register is, for the user: "COM3" or the address.
std::string RegisterPlace(const TRegisterEntry& entry);
