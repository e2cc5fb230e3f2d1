#pragma once
// The one way the program replaces a file on disk, so that a full disk, a
// quota or a file size limit in the middle of a save never costs the user
// the file they had.
//
// The new content goes to a temporary file in the target's folder (same
// disk, so the final step is a rename, not a copy). Every write, the sync
// and the close are checked; only when all of them succeeded does the
// temporary file replace the target. On any failure the target stays
// exactly as it was, the temporary file is removed, and the first error
// number is kept for the message (the system's text, "File too large",
// "No space left on device").
//
//   TSafeSave save(TSaveAccess::OwnerOnly);
//   if (!save.Begin(path) || !save.Write(text) || !save.Commit())
//       tell(save.ErrorText());
//
// A writer that can only write to a file by name (a library, another
// program) writes to TempPath() and reports its own failure with Fail().

#include <string>
#include <string_view>

// Who may read the saved file.
enum class TSaveAccess {
    // A new file gets rw-r--r--; a replaced one keeps the mode the user gave
    // the old file.
    Shared,
    // rw------- whether the file is new or replaced: the file holds secrets
    // (cashiers' passwords). The temporary file is private from its first
    // byte, so the secret is never readable by others, not even while the
    // save runs.
    OwnerOnly,
};

class TSafeSave {
public:
    explicit TSafeSave(TSaveAccess access = TSaveAccess::Shared) : access_(access) {}
    // A save neither committed nor abandoned is abandoned: the temporary
    // file goes, the target stays.
    ~TSafeSave();
    TSafeSave(const TSafeSave&) = delete;
    TSafeSave& operator=(const TSafeSave&) = delete;

    // Creates the temporary file beside path. When path is a symbolic link,
    // the file it points to is the one replaced and the link stays. A path
    // that is neither a file nor a folder (a terminal, a pipe, /dev/null) is
    // opened and written as it is: it has no content to keep. An
    // existing target without write permission (or without any write bit,
    // even for root: the marking is the user's word) is refused with
    // EACCES. False with the error kept when the save cannot start.
    bool Begin(const std::string& path);

    // Appends to the temporary file, whole or not at all as far as the
    // caller can tell. False (and every later call a no-op) once any write
    // has failed.
    bool Write(std::string_view bytes);

    // Records that a writer of TempPath() failed with this error number; the
    // first error is the one kept. 0 counts as EIO: a failure with no number.
    void Fail(int error);

    // Syncs, sets the mode, closes and renames over the target. False with
    // the error kept, the temporary file removed and the target as it was,
    // when any step of the save failed.
    bool Commit();

    // Removes the temporary file; the target stays as it was.
    void Abandon();

    bool Ok() const { return error_ == 0; }
    bool Active() const { return fd_ >= 0; }
    // The temporary file; empty before Begin, after Commit or Abandon, and
    // for a device or pipe.
    const std::string& TempPath() const { return temp_; }
    // The file that will be replaced (a link's target).
    const std::string& Target() const { return target_; }
    // The first failure's error number, 0 while there is none.
    int Error() const { return error_; }
    // The system's text for Error(), e.g. "File too large".
    std::string ErrorText() const;

private:
    bool BeginDirect();
    void Discard();

    TSaveAccess access_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
    bool keepMode_ = false;
    bool direct_ = false; // writing straight to a device or pipe
    unsigned oldMode_ = 0;
};

// The whole content through a TSafeSave in one call. On failure returns
// false with the system's text in error.
bool SaveFileContent(const std::string& path, std::string_view content, std::string& error,
                     TSaveAccess access = TSaveAccess::Shared);

// True for the error numbers that mean "not allowed" (EACCES, EPERM)
// rather than a failure of the disk: messages that name only the file for
// a refusal add the system's text for everything else.
bool IsPermissionError(int error);
