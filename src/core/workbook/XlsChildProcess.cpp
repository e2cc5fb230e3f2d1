// FreeXL reads damaged 97/2003 files out of bounds (seen with fuzzed
// files), so the file is read in another process: whatever the file does to
// the reader, this process gets the cells, a refusal, or nothing and then
// refuses the file.
//
// That process is this program started afresh, not a fork of it. The
// program has threads (Qt's in the windows, the simulator's in the tests),
// and a fork of a threaded process may call only async-signal-safe functions
// until it execs or exits. Reading a workbook is far from that: FreeXL
// allocates, reads the file through stdio and converts texts with
// iconv_open/iconv/iconv_close, and our side builds strings and throws
// exceptions. glibc happens to make malloc and stdio usable in such a child
// (it holds their locks across fork and resets them in the child), but not
// iconv: iconv_open and iconv_close take the converter registry's lock,
// which no fork handler resets, so a fork while another thread opened a
// converter (the code page conversion of the core does, on any thread)
// leaves the child waiting for that lock forever, and this process with it
// on the pipe. On glibc 2.36, forks beside a thread that opens converters in
// a loop leave a few children in a thousand stuck in iconv_open.
//
// posix_spawn makes only system calls between its fork and the exec (the
// file actions below and execve: no locks, no allocation), and the image it
// starts has one thread and fresh locks. The image is /proc/self/exe, so
// every program that can ask for a read can also serve one: this unit's
// constructor runs before main and before the program's own static objects
// (only the shared libraries' initializers have run), sees the request in
// the environment, reads the file, writes the records to descriptor 3 and
// leaves with _exit, so nothing of the program itself runs.

#include "core/workbook/SheetReaders.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// "<maxColumns>:<path>", set only in the environment of the reading process.
constexpr const char* kRequestVariable = "ECR_WORKBOOK_XLS_READ";
// Where the reading process writes its records.
constexpr int kRecordFd = 3;

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A record is row, column and length as three 32-bit numbers, then the
// cell's text. Row 0 carries the outcome: column 0 for cells, 1 for a
// refusal whose text follows.
void PutRecord(int fd, int row, int column, const std::string& text)
{
    const std::uint32_t head[3] = {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column),
                                   static_cast<std::uint32_t>(text.size())};
    if (!WriteAll(fd, head, sizeof head) || !WriteAll(fd, text.data(), text.size()))
        ::_exit(3);
}

// The reading process's side. Priority 101 puts it ahead of the program's
// own static initializers; the shared libraries' have run by then.
__attribute__((constructor(101))) void ServeXlsReadRequest()
{
    const char* request = std::getenv(kRequestVariable);
    if (!request)
        return;
    char* rest = nullptr;
    const long maxColumns = std::strtol(request, &rest, 10);
    if (rest == request || *rest != ':')
        ::_exit(2);
    const std::string path(rest + 1);
    const int columns = static_cast<int>(maxColumns);
    try {
        const TWorkbookSheet sheet = workbook_read::ReadXlsSheet(path, columns);
        for (int r = 1; r <= sheet.LastRow(); ++r)
            for (int c = 1; c <= columns; ++c)
                if (const std::string& t = sheet.CellText(r, c); !t.empty())
                    PutRecord(kRecordFd, r, c, t);
        PutRecord(kRecordFd, 0, 0, {});
    } catch (const std::exception& e) {
        PutRecord(kRecordFd, 0, 1, e.what());
    }
    ::_exit(0);
}

[[noreturn]] void ThrowCannotRead(int error)
{
    throw EWorkbook(std::string("Cannot read the workbook: ") + std::strerror(error));
}

// Starts the reading process with its records on the write end of a pipe;
// its standard input and output lead nowhere, its standard error is ours,
// and no other descriptor of this process reaches it.
pid_t StartReader(const std::string& path, int maxColumns, int recordsFd)
{
    const std::string request = std::string(kRequestVariable) + "=" + std::to_string(maxColumns) + ":" + path;
    std::vector<char*> env;
    const size_t nameLength = std::strlen(kRequestVariable);
    for (char** e = environ; e && *e; ++e)
        if (!(std::strncmp(*e, kRequestVariable, nameLength) == 0 && (*e)[nameLength] == '='))
            env.push_back(*e);
    env.push_back(const_cast<char*>(request.c_str()));
    env.push_back(nullptr);
    char name[] = "ecr-xls-reader";
    char* argv[] = {name, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, recordsFd, kRecordFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kRecordFd + 1);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        ThrowCannotRead(error);
    return pid;
}

} // namespace

namespace workbook_read {

TWorkbookSheet ReadXlsInChildProcess(const std::string& path, int maxColumns)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        ThrowCannotRead(errno);
    pid_t pid = -1;
    try {
        pid = StartReader(path, maxColumns, fds[1]);
    } catch (const EWorkbook&) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    TWorkbookSheet sheet;
    size_t at = 0;
    while (at + 12 <= bytes.size()) {
        std::uint32_t head[3];
        std::memcpy(head, bytes.data() + at, sizeof head);
        at += sizeof head;
        if (head[2] > bytes.size() - at)
            break;
        std::string text = bytes.substr(at, head[2]);
        at += head[2];
        if (head[0] == 0) {
            if (head[1] == 1)
                throw EWorkbook(text);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return sheet;
            break;
        }
        sheet.SetCell(static_cast<int>(head[0]), static_cast<int>(head[1]), std::move(text));
    }
    throw EWorkbook(kWorkbookNotFound);
}

} // namespace workbook_read
