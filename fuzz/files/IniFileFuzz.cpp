// The INI reader behind the settings and language files on arbitrary bytes.
// A file the program does not change writes back byte for byte; a key it
// adds reads back and leaves every other key's value as it was; a language
// file's captions and message texts read without a crash. The reader takes
// a path, so each input goes through a file in memory-backed storage.

#include "core/app/LngINISupp.h"
#include "FuzzCheck.h"
#include "core/app/MsgINISupp.h"
#include "core/base/FileUtil.h"
#include "core/base/IniFile.h"
#include "core/base/ProgramDirs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


std::string Folder()
{
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string folder = std::string(base) + "/ini-fuzz-" + std::to_string(::getpid()) + "/";
    ::mkdir(folder.c_str(), 0700);
    // The language file is looked for beside the program.
    InitProgramDirs(folder + "fuzz");
    // Gone when the run ends, short runs of the tests included.
    static std::string made = folder;
    std::atexit([] {
        ::unlink((made + "fuzz.lng").c_str());
        ::rmdir(made.c_str());
    });
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    CHECK(f != nullptr);
    CHECK(std::fwrite(data, 1, size, f) == size);
    CHECK(std::fclose(f) == 0);
}

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Every value the reader answers for, by section and key as listed.
std::map<std::pair<std::string, std::string>, std::string> Values(const TIniFile& ini)
{
    std::map<std::pair<std::string, std::string>, std::string> values;
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section))
            values[{section, key}] = ini.ReadString(section, key, "\x01missing");
    return values;
}

// A window whose controls are the keys of its section in the file, with a
// button and a status bar of its own.
class TFuzzWindow : public TLngWindow {
public:
    TFuzzWindow(std::string name, std::vector<std::string> keys) : name_(std::move(name))
    {
        // A window's controls have names of their own: a key the file
        // repeats is one control.
        std::set<std::string> named;
        for (auto& key : keys)
            if (named.insert(key).second)
                controls_.push_back({std::move(key), false, "caption", {}});
        controls_.push_back({"Button1", false, "OK", {}});
        controls_.push_back({"StatusBar1", true, "", {"ready", "", "3"}});
    }
    std::string WindowName() const override { return name_; }
    int ControlCount() const override { return static_cast<int>(controls_.size()); }
    std::string ControlName(int i) const override { return controls_[i].name; }
    bool IsCaptioned(int i) const override { return !controls_[i].statusBar; }
    bool IsStatusBar(int i) const override { return controls_[i].statusBar; }
    std::string Caption(int i) const override { return controls_[i].caption; }
    void SetCaption(int i, const std::string& text) override { controls_[i].caption = text; }
    int PanelCount(int i) const override { return static_cast<int>(controls_[i].panels.size()); }
    std::string PanelText(int i, int panel) const override { return controls_[i].panels.at(panel); }
    void SetPanelText(int i, int panel, const std::string& text) override { controls_[i].panels.at(panel) = text; }

private:
    struct Control {
        std::string name;
        bool statusBar;
        std::string caption;
        std::vector<std::string> panels;
    };
    std::string name_;
    std::vector<Control> controls_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = Folder();
    static const std::string path = folder + "fuzz.lng";
    const std::string input(reinterpret_cast<const char*>(data), size);
    Write(path, data, size);

    std::map<std::pair<std::string, std::string>, std::string> before;
    std::string firstSection;
    std::vector<std::string> firstKeys;
    {
        TIniFile ini(path);
        before = Values(ini);
        const auto sections = ini.ReadSections();
        if (!sections.empty()) {
            firstSection = sections.front();
            firstKeys = ini.ReadSection(firstSection);
        }
        for (const auto& [where, value] : before) {
            int number;
            (void)TryStrToInt(value, number);
            // A message's line breaks are stored as '|' (a CR alone too); other
            // control bytes are dropped, every other byte comes back as it was.
            std::string stored;
            for (char c : value)
                if (c == '\r')
                    stored += '|';
                else if (static_cast<unsigned char>(c) >= 32)
                    stored += c;
            CHECK(EncodeIniText(DecodeIniText(value)) == stored);
        }
        // Nothing changed: the file is written back exactly as it was.
        std::string error;
        CHECK(ini.UpdateFile(error));
        std::string after;
        CHECK(ReadWholeFile(path, after));
        CHECK(after == input);

        // A key added reads back, and no other key's value moves.
        ini.WriteString("Fuzz Section", "FuzzKey", "v  ");
        CHECK(ini.UpdateFile(error));
    }
    {
        const TIniFile ini(path);
        CHECK(ini.ReadString("Fuzz Section", "FuzzKey", "") == "v  ");
        for (const auto& [where, value] : before) {
            if (SameName(where.first, "Fuzz Section") && SameName(where.second, "FuzzKey"))
                continue;
            CHECK(ini.ReadString(where.first, where.second, "\x01missing") == value);
        }
    }

    // The same bytes as a language file: the captions of the window its first
    // section names. Writing missing captions is the INI write above again,
    // so only some inputs take that path too.
    Write(path, data, size);
    TLngINISupp lng;
    lng.SetLanguageFile("fuzz.lng");
    TFuzzWindow window(firstSection.empty() ? "TFuzzForm" : firstSection, firstKeys);
    try {
        if (size % 8 == 0)
            lng.WriteMissingCaptions(window);
        lng.ApplyCaptions(window);
    } catch (const std::runtime_error& e) {
        // A status bar key whose panel is not a digit ends the window's
        // translation, as it does in the program.
        const std::string what = e.what();
        if (what.find("is not a valid integer value") == std::string::npos)
            std::fprintf(stderr, "refused with: %s\n", what.c_str());
        CHECK(what.find("is not a valid integer value") != std::string::npos);
    }
    return 0;
}
