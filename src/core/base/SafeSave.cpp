#include "core/base/SafeSave.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kSharedMode = 0644;
constexpr mode_t kOwnerOnlyMode = 0600;

} // namespace

TSafeSave::~TSafeSave() { Discard(); }

bool TSafeSave::Begin(const std::string& linkOrPath)
{
    Discard();
    error_ = 0;
    keepMode_ = false;
    direct_ = false;
    // A settings or language file may be a link the user made; the new
    // content belongs in the file it points to, and the link stays.
    target_ = linkOrPath;
    struct stat lst {};
    if (::lstat(linkOrPath.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = ::realpath(linkOrPath.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return BeginDirect();
    if (exists) {
        // A file marked read-only is refused even where the system would let
        // us through (root), and although a rename would replace it anyway.
        if (::access(target_.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
            error_ = EACCES;
            return false;
        }
        keepMode_ = true;
        oldMode_ = st.st_mode & 07777;
    }
    // mkostemp makes the file rw------- from the start: what is being
    // written is nobody else's business until it is the file.
    std::string temp = target_ + ".XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    temp_ = std::move(temp);
    return true;
}

bool TSafeSave::BeginDirect()
{
    // A terminal, a pipe or /dev/null has no content to keep, and replacing
    // the device node by a file (which root could do) would be a disaster.
    // Without a reader a pipe would block the open: that is a failure too.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error_ = errno;
        Discard();
        return false;
    }
    direct_ = true;
    return true;
}

bool TSafeSave::Write(std::string_view bytes)
{
    if (fd_ < 0 && error_ == 0)
        error_ = EBADF;
    if (error_ != 0)
        return false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A file size limit lets the first write through in part and fails
        // the next one; a write of nothing is a failure without a number.
        if (n <= 0) {
            Fail(n < 0 ? errno : EIO);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void TSafeSave::Fail(int error)
{
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

bool TSafeSave::Commit()
{
    if (fd_ < 0) {
        Fail(EBADF);
        return false;
    }
    if (direct_) {
        if (::close(fd_) != 0)
            Fail(errno);
        fd_ = -1;
        return error_ == 0;
    }
    // Data a full disk refused can surface only at the sync (delayed
    // allocation, network file systems) or even at the close.
    if (error_ == 0 && ::fsync(fd_) != 0)
        Fail(errno);
    const mode_t mode = access_ == TSaveAccess::OwnerOnly ? kOwnerOnlyMode : keepMode_ ? oldMode_ : kSharedMode;
    if (error_ == 0 && ::fchmod(fd_, mode) != 0)
        Fail(errno);
    if (::close(fd_) != 0)
        Fail(errno);
    fd_ = -1;
    if (error_ == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    if (error_ != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void TSafeSave::Abandon() { Discard(); }

void TSafeSave::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    direct_ = false;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

std::string TSafeSave::ErrorText() const { return error_ == 0 ? std::string() : std::strerror(error_); }

bool SaveFileContent(const std::string& path, std::string_view content, std::string& error, TSaveAccess access)
{
    TSafeSave save(access);
    if (save.Begin(path) && save.Write(content) && save.Commit()) {
        error.clear();
        return true;
    }
    error = save.ErrorText();
    return false;
}

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }
