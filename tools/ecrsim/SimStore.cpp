/*
 * Holds the register's files in memory as a map from absolute path to content, a set of folder
 * paths, and a current folder with a PLU cursor that commands move. Put, Get, Delete and
 * MakeFolder resolve paths from the root, while ChangeDir and Resolve start from the current
 * folder. Adding a file or folder also adds every folder above it, so Entries finds each level
 * when it lists a folder. Load and Save mirror the store to a directory tree, and Load changes
 * nothing unless the whole tree could be read.
 */
#include "SimStore.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace ecrsim {

namespace {

// Clear recreates these folders, so even a cleared store has the register's standard layout.
const std::vector<std::string> kStandardFolders = {"/sd0/db0", "/fd0/1/n_snd", "/fd0/4/alte", "/fd0/4/oper"};
// ChangeDir and Listing treat this folder specially.
const char kPluFolder[] = "/sd0/db0";

std::optional<unsigned long long> ParseNumber(const std::string& s)
{
    // Only a whole unsigned decimal is accepted; empty text, signs, other characters, trailing
    // text and values too big for unsigned long long give nullopt.
    if (s.empty())
        return std::nullopt;
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Numbers first in their order, then everything else byte by byte: the order
// the register lists its files in.
bool ListingLess(const std::string& a, const std::string& b)
{
    // Example: "10", "abc", "2", "007" sort as "2", "007", "10", "abc"; equal values such as "7"
    // and "007" fall back to byte order.
    auto na = ParseNumber(a);
    auto nb = ParseNumber(b);
    if (na && nb)
        return *na != *nb ? *na < *nb : a < b;
    // Exactly one side is a number here, and that side goes first.
    if (na != nb)
        return na.has_value();
    return a < b;
}

std::string BaseName(const std::string& path)
{
    auto pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Absolute form without a trailing '/', "." and ".." resolved.
std::string Normalize(const std::string& cwd, const std::string& path)
{
    // Example: with cwd "/sd0/db0", "../x/./y/" becomes "/sd0/x/y". A ".." at the root stays at
    // the root, and "" gives cwd itself.
    std::string full = (!path.empty() && path[0] == '/') ? path : cwd + "/" + path;
    std::vector<std::string> parts;
    size_t i = 0;
    // Using <= also takes the part after the last '/'; empty parts from doubled or trailing
    // slashes are skipped.
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

} // namespace

std::string ParentFolder(const std::string& path)
{
    // Example: "/a/b" gives "/a"; "/a", "/" and a path with no '/' all give "/".
    auto pos = path.rfind('/');
    if (pos == std::string::npos || pos == 0)
        return "/";
    return path.substr(0, pos);
}

TSimStore::TSimStore() { Clear(); }

void TSimStore::AddFolder(const std::string& path)
{
    std::string p = path;
    // Inserts the path and every ancestor up to "/"; inserting a folder that already exists
    // changes nothing.
    while (true) {
        folders_.insert(p);
        if (p == "/")
            break;
        p = ParentFolder(p);
    }
}

void TSimStore::Put(const std::string& path, const std::string& content)
{
    // Resolved from the root, not from the current folder. Missing parents are created, and an
    // existing file is overwritten.
    std::string p = Normalize("/", path);
    AddFolder(ParentFolder(p));
    files_[p] = content;
}

std::optional<std::string> TSimStore::Get(const std::string& path) const
{
    if (const std::string* f = Find(Normalize("/", path)))
        return *f;
    return std::nullopt;
}

// Removes files only; folders remain even when they become empty.
bool TSimStore::Delete(const std::string& path) { return files_.erase(Normalize("/", path)) > 0; }
void TSimStore::MakeFolder(const std::string& path) { AddFolder(Normalize("/", path)); }

std::vector<std::string> TSimStore::ListFiles(const std::string& folder) const
{
    std::string f = Normalize("/", folder);
    std::string prefix = f == "/" ? "/" : f + "/";
    std::vector<std::string> names;
    // Entries gives both files and folders, and only the names that are files are kept.
    for (const auto& n : Entries(f))
        if (files_.count(prefix + n))
            names.push_back(n);
    return names;
}

void TSimStore::Clear()
{
    files_.clear();
    folders_.clear();
    for (const auto& f : kStandardFolders)
        AddFolder(f);
    // The root becomes the current folder again and the cursor returns to 0.
    ResetPosition();
}

void TSimStore::Merge(const TSimStore& other)
{
    for (const auto& d : other.folders_)
        AddFolder(d);
    // Files from other overwrite those at the same paths; anything found only here is kept.
    for (const auto& [p, c] : other.files_) {
        AddFolder(ParentFolder(p));
        files_[p] = c;
    }
}

void TSimStore::ResetPosition()
{
    cwd_ = "/";
    cursor_ = 0;
}

// A relative path starts from the current folder.
std::string TSimStore::Resolve(const std::string& path) const { return Normalize(cwd_, path); }

const std::string* TSimStore::Find(const std::string& absPath) const
{
    auto it = files_.find(absPath);
    return it == files_.end() ? nullptr : &it->second;
}

bool TSimStore::ChangeDir(const std::string& path)
{
    std::string p = Resolve(path);
    // An existing folder becomes current and its cursor is reset.
    if (IsFolder(p)) {
        cwd_ = p;
        cursor_ = 0;
        return true;
    }
    // Inside the PLU folder a numeric name moves the cursor instead, whether or not that file
    // exists: "5" from "/sd0/db0" keeps cwd there with cursor 5, so Listing starts at PLU 5.
    if (ParentFolder(p) == kPluFolder) {
        if (auto k = ParseNumber(BaseName(p))) {
            cwd_ = kPluFolder;
            cursor_ = *k;
            return true;
        }
    }
    return false;
}

std::vector<std::string> TSimStore::Entries(const std::string& folder) const
{
    std::vector<std::string> names;
    std::string prefix = folder == "/" ? "/" : folder + "/";
    // The map and set are sorted, so lower_bound(prefix) is the first path under the folder and
    // the loop stops at the first path outside it; a name with no further '/' is a direct child.
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        if (it->first.find('/', prefix.size()) == std::string::npos)
            names.push_back(it->first.substr(prefix.size()));
    for (auto it = folders_.lower_bound(prefix); it != folders_.end() && it->compare(0, prefix.size(), prefix) == 0; ++it)
        if (it->size() > prefix.size() && it->find('/', prefix.size()) == std::string::npos)
            names.push_back(it->substr(prefix.size()));
    std::sort(names.begin(), names.end(), ListingLess);
    return names;
}

std::string TSimStore::Listing() const
{
    std::vector<std::string> names = Entries(cwd_);
    // Numbers sort first, so erasing up to the first name at or above the cursor, or up to the
    // first non-number, drops exactly the numbers below it. Example: files 1 to 10, cursor 5 and
    // page size 3 list "5", "6", "7".
    if (cwd_ == kPluFolder) {
        auto first = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            auto v = ParseNumber(n);
            return !v || *v >= cursor_;
        });
        names.erase(names.begin(), first);
        if (pageSize_ > 0 && names.size() > pageSize_)
            names.resize(pageSize_);
    }
    std::string out;
    std::string prefix = cwd_ == "/" ? "/" : cwd_ + "/";
    for (const auto& n : names) {
        const std::string* f = Find(prefix + n);
        // Each line holds the name, a tab, the file's size in bytes or <DIR>, then CR LF.
        out += n + "\t" + (f ? std::to_string(f->size()) : std::string("<DIR>")) + "\r\n";
    }
    return out;
}

void TSimStore::FillSample(int pluCount)
{
    static const char* const kNames[] = {"Bread", "Milk 1L", "Cheese", "Apples", "Coffee", "Water 0.5L",
                                         "\xd5\xeb\xff\xe1", "\xcc\xeb\xff\xea\xee", "Tea", "Sugar"};
    static const char* const kUnits[] = {"BUC", "KG", "L", "BUC"};
    for (int n = 1; n <= pluCount; ++n) {
        // Prices run from 10 to 2009 cents and are written without trailing zeros: n = 1 gives 47
        // cents, "0.47"; n = 10 gives 380, "3.8"; a whole amount has no point.
        int cents = (n * 37) % 2000 + 10;
        std::string price = std::to_string(cents / 100);
        int frac = cents % 100;
        if (frac != 0) {
            price += "." + std::to_string(frac / 10);
            if (frac % 10)
                price += std::to_string(frac % 10);
        }
        std::string name = std::string(kNames[n % 10]) + " " + std::to_string(n);
        std::string plu = "plu," + std::to_string(n) + "," + name + "\r\n";
        // Every third PLU has an empty barcode.
        plu += "bar," + (n % 3 == 0 ? std::string() : std::to_string(3800000000000LL + n)) + "\r\n";
        plu += "prc," + price + "," + std::to_string(n % 4 + 1) + "," + kUnits[n % 4] + "\r\n";
        plu += "dep," + std::to_string(n % 10 + 1) + "," + std::to_string(n % 30 + 1) + "," +
               (n % 7 == 0 ? "fresh" : "") + "\r\n";
        plu += n % 10 == 0 ? "alte,1,0.1,Eco tax\r\n" : "alte,0,,\r\n";
        plu += n % 5 == 0 ? "flg,20,1,,\r\n" : "flg,00\r\n";
        // Written straight into files_ with no AddFolder; these folders are standard ones that
        // Clear, run by the constructor, creates.
        files_["/sd0/db0/" + std::to_string(n)] = plu;
    }
    files_["/fd0/4/alte/1"] = "alte,1,Eco tax\r\n";
    files_["/fd0/4/alte/2"] = "alte,2,Bottle deposit\r\n";
    files_["/fd0/4/alte/3"] = "alte,3,Tourist tax\r\n";
    files_["/fd0/4/oper/1"] = "oper,1,Manager\r\npass,1111\r\nflg,00000000\r\n";
    files_["/fd0/4/oper/2"] = "oper,2,Front desk\r\npass,2222\r\nflg,0000000A\r\n";
    files_["/fd0/4/oper/3"] = "oper,3,Trainee\r\npass,3333\r\nflg,0000000F\r\n";
    files_["/fd0/1/n_snd/ROWS"] =
        "<ROWS><ROW0>Test Shop</ROW0><ROW1>Main street 1</ROW1><ROW2>Thank you!</ROW2><ROW3></ROW3>"
        "<ROW4></ROW4><ROW5></ROW5><ROW6></ROW6><ROW7></ROW7><ROW8></ROW8><ROW9>Come again</ROW9></ROWS>";
}

bool TSimStore::Load(const std::string& dir, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A missing directory is not an error; the store keeps what it holds.
    if (!fs::exists(dir, ec))
        return true;
    std::map<std::string, std::string> loaded;
    std::vector<std::string> dirs;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Stored as "/" plus the path under dir with '/' separators, the same form the store uses
        // for its own paths.
        std::string rel = "/" + fs::relative(it->path(), dir, ec).generic_string();
        if (it->is_directory(ec)) {
            dirs.push_back(rel);
        } else if (it->is_regular_file(ec)) {
            std::ifstream in(it->path(), std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Reading to the end sets eof as well as fail, so only a failure before the end counts
            // as an error.
            if (!in.good() && !in.eof()) {
                error = "Cannot read " + it->path().string();
                return false;
            }
            loaded[rel] = content;
        }
    }
    // An error in the walk itself also fails the load, leaving the store unchanged.
    if (ec) {
        error = "Cannot read " + dir + ": " + ec.message();
        return false;
    }
    // Nothing changes unless the whole folder could be read.
    for (const auto& d : dirs)
        AddFolder(d);
    for (auto& [p, c] : loaded) {
        AddFolder(ParentFolder(p));
        files_[p] = std::move(c);
    }
    return true;
}

bool TSimStore::Save(const std::string& dir, std::string& error) const
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& f : folders_) {
        // Folder paths start with '/', which substr(1) strips so the path joins under dir instead
        // of replacing it.
        fs::create_directories(fs::path(dir) / f.substr(1), ec);
        if (ec) {
            error = "Cannot create " + (fs::path(dir) / f.substr(1)).string() + ": " + ec.message();
            return false;
        }
    }
    for (const auto& [p, content] : files_) {
        // Each file is written to a temporary beside it and then renamed over the target, so a
        // failed write leaves the old file whole.
        fs::path target = fs::path(dir) / p.substr(1);
        fs::path tmp = target;
        tmp += ".ecrsim-tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            if (!out.good()) {
                error = "Cannot write " + target.string();
                return false;
            }
        }
        fs::rename(tmp, target, ec);
        if (ec) {
            error = "Cannot write " + target.string() + ": " + ec.message();
            return false;
        }
    }
    // Files the register no longer holds go, but only inside the register's
    // own folders: the state folder's root may hold anything.
    for (const auto& f : folders_) {
        if (f == "/")
            continue;
        fs::path folder = fs::path(dir) / f.substr(1);
        // Only regular files directly in a register folder are removed; subfolders are left, and
        // anything in dir's own root is left too.
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            std::string p = f + "/" + it->path().filename().string();
            if (!files_.count(p))
                fs::remove(it->path(), ec);
        }
    }
    return true;
}

} // namespace ecrsim
