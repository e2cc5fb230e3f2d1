/*
 * Replaces libxlsxwriter's temporary files and minizip's zip output with growable files in memory.
 * lxw_tmpfile hands out a stdio stream over a TMemoryFile, which the stream deletes on close.
 * While a TXlsxMemoryOutput on this thread has set tCapture, zipOpen routes minizip's file
 * functions to that capture's TMemoryFile. Running out of memory during either kind of write is
 * recorded as ENOMEM in the current capture, which the owner reads through Error().
 */
#include "core/workbook/XlsxMemoryOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <minizip/zip.h>

namespace {

// A file in memory: bytes and a position, writes past the end extend it.
struct TMemoryFile {
    std::string data;
    size_t pos = 0;

    size_t Read(char* buf, size_t size)
    {
        // Reading at or past the end returns 0 bytes, which both stdio and minizip take as end of
        // file.
        const size_t n = pos < data.size() ? std::min(size, data.size() - pos) : 0;
        std::memcpy(buf, data.data() + pos, n);
        pos += n;
        return n;
    }
    void Write(const char* buf, size_t size)
    {
        // A write after a seek past the end zero-fills the gap. resize may throw bad_alloc, which
        // the callers catch.
        if (data.size() < pos + size)
            data.resize(pos + size);
        std::memcpy(data.data() + pos, buf, size);
        pos += size;
    }
    bool Seek(long long offset, int whence)
    {
        // Positions past the end are allowed; only a negative result is refused, such as SEEK_CUR
        // -10 from position 4.
        const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(pos)
                                                                            : static_cast<long long>(data.size());
        if (base + offset < 0)
            return false;
        pos = static_cast<size_t>(base + offset);
        return true;
    }
};

} // namespace

struct TXlsxCapture {
    TMemoryFile zip;
    bool used = false;
    int error = 0;
};

namespace {

using TCapture = TXlsxCapture;

// The capture of the innermost live TXlsxMemoryOutput on this thread, or null. Its constructor
// sets it and its destructor restores it.
thread_local TCapture* tCapture = nullptr;

void NoteOutOfMemory()
{
    // Only the first error is kept.
    if (tCapture && tCapture->error == 0)
        tCapture->error = ENOMEM;
}

// --- the library's temporary files, as stdio streams over memory ----------

ssize_t StreamRead(void* cookie, char* buf, size_t size)
{
    return static_cast<ssize_t>(static_cast<TMemoryFile*>(cookie)->Read(buf, size));
}

ssize_t StreamWrite(void* cookie, const char* buf, size_t size)
{
    try {
        static_cast<TMemoryFile*>(cookie)->Write(buf, size);
        return static_cast<ssize_t>(size);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
        errno = ENOMEM;
        return 0; // stdio's word for a failed write
    }
}

int StreamSeek(void* cookie, off64_t* offset, int whence)
{
    auto* file = static_cast<TMemoryFile*>(cookie);
    if (!file->Seek(*offset, whence)) {
        errno = EINVAL;
        return -1;
    }
    *offset = static_cast<off64_t>(file->pos);
    return 0;
}

int StreamClose(void* cookie)
{
    delete static_cast<TMemoryFile*>(cookie);
    return 0;
}

// --- the zip, as minizip's file functions over the capture ---------------

voidpf ZipOpen(voidpf opaque, const char*, int) { return opaque; }

uLong ZipRead(voidpf, voidpf stream, void* buf, uLong size)
{
    return static_cast<uLong>(static_cast<TCapture*>(stream)->zip.Read(static_cast<char*>(buf), size));
}

uLong ZipWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    auto* capture = static_cast<TCapture*>(stream);
    try {
        capture->zip.Write(static_cast<const char*>(buf), size);
        return size;
    } catch (const std::bad_alloc&) {
        if (capture->error == 0)
            capture->error = ENOMEM;
        return 0;
    }
}

long ZipTell(voidpf, voidpf stream) { return static_cast<long>(static_cast<TCapture*>(stream)->zip.pos); }

long ZipSeek(voidpf, voidpf stream, uLong offset, int origin)
{
    const int whence = origin == ZLIB_FILEFUNC_SEEK_SET ? SEEK_SET : origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return static_cast<TCapture*>(stream)->zip.Seek(static_cast<long long>(offset), whence) ? 0 : -1;
}

// Closing discards nothing: the bytes stay in the capture until the TXlsxMemoryOutput is
// destroyed.
int ZipClose(voidpf, voidpf) { return 0; }

// minizip asks this for the stream's error, which is the capture's ENOMEM or 0.
int ZipError(voidpf, voidpf stream) { return static_cast<TCapture*>(stream)->error; }

} // namespace

// The library's own definitions stand aside for these (see the header).
extern "C" {

__attribute__((visibility("default"))) FILE* lxw_tmpfile(char*)
{
    // The directory argument is ignored, so the file system is never touched. The mode is "w+"
    // because the library writes each part and later reads it back to zip it.
    static const cookie_io_functions_t kFunctions = {StreamRead, StreamWrite, StreamSeek, StreamClose};
    TMemoryFile* file = new (std::nothrow) TMemoryFile;
    if (!file) {
        NoteOutOfMemory();
        return nullptr;
    }
    FILE* stream = ::fopencookie(file, "w+", kFunctions);
    if (!stream)
        delete file;
    return stream;
}

__attribute__((visibility("default"))) zipFile zipOpen(const char* pathname, int append)
{
    // Without a capture, or when appending to an existing zip, the default file functions
    // (nullptr) write to the real path.
    if (!tCapture || append != APPEND_STATUS_CREATE)
        return zipOpen2(pathname, append, nullptr, nullptr);
    tCapture->used = true;
    // The capture is the opaque value, and through ZipOpen it also becomes the stream that every
    // other function receives.
    zlib_filefunc_def functions {ZipOpen, ZipRead, ZipWrite, ZipTell, ZipSeek, ZipClose, ZipError, tCapture};
    return zipOpen2(pathname, append, nullptr, &functions);
}

} // extern "C"

// The previous capture is remembered so that nested outputs on one thread restore it in turn.
TXlsxMemoryOutput::TXlsxMemoryOutput() : capture_(new TXlsxCapture), previous_(tCapture) { tCapture = capture_; }

TXlsxMemoryOutput::~TXlsxMemoryOutput()
{
    tCapture = previous_;
    // References returned by Bytes() die with the capture here.
    delete capture_;
}

const std::string& TXlsxMemoryOutput::Bytes() const { return capture_->zip.data; }
bool TXlsxMemoryOutput::Used() const { return capture_->used; }
int TXlsxMemoryOutput::Error() const { return capture_->error; }
