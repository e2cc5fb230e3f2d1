#pragma once
// The register's files: a tree of folders and files kept as bytes, listed in
// the register's order, with the one current folder and the PLU cursor that
// the commands move, sample data in the register's own line formats, and a
// folder on disk that mirrors the tree.
//
// The store always has the folders "/sd0/db0", "/fd0/1/n_snd", "/fd0/4/alte"
// and "/fd0/4/oper" (and their parents); Put creates missing folders.
//
// Not thread-safe: the simulator guards it with its own lock.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ecrsim {

// The folder a path lies in: "/fd0/4" for "/fd0/4/oper", "/" for "/x".
std::string ParentFolder(const std::string& path);

class TSimStore {
public:
    TSimStore();

    // --- By absolute path ("/fd0/4/alte/3"; "." and ".." resolved) ----------
    void Put(const std::string& path, const std::string& content);
    std::optional<std::string> Get(const std::string& path) const;
    bool Delete(const std::string& path);
    void MakeFolder(const std::string& path);
    // Names of the files directly in a folder, in listing order.
    std::vector<std::string> ListFiles(const std::string& folder) const;
    const std::map<std::string, std::string>& AllFiles() const { return files_; }
    // Back to the empty standard folders, the root current.
    void Clear();
    // Takes over every folder and file of another store (files replace
    // files of the same path).
    void Merge(const TSimStore& other);

    // --- As the commands see it: relative to the current folder -------------
    const std::string& CurrentDir() const { return cwd_; }
    // The root current again, the cursor at 0 (a new connection).
    void ResetPosition();
    // A path as the commands give it, made absolute against the current
    // folder, without a trailing '/'.
    std::string Resolve(const std::string& path) const;
    bool IsFolder(const std::string& absPath) const { return folders_.count(absPath) > 0; }
    // A file by its absolute path exactly as stored; null when there is none.
    const std::string* Find(const std::string& absPath) const;
    // Stores or removes a file at exactly this absolute path; the caller has
    // checked that its folder exists.
    void Write(const std::string& absPath, const std::string& content) { files_[absPath] = content; }
    void Erase(const std::string& absPath) { files_.erase(absPath); }

    // A folder becomes current with the cursor at 0; "/sd0/db0/" + k (k
    // decimal, no such folder) makes the PLU folder current with the cursor
    // at k. False, nothing changed, for anything else.
    bool ChangeDir(const std::string& path);

    // The current folder's entries, one a line: name TAB size CR LF for a
    // file, name TAB "<DIR>" CR LF for a folder; numeric names in ascending
    // number order, then the others in byte order. In "/sd0/db0" the listing
    // starts at the first numeric name >= the cursor and holds at most
    // PageSize entries (0 = no limit).
    std::string Listing() const;
    void SetPageSize(size_t entries) { pageSize_ = entries; } // default 50

    // Fills n PLU files (numbers 1..n), three taxes, three cashiers and the
    // advertising lines.
    void FillSample(int pluCount);

    // A folder mirrors the store: DIR/sd0/db0/12 is "/sd0/db0/12". Load adds
    // what the folder holds (a missing folder is not an error); Save writes
    // every file and removes files of the store's tree that are gone. On
    // failure error says what could not be read or written.
    bool Load(const std::string& dir, std::string& error);
    bool Save(const std::string& dir, std::string& error) const;

private:
    void AddFolder(const std::string& path);
    std::vector<std::string> Entries(const std::string& folder) const;

    std::map<std::string, std::string> files_;
    std::set<std::string> folders_;
    std::string cwd_ = "/";
    unsigned long long cursor_ = 0;
    size_t pageSize_ = 50;
};

} // namespace ecrsim
