/*
 * Saves a TSheetData as CSV, .xlsx or .xls through TSafeSave, so the target is replaced only by
 * Commit once every byte exists. CSV text comes from workbook_csv. A workbook is built by
 * libxlsxwriter into memory by way of TXlsxMemoryOutput, with a bold row, a text-formatted column,
 * cached number formats and column widths estimated from the shown text. For .xls, the .xlsx bytes
 * are handed to a headless LibreOffice in a scratch folder under the temp directory, which is
 * polled against a time limit, and the file it produces is read back. Failures surface as
 * EWorkbook naming the user's target.
 */
#include "core/workbook/Workbook.h"

#include "core/base/FileUtil.h"
#include "core/base/SafeSave.h"
#include "core/workbook/Csv.h"
#include "core/workbook/XlsxMemoryOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

// environ is passed to posix_spawn, so LibreOffice inherits this process's environment, including
// the PATH it was found on.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// LibreOffice may need a while on its first start (it builds its profile);
// a conversion that takes longer than this is stuck.
constexpr auto kConvertTimeLimit = std::chrono::seconds(120);

// Only s is lowered before comparing, so suffix must be given in lowercase: "REPORT.XLS" matches
// ".xls", while "a.xlsx" does not, because its last four bytes are "xlsx".
bool EndsWithNoCase(const std::string& s, const std::string& suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

// Characters of a UTF-8 text (continuation bytes do not count).
size_t Utf8Length(const std::string& text)
{
    // Counts every byte except continuation bytes (10xxxxxx), so there is one count per character:
    // "é" is the two bytes C3 A9 and counts 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The workbook as the library makes it, built in memory (XlsxMemoryOutput.h).
// path is the name the library is given; it writes there only should its
// zip ever bypass the capture. Messages name `target`, the file the user
// chose.
std::string XlsxBytes(const std::string& path, const TSheetData& sheet, const std::string& target)
{
    // Must exist before workbook_new_opt so that the zip made by workbook_close on this thread
    // goes to memory, and must outlive workbook_close, because Bytes() is read at the end.
    const TXlsxMemoryOutput output;
    lxw_workbook_options options {};
    // Rows go to the file as they are written: no shared-string table to
    // build, and memory stays flat for any list size.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (!workbook)
        throw EWorkbook("Cannot create \"" + target + "\": " + std::strerror(errno));
    // An empty name passes nullptr and lets the library choose its default sheet name. A name the
    // library rejects yields null, and the workbook is closed before throwing so that it is freed.
    lxw_worksheet* ws = workbook_add_worksheet(workbook, sheet.Name.empty() ? nullptr : sheet.Name.c_str());
    if (!ws) {
        workbook_close(workbook);
        throw EWorkbook("Invalid sheet name \"" + sheet.Name + "\".");
    }

    // Bold serves both as the row format of BoldRow, which covers that row's empty cells, and on
    // each cell of that row, where it wins over the text and number formats.
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    format_set_align(bold, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* textColumn = workbook_add_format(workbook);
    // "@" is the text number format, so entries typed into that column later stay text.
    format_set_num_format(textColumn, "@");
    // Holds one format per distinct format string, created on first use, so repeated number
    // formats share one entry in the workbook.
    std::map<std::string, lxw_format*> numberFormats;

    // The column count covers the widest row and also TextColumn, so a text column with no cells
    // still gets its format in the width loop.
    size_t columns = 0;
    for (const auto& row : sheet.Rows)
        columns = std::max(columns, row.size());
    if (sheet.TextColumn > 0)
        columns = std::max(columns, static_cast<size_t>(sheet.TextColumn));
    std::vector<double> widths(columns, 0);

    lxw_error error = LXW_NO_ERROR;
    // BoldRow and TextColumn are 1-based, and 0 or less means none. The library's rows and columns
    // are 0-based, hence the -1 here and the +1 comparisons below.
    if (sheet.BoldRow > 0)
        error = worksheet_set_row(ws, static_cast<lxw_row_t>(sheet.BoldRow - 1), LXW_DEF_ROW_HEIGHT, bold);
    // Each loop stops at the first library error, which is kept and reported after close.
    for (size_t r = 0; r < sheet.Rows.size() && error == LXW_NO_ERROR; ++r) {
        const bool isBold = static_cast<int>(r) + 1 == sheet.BoldRow;
        for (size_t c = 0; c < sheet.Rows[r].size() && error == LXW_NO_ERROR; ++c) {
            const TSheetCell& cell = sheet.Rows[r][c];
            lxw_format* format = isBold ? bold : static_cast<int>(c) + 1 == sheet.TextColumn ? textColumn : nullptr;
            std::string shown;
            if (cell.Type == TSheetCell::Kind::Text) {
                error = worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                               cell.Text.c_str(), format);
                shown = cell.Text;
            } else if (cell.Type == TSheetCell::Kind::Number) {
                // Cells of the bold row keep plain bold and get no number format.
                if (!cell.Format.empty() && !isBold) {
                    lxw_format*& f = numberFormats[cell.Format];
                    if (!f) {
                        f = workbook_add_format(workbook);
                        format_set_num_format(f, cell.Format.c_str());
                    }
                    format = f;
                }
                error = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), cell.Number,
                                               format);
                // Widths are measured on the number as FormattedNumberText shows it, not on its
                // raw digits.
                shown = workbook_csv::FormattedNumberText(cell.Number, cell.Format);
            }
            // Bold characters are wider; one more for the cell's margins.
            const double width = static_cast<double>(Utf8Length(shown)) * (isBold ? 1.15 : 1.0) + 1.5;
            // For example, a bold "Name" gives 4 × 1.15 + 1.5 = 6.1, and the widest cell of a
            // column wins. Cells of any other kind write nothing but still count as 1.5.
            widths[c] = std::max(widths[c], width);
        }
    }
    for (size_t c = 0; c < columns && error == LXW_NO_ERROR; ++c) {
        // Columns where no cell was seen stay at 0 and get the library's default width. Others are
        // capped at 255, so a 300-character text yields 255.
        const double width = widths[c] > 0 ? std::min(widths[c], 255.0) : LXW_DEF_COL_WIDTH;
        lxw_format* format = static_cast<int>(c) + 1 == sheet.TextColumn ? textColumn : nullptr;
        error = worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, format);
    }
    // Close is always called, even after an error, because it frees the workbook. Its own error
    // counts only if no error came before.
    const lxw_error closeError = workbook_close(workbook);
    if (error == LXW_NO_ERROR)
        error = closeError;
    // A memory shortage in the capture is checked first: the library may report it only as a
    // generic code or not at all, and ENOMEM is the real reason.
    if (output.Error() != 0)
        throw EWorkbook("Cannot write \"" + target + "\": " + std::strerror(output.Error()));
    if (error != LXW_NO_ERROR)
        throw EWorkbook(std::string("Cannot write \"") + target + "\": " + lxw_strerror(error));
    // Returns a copy, because output and the captured bytes it holds are destroyed on return.
    return output.Bytes();
}

std::string FindSoffice()
{
    // Returns the first executable "soffice" in any PATH folder, then tries "libreoffice". Without
    // PATH, /usr/bin and /bin are searched.
    for (const char* name : {"soffice", "libreoffice"}) {
        const char* pathEnv = std::getenv("PATH");
        std::string paths = pathEnv ? pathEnv : "/usr/bin:/bin";
        size_t start = 0;
        // The <= lets the entry after the last colon be tried too. For example, "/a:/b" tries /a,
        // then /b, and stops with start at 6.
        while (start <= paths.size()) {
            size_t end = paths.find(':', start);
            if (end == std::string::npos)
                end = paths.size();
            const std::string candidate = paths.substr(start, end - start) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
    }
    return {};
}

// soffice --convert-to xls in a private profile, so that a LibreOffice the
// user has open is neither used nor disturbed.
std::string ConvertToXls(const std::string& xlsx, const std::string& target)
{
    const std::string soffice = FindSoffice();
    if (soffice.empty())
        throw EWorkbook("Writing the 97/2003 format (.xls) needs LibreOffice, which is not installed. "
                        "The 2007 format (.xlsx) is written without it.");
    std::error_code ec;
    // The folder name joins the process id and a steady-clock reading, so concurrent conversions
    // get differing folders.
    const fs::path work = fs::temp_directory_path(ec) / ("mt-xls-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(work / "out", ec);
    if (ec)
        throw EWorkbook("Cannot create a temporary folder: " + ec.message());
    // Removes the whole scratch folder (profile, intermediate .xlsx and output) on every exit from
    // this function, including each throw. Errors during removal are ignored.
    struct Cleanup {
        fs::path dir;
        ~Cleanup()
        {
            std::error_code e;
            fs::remove_all(dir, e);
        }
    } cleanup {work};

    // The intermediate workbook is no concern of the target's folder.
    const std::string xlsxPath = (work / "export.xlsx").string();
    if (std::string reason; !SaveFileContent(xlsxPath, xlsx, reason))
        throw EWorkbook("Cannot write \"" + target + "\": " + reason);

    // The profile lives inside the scratch folder, so LibreOffice creates it fresh each time, and
    // it is removed with the folder.
    const std::string profile = "-env:UserInstallation=file://" + (work / "profile").string();
    const std::string outDir = (work / "out").string();
    std::vector<std::string> args = {soffice, profile, "--headless", "--norestore", "--convert-to", "xls",
                                     "--outdir", outDir, xlsxPath};
    // argv points into the strings of args, so args must stay alive until posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // LibreOffice's standard streams lead to /dev/null, so its output does not mix with this
    // program's.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, soffice.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0)
        throw EWorkbook("Cannot start LibreOffice (" + soffice + "): " + std::strerror(spawned));

    const auto deadline = std::chrono::steady_clock::now() + kConvertTimeLimit;
    int status = 0;
    // Polls every 50 ms instead of blocking, so the time limit can be enforced. A waitpid
    // interrupted by a signal is simply tried again on the next turn.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw EWorkbook(std::string("LibreOffice could not be waited for: ") + std::strerror(errno));
        // On timeout the process is killed and then reaped, so no zombie is left behind before
        // throwing.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw EWorkbook("LibreOffice did not finish converting to the 97/2003 format within " +
                            std::to_string(kConvertTimeLimit.count()) + " seconds.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const fs::path produced = work / "out" / "export.xls";
    // Success needs a normal exit with status 0 and the output file. LibreOffice names the output
    // after the input, so export.xlsx gives export.xls.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(produced))
        throw EWorkbook("LibreOffice could not convert the workbook to the 97/2003 format.");
    std::string xls;
    // errno is cleared so that a failed read which sets no errno is reported as EIO.
    errno = 0;
    if (!ReadWholeFile(produced.string(), xls))
        throw EWorkbook("Cannot read \"" + produced.string() + "\": " + std::strerror(errno != 0 ? errno : EIO));
    return xls;
}

} // namespace

// True when a LibreOffice executable is on PATH. No conversion is attempted.
bool CanWriteXls() { return !FindSoffice().empty(); }

void WriteWorkbook(const std::string& path, const TSheetData& sheet)
{
    TSafeSave save;
    if (!save.Begin(path))
        throw EWorkbook((FileExists(path) ? "Cannot write \"" : "Cannot create \"") + path + "\": " + save.ErrorText());
    std::string bytes;
    if (workbook_csv::IsCsvPath(path)) {
        bytes = workbook_csv::CsvFileText(sheet);
    } else {
        // The library is given the save's temporary path, so a zip that is ever not captured lands
        // in that file, not on the target.
        bytes = XlsxBytes(save.TempPath(), sheet, path);
        // Reached only for paths that are not CSV. ".xlsx" does not end in ".xls", so such a path
        // keeps the xlsx bytes.
        if (EndsWithNoCase(path, ".xls"))
            bytes = ConvertToXls(bytes, path);
    }
    // The target is replaced only by Commit, after every byte is written. A failed Write skips
    // Commit.
    if (!save.Write(bytes) || !save.Commit())
        throw EWorkbook("Cannot write \"" + path + "\": " + save.ErrorText());
}
