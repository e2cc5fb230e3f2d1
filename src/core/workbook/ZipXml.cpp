/*
 * Opens a workbook's zip archive and unpacks its parts with a size limit. A file up to 256 MB is
 * read into TZip's buffer once, and the callbacks below serve minizip's reads and seeks from it; a
 * larger file is read by minizip from disk. Has moves the library's current entry to a part, and
 * Read depends on that before it unpacks in 64 KB chunks. The parsed XML is then walked by names
 * with their namespace prefix removed.
 */
#include "core/workbook/ZipXml.h"

#include "core/workbook/Workbook.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace workbook_read {

namespace {

// One part of a workbook is never allowed to grow past this when unpacked:
// a list of 29 999 items takes a few MB, and a hostile zip must not take the
// machine's memory.
constexpr std::uint64_t kMaxPartSize = 64ull * 1024 * 1024;

// The size in the text is computed from kMaxPartSize: 64 MB gives "more than 64 MB.".
EWorkbook TooLarge(const std::string& name)
{
    return EWorkbook("The workbook is too large to read: its part \"" + name + "\" unpacks to more than " +
                     std::to_string(kMaxPartSize / (1024 * 1024)) + " MB.");
}

// A file larger than this is read by the zip library from the disk as it
// needs it: no list comes near it, and an odd file picked by mistake must
// not be loaded whole.
constexpr std::uint64_t kMaxFileInMemory = 256ull * 1024 * 1024;

using TMemoryFile = TZip::TMemoryFile;

// The path is ignored. The stream handed to every later callback is the TMemoryFile set as
// io.opaque. Write mode returns null, so the open fails, and opening rewinds Pos to 0.
voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int mode)
{
    if (mode & ZLIB_FILEFUNC_MODE_WRITE)
        return nullptr;
    auto* file = static_cast<TMemoryFile*>(opaque);
    file->Pos = 0;
    return file;
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* file = static_cast<TMemoryFile*>(stream);
    const std::string& bytes = file->Bytes;
    if (file->Pos >= bytes.size())
        return 0;
    // n is the request cut to what is left. Example: with 100 bytes, Pos 90 and a request of 64, n
    // is 10 and Pos becomes 100, so the next read returns 0.
    const uLong n = static_cast<uLong>(std::min<std::uint64_t>(size, bytes.size() - file->Pos));
    // Headers are read a byte at a time.
    if (n == 1)
        *static_cast<char*>(buffer) = bytes[file->Pos];
    else
        std::memcpy(buffer, bytes.data() + file->Pos, n);
    file->Pos += n;
    return n;
}

// Zero bytes written; the archive is only read.
uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<TMemoryFile*>(stream)->Pos; }

// An origin that is none of the three gives -1 and leaves Pos unchanged.
long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* file = static_cast<TMemoryFile*>(stream);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = file->Pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = file->Bytes.size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // As on a disk file, a position past the end is allowed; reads there
    // get nothing.
    file->Pos = base + offset;
    return 0;
}

// Nothing to release: the bytes belong to TZip and live until it is destroyed.
int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }

int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// Opening at the end lets tellg give the size. False sends TZip to the disk path: the file cannot
// be opened, the size is unknown, or the file exceeds kMaxFileInMemory.
bool ReadSmallFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileInMemory)
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    // An empty file has nothing to read and still counts as read.
    return static_cast<bool>(in.read(bytes.data(), size)) || size == 0;
}

} // namespace

TZip::TZip(const std::string& path)
{
    if (ReadSmallFile(path, file_.Bytes)) {
        zlib_filefunc64_def io {};
        io.zopen64_file = MemoryOpen;
        io.zread_file = MemoryRead;
        io.zwrite_file = MemoryWrite;
        io.ztell64_file = MemoryTell;
        io.zseek64_file = MemorySeek;
        io.zclose_file = MemoryClose;
        io.zerror_file = MemoryError;
        io.opaque = &file_;
        zip_ = unzOpen2_64(path.c_str(), &io);
    } else {
        // ReadSmallFile may have resized the buffer before a failed read; clearing it keeps no
        // partial copy.
        file_.Bytes.clear();
        zip_ = unzOpen64(path.c_str());
    }
}

TZip::~TZip()
{
    if (zip_)
        unzClose(zip_);
}

// A case-sensitive lookup that leaves the found part as the library's current entry, which Read
// uses next.
bool TZip::Has(const std::string& name) { return zip_ && unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK; }

std::string TZip::Read(const std::string& name)
{
    if (!Has(name))
        throw EWorkbook(kWorkbookNotFound);
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw EWorkbook(kWorkbookNotFound);
    // This checks the size the directory declares, before any byte is unpacked.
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
            // The entry is closed before throwing, so the handle can locate and read another part
            // afterwards.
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
    // parse_ws_pcdata_single keeps a whitespace-only text node when it is an element's only child,
    // so a cell holding a single space keeps it.
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r)
        throw EWorkbook("The workbook is damaged: " + partName + " does not parse (" + r.description() +
                        " at byte " + std::to_string(r.offset) + ").");
    return doc;
}

// The part after the last colon: "table:table-row" gives "table-row", and "row" stays "row".
const char* LocalName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool Is(const pugi::xml_node& node, const char* local) { return std::strcmp(LocalName(node), local) == 0; }

// Only direct children that are elements are searched, and the first match wins.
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
