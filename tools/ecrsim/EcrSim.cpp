/*
 * Implements the simulator facade by passing each public call to one of four parts kept in a
 * private implementation: the file store, the command interpreter built over that store, the fault
 * queue, and the server that runs the line. Most setters and getters take the recursive lock
 * first. It is the same lock the server thread holds while a command runs, so a scripted handler
 * on that thread can call back in without deadlocking. The line calls (Start, Stop, Running,
 * DevicePath, ServeTcp) and WaitForPackets go to the server without it. The destructor stops the
 * server, then removes the links that LinkAs recorded.
 */
#include "EcrSim.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <unistd.h>

namespace ecrsim {

// One lock for every part: the server thread holds it while a command runs,
// and a scripted handler may call back into the facade from there.
struct TEcrSim::TImpl {
    mutable std::recursive_mutex mu;
    TSimStore store;
    // Built from store, so store must be declared above it: members are constructed in declaration
    // order.
    TSimCommands commands{store};
    TSimFaults faults;
    // Holds references to the lock, the interpreter and the fault queue, so all three must be
    // declared, and so constructed, before it.
    TSimServer server{mu, commands, faults};
    std::string error;
    std::vector<std::string> links;
};

TEcrSim::TEcrSim() : impl_(std::make_unique<TImpl>()) {}

TEcrSim::~TEcrSim()
{
    // The server is stopped first; UnlinkAll still asks it for the device path to tell which links
    // are its own.
    Stop();
    UnlinkAll();
}

bool TEcrSim::Start() { return impl_->server.Start(impl_->error); }
void TEcrSim::Stop() { impl_->server.Stop(); }
bool TEcrSim::Running() const { return impl_->server.Running(); }
const std::string& TEcrSim::Error() const { return impl_->error; }
std::string TEcrSim::DevicePath() const { return impl_->server.DevicePath(); }
void TEcrSim::ServeTcp(const std::string& host, uint16_t port) { impl_->server.ServeTcp(host, port); }

bool TEcrSim::LinkAs(const std::string& linkPath)
{
    TImpl& d = *impl_;
    const std::string device = d.server.DevicePath();
    // An empty path means Start has not made the pty yet.
    if (device.empty()) {
        d.error = "The simulator has no device yet";
        return false;
    }
    if (device[0] != '/') {
        d.error = "The simulator serves " + device + ", which is no device to link to";
        return false;
    }
    std::error_code ec;
    std::filesystem::path p(linkPath);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    // Only a link left by an earlier simulator (to a pseudo-terminal) is
    // replaced: a link to a real port, even an unplugged one, is the user's
    // setting.
    auto st = std::filesystem::symlink_status(p, ec);
    // symlink_status does not follow links, so a dangling link also counts as existing here.
    if (std::filesystem::exists(st)) {
        std::string target = std::filesystem::is_symlink(st) ? std::filesystem::read_symlink(p, ec).string() : "";
        // For example, a link to "/dev/pts/3" is stale and gets removed, while a link to a serial
        // device or a plain file is refused, and the message names the link's target.
        bool stale = std::filesystem::is_symlink(st) && target.rfind("/dev/pts/", 0) == 0;
        if (!stale) {
            d.error = linkPath + " already exists" + (target.empty() ? "" : " and points to " + target)
                      + "; remove it or choose another name";
            return false;
        }
        std::filesystem::remove(p, ec);
    }
    // Any failure is reported with the system's reason from errno.
    if (::symlink(device.c_str(), linkPath.c_str()) != 0) {
        d.error = "Cannot create the link " + linkPath + ": " + std::strerror(errno);
        return false;
    }
    // Recorded so that UnlinkAll and the destructor can remove it later.
    d.links.push_back(linkPath);
    return true;
}

void TEcrSim::UnlinkAll()
{
    const std::string device = impl_->server.DevicePath();
    for (const auto& l : impl_->links) {
        // Only our own link: another simulator may have taken the name since.
        char target[256];
        // readlink does not add a terminator, so the string is built from the returned length n; a
        // target of 255 bytes or more is cut off and will not match.
        ssize_t n = ::readlink(l.c_str(), target, sizeof target - 1);
        // If the name now points to another device, the link is left where it is.
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == device)
            ::unlink(l.c_str());
    }
    // The list is emptied even when some links were left in place, so a second call does nothing.
    impl_->links.clear();
}

// Each use declares a guard named lock that holds the recursive lock until the end of the
// enclosing scope.
#define LOCKED std::lock_guard lock(impl_->mu)

void TEcrSim::SetUnlockAnswer(const std::string& answer) { LOCKED; impl_->server.SetUnlockAnswer(answer); }
// Negative values are clamped, so -5 becomes 0, which means no pacing.
void TEcrSim::SetBaudRate(int baud) { LOCKED; impl_->server.SetBaudRate(std::max(baud, 0)); }
void TEcrSim::SetPacing(TPacing pacing) { LOCKED; impl_->server.SetPacing(pacing); }
// A negative delay is clamped to 0 as well.
void TEcrSim::SetCommandDelay(int ms) { LOCKED; impl_->server.SetCommandDelay(std::max(ms, 0)); }
void TEcrSim::SetReplyChunk(size_t bytes) { LOCKED; impl_->commands.SetReplyChunk(bytes); }
void TEcrSim::SetPageSize(size_t entries) { LOCKED; impl_->store.SetPageSize(entries); }
void TEcrSim::SetPingReply(const std::string& data) { LOCKED; impl_->commands.SetPingReply(data); }
void TEcrSim::SetLogging(bool on) { LOCKED; impl_->server.Logs().On = on; }

void TEcrSim::SetInfo(const std::string& key, std::optional<std::string> value)
{
    LOCKED;
    impl_->commands.SetInfo(key, std::move(value));
}

void TEcrSim::ClearInfo() { LOCKED; impl_->commands.ClearInfo(); }

void TEcrSim::SetZregs(std::optional<std::string> status, std::optional<std::string> tin, std::optional<std::string> name)
{
    LOCKED;
    impl_->commands.SetZregs(std::move(status), std::move(tin), std::move(name));
}

void TEcrSim::SetZregsXml(std::optional<std::string> xml) { LOCKED; impl_->commands.SetZregsXml(std::move(xml)); }

void TEcrSim::SetRefusal(const std::string& commandLine, std::optional<TRefusal> refusal)
{
    LOCKED;
    impl_->commands.SetRefusal(commandLine, refusal);
}

void TEcrSim::SetCommandHandler(TCommandHandler handler) { LOCKED; impl_->commands.SetHandler(std::move(handler)); }

void TEcrSim::SetCommandReply(const std::string& commandWord, std::optional<TCommandReply> reply)
{
    LOCKED;
    impl_->commands.SetFixedReply(commandWord, std::move(reply));
}

void TEcrSim::QueueFault(const TFault& fault) { LOCKED; impl_->faults.Queue(fault); }
void TEcrSim::ClearFaults() { LOCKED; impl_->faults.Clear(); }
size_t TEcrSim::PendingFaults() const { LOCKED; return impl_->faults.Pending(); }

void TEcrSim::SetRandomFaults(double rate, uint32_t seed, std::vector<TFaultKind> kinds)
{
    LOCKED;
    impl_->faults.SetRandom(rate, seed, std::move(kinds));
}

void TEcrSim::GoSilent(int afterPackets, int afterMs) { LOCKED; impl_->faults.GoSilent(afterPackets, afterMs); }

void TEcrSim::PutFile(const std::string& path, const std::string& content) { LOCKED; impl_->store.Put(path, content); }
std::optional<std::string> TEcrSim::GetFile(const std::string& path) const { LOCKED; return impl_->store.Get(path); }
bool TEcrSim::DeleteFile(const std::string& path) { LOCKED; return impl_->store.Delete(path); }
void TEcrSim::MakeFolder(const std::string& path) { LOCKED; impl_->store.MakeFolder(path); }

std::vector<std::string> TEcrSim::ListFiles(const std::string& folder) const
{
    LOCKED;
    return impl_->store.ListFiles(folder);
}

std::map<std::string, std::string> TEcrSim::AllFiles() const { LOCKED; return impl_->store.AllFiles(); }
void TEcrSim::ClearFiles() { LOCKED; impl_->store.Clear(); }
std::string TEcrSim::CurrentDir() const { LOCKED; return impl_->store.CurrentDir(); }
void TEcrSim::FillSample(int pluCount) { LOCKED; impl_->store.FillSample(pluCount); }

bool TEcrSim::LoadState(const std::string& dir, std::string& error)
{
    // Read without the lock: the server keeps answering meanwhile.
    TSimStore loaded;
    // The folder is read into a separate store, so disk reads never hold up commands; on failure
    // the live store is left untouched.
    if (!loaded.Load(dir, error))
        return false;
    LOCKED;
    // Only the merge itself runs under the lock.
    impl_->store.Merge(loaded);
    return true;
}

bool TEcrSim::SaveState(const std::string& dir, std::string& error) const
{
    TSimStore copy;
    {
        LOCKED;
        // The store is copied under the lock and written to disk after the lock is released, so
        // the server keeps answering during the save.
        copy = impl_->store;
    }
    return copy.Save(dir, error);
}

std::vector<TPacketLog> TEcrSim::ReceivedPackets() const { LOCKED; return impl_->server.Logs().Received; }
std::vector<TSentLog> TEcrSim::SentPackets() const { LOCKED; return impl_->server.Logs().Sent; }
std::string TEcrSim::RawReceived() const { LOCKED; return impl_->server.Logs().RawIn; }
std::string TEcrSim::RawSent() const { LOCKED; return impl_->server.Logs().RawOut; }
std::vector<std::string> TEcrSim::SequenceProblems() const { LOCKED; return impl_->server.Logs().SequenceProblems; }
int TEcrSim::UnlockCount() const { LOCKED; return impl_->server.Logs().Unlocks; }
int TEcrSim::ConnectionCount() const { LOCKED; return impl_->server.Logs().Connections; }
void TEcrSim::ClearLogs() { LOCKED; impl_->server.Logs().Clear(); }

bool TEcrSim::WaitForPackets(size_t n, int timeoutMs) const { return impl_->server.WaitForPackets(n, timeoutMs); }

#undef LOCKED

} // namespace ecrsim
