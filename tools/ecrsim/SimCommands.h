#pragma once
// The register's command interpreter: one command line (with the data that
// came with it) in, the reply out, over a file store. Knows nothing of
// packets beyond the reply's parts, nor of the line.
//
// Commands (command word, one blank, arguments separated by blanks):
//  - "ping" [arg]: S, empty data (PingReply). Either "ping 111" or
//    "ping 222" can be refused with SetRefusal.
//  - "info" [KEY ...]: one line KEY "=" value CR LF per requested key, in the
//    order asked, keys compared without regard to case; a key without a
//    configured value is left out. No keys: all configured keys. Data sent
//    with "info" is accepted and ignored.
//  - "set" ...: S, empty.
//  - "cd PATH": absolute or relative to the current folder, "." and ".."
//    honoured, trailing "/" ignored. "/sd0/db0/" + k (k decimal) makes the
//    PLU folder current with the listing cursor at k.
//  - "ls": the store's listing of the current folder (see TSimStore); an
//    empty folder (or a cursor past the last PLU) gives empty data.
//  - "cat FILE": the file's bytes as the reply.
//  - "put FILE": the command's data becomes the file (bytes as they are).
//    Empty data for a file directly under "/fd0/4/oper/" deletes that
//    cashier (no error when it does not exist); elsewhere it stores an empty
//    file. Reply S, empty.
//  - "put n_2snd NAME": stores the data (an XML document, not checked) as
//    "/fd0/1/n_snd/" + NAME. Reply S, empty.
//  - "get zregs": an XML document <zregs> with <status>, <tin>, <name>
//    directly under the root (each can be left out), or ZregsXml verbatim.
//
// Error answers (type L, data as quoted, path = the argument as sent; the
// tool records them as "device cancel" errors and its transaction fails):
//  - cat of a missing file or of a folder:   "File not found: " + path
//  - cd to a missing folder, or to a file that is not of the PLU cursor
//    form:                                   "Directory not found: " + path
//  - put into a missing folder, or a missing file name:
//                                            "Cannot write file: " + path
//  - cat/cd without an argument:             "Missing argument"
//  - an unknown command word:                "Unknown command: " + word
//  - "get" of anything but "zregs":          "Unknown command: get " + arg
//  - a refused command line (SetRefusal with Reject): "Refused"
//  - a scripted handler that throws:         "Script error: " + what()
//
// Replies larger than ReplyChunk (default 512) bytes go as P, P, ..., Q; a
// smaller one as one S part. Scripted replies choose their own part types.
//
// Not thread-safe: the simulator guards it with its own lock.

#include "SimPacket.h"
#include "SimStore.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ecrsim {

// Per-command script: return a reply to take over the command, or nothing to
// let the built-in behaviour answer. commandLine is the packet's text
// unchanged, data the bytes that came with it (empty for S).
using TCommandHandler =
    std::function<std::optional<TCommandReply>(const std::string& commandLine, const std::string& data)>;

enum class TRefusal {
    Silent, // no answer at all
    Reject, // answered L "Refused"
};

class TSimCommands {
public:
    explicit TSimCommands(TSimStore& store);

    void SetReplyChunk(size_t bytes) { replyChunk_ = bytes; }
    void SetPingReply(const std::string& data) { pingReply_ = data; }
    // Defaults: TYPE=1 MOD=SIM-ECR VER=1.00.0 FDIN=SM00001234 FMIN=FM00005678;
    // nothing removes the key.
    void SetInfo(const std::string& key, std::optional<std::string> value);
    void ClearInfo() { info_.clear(); }
    // Defaults: status 1, tin 123456789, name "Test Shop"; nothing leaves the
    // element out. A whole document replaces them.
    void SetZregs(std::optional<std::string> status, std::optional<std::string> tin, std::optional<std::string> name);
    void SetZregsXml(std::optional<std::string> xml) { zregsXml_ = std::move(xml); }
    void SetRefusal(const std::string& commandLine, std::optional<TRefusal> refusal);
    // Consulted first for every command, then a fixed reply for the command
    // word, then the built-in commands.
    void SetHandler(TCommandHandler handler) { handler_ = std::move(handler); }
    void SetFixedReply(const std::string& commandWord, std::optional<TCommandReply> reply);

    // Runs one command; a Silent reply when it goes unanswered.
    TCommandReply Execute(const std::string& line, const std::string& data);
    // A new connection starts in the root folder.
    void NewConnection() { store_.ResetPosition(); }

private:
    TCommandReply Data(const std::string& data) const { return TCommandReply{SplitReply(data, replyChunk_), false}; }
    std::string Info(const std::vector<std::string>& keys) const;
    std::string Zregs() const;
    TCommandReply Put(const std::string& rest, const std::vector<std::string>& args, const std::string& data);

    TSimStore& store_;
    size_t replyChunk_ = 512;
    std::string pingReply_;
    std::vector<std::pair<std::string, std::string>> info_;
    std::optional<std::string> zStatus_ = "1", zTin_ = "123456789", zName_ = "Test Shop";
    std::optional<std::string> zregsXml_;
    std::map<std::string, TRefusal> refusals_;
    TCommandHandler handler_;
    std::map<std::string, TCommandReply> fixedReplies_;
};

} // namespace ecrsim
