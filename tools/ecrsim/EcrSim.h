#pragma once
// A cash register on the far side of a pseudo-terminal, for tests and for
// trying the program without hardware.
//
// TEcrSim owns the line (the master side of a pty, see SimPty.h) and serves
// it on a background thread. The tool opens the slave (DevicePath(), or a
// symbolic link made with LinkAs) exactly as it opens a serial port, and may
// close and reopen it any number of times.
//
// It is a facade over parts that each do one job, whose headers hold their
// contracts byte for byte:
//  - SimServer.h: the line's protocol (unlock, packets, replies, repeats,
//    connections) and pacing;
//  - SimCommands.h: the command interpreter and its error answers;
//  - SimStore.h: the file store, its listing order and the PLU cursor;
//  - SimFaults.h: fault injection by script or at a seeded random rate.
//
// Thread safety: every public member may be called from any thread while the
// server runs. Scripted handlers run on the server thread with the
// simulator's (recursive) lock held; they may call the public members.

#include "SimServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ecrsim {

class TEcrSim {
public:
    TEcrSim();
    ~TEcrSim(); // Stop()s and closes the pty; removes the link made by LinkAs
    TEcrSim(const TEcrSim&) = delete;
    TEcrSim& operator=(const TEcrSim&) = delete;

    // --- The line --------------------------------------------------------
    // Creates the pty if not yet done and starts serving; false with Error()
    // when the pty cannot be made. Start after Stop serves the same pty.
    bool Start();
    void Stop();
    bool Running() const;
    const std::string& Error() const;
    // Slave path such as "/dev/pts/7"; empty before Start.
    std::string DevicePath() const;
    // Serves raw TCP on host and port (0: a free one) instead of a pty, one
    // client at a time (SimTcp.h). Only before the first Start; DevicePath()
    // then is the address the tool connects to, "tcp://127.0.0.1:40123".
    void ServeTcp(const std::string& host, uint16_t port);
    // Symbolic link to the slave, creating parent folders; removed again by
    // the destructor or UnlinkAll. A stale link (one to a pseudo-terminal) is
    // replaced; anything else at the path (a link to a real port,
    // a file) is left alone and refused. False with Error() on failure. Call
    // after Start.
    bool LinkAs(const std::string& linkPath);
    void UnlinkAll();

    // --- Behaviour ---------------------------------------------------------
    void SetUnlockAnswer(const std::string& answer); // "" = no answer
    void SetBaudRate(int baud);                      // 0 (default) = no pacing
    void SetPacing(TPacing pacing);                  // default Slices
    void SetCommandDelay(int ms);                    // default 0
    void SetReplyChunk(size_t bytes);                // default 512
    void SetPageSize(size_t entries);                // default 50, 0 = no limit
    void SetPingReply(const std::string& data);      // default ""
    // Off: the logs below stay empty (for a long-running simulator).
    void SetLogging(bool on);                        // default on

    // info values; a key set to nothing is left out of the reply.
    // Defaults: TYPE=1 MOD=SIM-ECR VER=1.00.0 FDIN=SM00001234 FMIN=FM00005678
    void SetInfo(const std::string& key, std::optional<std::string> value);
    void ClearInfo();

    // get zregs; defaults: status 1, tin 123456789, name "Test Shop"; nothing
    // leaves the element out. SetZregsXml replaces the whole reply.
    void SetZregs(std::optional<std::string> status, std::optional<std::string> tin,
                  std::optional<std::string> name);
    void SetZregsXml(std::optional<std::string> xml);

    // Refuse one exact command line (for example "ping 111").
    void SetRefusal(const std::string& commandLine, std::optional<TRefusal> refusal);

    // Scripting: a handler consulted for every command first; a fixed reply
    // for a command word (consulted after the handler).
    void SetCommandHandler(TCommandHandler handler);
    void SetCommandReply(const std::string& commandWord, std::optional<TCommandReply> reply);

    // --- Faults ------------------------------------------------------------
    void QueueFault(const TFault& fault);
    void ClearFaults();
    size_t PendingFaults() const;
    // rate 0..1 per reply; kinds empty = Retry, Busy, WrongFrame, BadChecksum,
    // LowerCaseChecksum, Garbage, ExtraEsc, ControlBytes, Truncate, Cut (every
    // fault the tool recovers from within its default limits).
    void SetRandomFaults(double rate, uint32_t seed, std::vector<TFaultKind> kinds = {});
    // The register stops answering anything, the unlock included, once
    // afterPackets more packets have been answered or afterMs have passed
    // (negative: no such limit); ClearFaults brings it back (SimFaults.h).
    void GoSilent(int afterPackets, int afterMs = -1);

    // --- File store (paths are absolute, "/fd0/4/alte/3") -------------------
    void PutFile(const std::string& path, const std::string& content);
    std::optional<std::string> GetFile(const std::string& path) const;
    bool DeleteFile(const std::string& path);
    void MakeFolder(const std::string& path);
    // Names of the files directly in a folder, in listing order.
    std::vector<std::string> ListFiles(const std::string& folder) const;
    std::map<std::string, std::string> AllFiles() const;
    void ClearFiles(); // back to the empty standard folders
    std::string CurrentDir() const;

    // Fills n PLU files (numbers 1..n), three taxes, three cashiers and the
    // advertising lines, in the register's own line formats.
    void FillSample(int pluCount);

    // A folder mirrors the store: DIR/sd0/db0/12 is "/sd0/db0/12". Load adds
    // what the folder holds (a missing folder is not an error); Save writes
    // every file and removes files of the store's tree that are gone.
    bool LoadState(const std::string& dir, std::string& error);
    bool SaveState(const std::string& dir, std::string& error) const;

    // --- Logs for tests ------------------------------------------------------
    std::vector<TPacketLog> ReceivedPackets() const;
    std::vector<TSentLog> SentPackets() const;
    std::string RawReceived() const;
    std::string RawSent() const;
    // Texts such as "expected 3, got 5" when a new packet's FRAME does not
    // follow the one before (1 after a fresh connection, 15 -> 1).
    std::vector<std::string> SequenceProblems() const;
    int UnlockCount() const;
    int ConnectionCount() const; // closes of the slave seen so far
    void ClearLogs();
    // Waits until at least n packets have been received; false on time-out.
    bool WaitForPackets(size_t n, int timeoutMs) const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

} // namespace ecrsim
