#pragma once
// libxlsxwriter first writes every part of a workbook to a temporary file of
// its own, then zips the parts into the target with minizip. It never checks
// the writes to its temporary files, and a failed zip write comes back only
// as a generic code after a line on stderr naming the file. Under a full
// disk or a file size limit a part is cut short without a word and the cut
// workbook is "written" successfully; no spreadsheet program opens it.
//
// So the library gets memory instead of files: its temporary files are
// streams in memory (always), and while a TXlsxMemoryOutput lives on a
// thread, the zip the library makes on that thread is built in memory too.
// The caller then puts the finished bytes on disk with checked writes and
// learns the system's own reason when that fails. Nothing on the library's
// side can meet a full disk any more.
//
// This works by giving the program its own definitions of the two entry
// points the library calls for files (lxw_tmpfile of libxlsxwriter and
// zipOpen of minizip); the program's definitions take precedence over the
// shared libraries' ones. WorkbookTest checks that they are the ones used.

#include <string>

struct TXlsxCapture;

class TXlsxMemoryOutput {
public:
    TXlsxMemoryOutput();
    ~TXlsxMemoryOutput();
    TXlsxMemoryOutput(const TXlsxMemoryOutput&) = delete;
    TXlsxMemoryOutput& operator=(const TXlsxMemoryOutput&) = delete;

    // The zip the library wrote on this thread since construction.
    const std::string& Bytes() const;
    // False when the library wrote no zip through us.
    bool Used() const;
    // An error number when memory for a temporary part or the zip ran out
    // (ENOMEM), else 0. The library cannot be trusted to notice.
    int Error() const;

private:
    TXlsxCapture* capture_;
    TXlsxCapture* previous_; // an output this one is nested in
};
