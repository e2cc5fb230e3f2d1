#pragma once
// What the .xlsx and .ods readers share: a workbook's zip parts, read with
// a limit on their unpacked size, and XML parts walked by local names, so
// that a part reads the same whatever namespace prefixes its writer chose.
// Used inside this layer only.

#include <cstdint>
#include <string>

#include <minizip/unzip.h>
#include <pugixml.hpp>

namespace workbook_read {

class TZip {
public:
    explicit TZip(const std::string& path);
    ~TZip();
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    bool IsOpen() const { return zip_ != nullptr; }
    bool Has(const std::string& name);

    // The unpacked part. Throws EWorkbook: kWorkbookNotFound for a missing
    // or damaged part, a text naming the part and the limit for one that
    // unpacks too large.
    std::string Read(const std::string& name);

    // The whole file, read once; the zip library's seeks and reads of the
    // directory and every part then cost no system call.
    struct TMemoryFile {
        std::string Bytes;
        std::uint64_t Pos = 0;
    };

private:
    TMemoryFile file_;
    unzFile zip_ = nullptr;
};

// Throws EWorkbook naming the part and the parser's complaint when the text
// is no well-formed XML.
pugi::xml_document ParseXml(const std::string& text, const std::string& partName);

// Element name without its namespace prefix.
const char* LocalName(const pugi::xml_node& node);
bool Is(const pugi::xml_node& node, const char* local);
// The first child element, and the attribute, with this local name; empty
// when there is none.
pugi::xml_node Child(const pugi::xml_node& node, const char* local);
pugi::xml_attribute Attr(const pugi::xml_node& node, const char* local);

} // namespace workbook_read
