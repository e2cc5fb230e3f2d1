// The register list in the settings file. A section of its own, so the
// sections the program has always written keep exactly their keys.

#include "core/app/RegisterList.h"

#include "core/base/IniFile.h"
#include "core/base/ProgramDirs.h"

namespace {

std::string Key(const char* name, std::size_t index) { return name + std::to_string(index + 1); }

} // namespace

std::vector<TRegisterEntry> ReadRegisterList()
{
    const TIniFile ini(SettingsFileName());
    const int count = ini.ReadInteger(kRegistersSection, "Count", 0);
    std::vector<TRegisterEntry> list;
    // A count no one could have typed (a damaged file) must not make the
    // program reserve or walk millions of entries.
    constexpr int kMostRegisters = 10000;
    for (int i = 0; i < count && i < kMostRegisters; ++i) {
        const auto index = static_cast<std::size_t>(i);
        TRegisterEntry entry;
        entry.Name = ini.ReadString(kRegistersSection, Key("Name", index), "");
        entry.ComPort = ini.ReadInteger(kRegistersSection, Key("Port", index), 1);
        entry.Address = ini.ReadString(kRegistersSection, Key("Address", index), "");
        list.push_back(std::move(entry));
    }
    return list;
}

bool WriteRegisterList(const std::vector<TRegisterEntry>& list, std::string& error)
{
    TIniFile ini(SettingsFileName());
    const int before = ini.ReadInteger(kRegistersSection, "Count", 0);
    ini.WriteInteger(kRegistersSection, "Count", static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        ini.WriteString(kRegistersSection, Key("Name", i), list[i].Name);
        ini.WriteInteger(kRegistersSection, Key("Port", i), list[i].ComPort);
        ini.WriteString(kRegistersSection, Key("Address", i), list[i].Address);
    }
    // A register removed from the list must not come back when the list
    // grows again with an entry that leaves a field empty.
    for (std::size_t i = list.size(); static_cast<int>(i) < before; ++i) {
        for (const char* name : {"Name", "Port", "Address"})
            if (ini.ValueExists(kRegistersSection, Key(name, i)))
                ini.WriteString(kRegistersSection, Key(name, i), "");
    }
    return ini.UpdateFile(error);
}

TEcrTarget RegisterTarget(const TRegisterEntry& entry)
{
    TEcrTarget target;
    target.PortNumber = entry.ComPort;
    target.DevicePath = entry.Address;
    return target;
}

std::string RegisterPlace(const TRegisterEntry& entry)
{
    return entry.Address.empty() ? "COM" + std::to_string(entry.ComPort) : entry.Address;
}
