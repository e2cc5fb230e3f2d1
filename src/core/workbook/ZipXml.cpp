#include "core/workbook/ZipXml.h"

#include "core/workbook/Workbook.h"

#include <cstdint>
#include <cstring>

namespace workbook_read {

namespace {

// One part of a workbook is never allowed to grow past this when unpacked:
// a list of 29 999 items takes a few MB, and a hostile zip must not take the
// machine's memory.
constexpr std::uint64_t kMaxPartSize = 64ull * 1024 * 1024;

EWorkbook TooLarge(const std::string& name)
{
    return EWorkbook("The workbook is too large to read: its part \"" + name + "\" unpacks to more than " +
                     std::to_string(kMaxPartSize / (1024 * 1024)) + " MB.");
}

} // namespace

TZip::TZip(const std::string& path) : zip_(unzOpen64(path.c_str())) {}

TZip::~TZip()
{
    if (zip_)
        unzClose(zip_);
}

bool TZip::Has(const std::string& name) { return zip_ && unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK; }

std::string TZip::Read(const std::string& name)
{
    if (!Has(name))
        throw EWorkbook(kWorkbookNotFound);
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw EWorkbook(kWorkbookNotFound);
    if (info.uncompressed_size > kMaxPartSize)
        throw TooLarge(name);
    if (unzOpenCurrentFile(zip_) != UNZ_OK)
        throw EWorkbook(kWorkbookNotFound);
    std::string out;
    char buf[65536];
    for (;;) {
        const int n = unzReadCurrentFile(zip_, buf, sizeof buf);
        if (n < 0) {
            unzCloseCurrentFile(zip_);
            throw EWorkbook(kWorkbookNotFound);
        }
        if (n == 0)
            break;
        // The size in the directory may lie; the bytes decide.
        if (out.size() + static_cast<size_t>(n) > kMaxPartSize) {
            unzCloseCurrentFile(zip_);
            throw TooLarge(name);
        }
        out.append(buf, static_cast<size_t>(n));
    }
    if (unzCloseCurrentFile(zip_) != UNZ_OK) // CRC mismatch
        throw EWorkbook(kWorkbookNotFound);
    return out;
}

pugi::xml_document ParseXml(const std::string& text, const std::string& partName)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r)
        throw EWorkbook("The workbook is damaged: " + partName + " does not parse (" + r.description() +
                        " at byte " + std::to_string(r.offset) + ").");
    return doc;
}

const char* LocalName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool Is(const pugi::xml_node& node, const char* local) { return std::strcmp(LocalName(node), local) == 0; }

pugi::xml_node Child(const pugi::xml_node& node, const char* local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Is(c, local))
            return c;
    return {};
}

pugi::xml_attribute Attr(const pugi::xml_node& node, const char* local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

} // namespace workbook_read
