/*
 * Runs one register command against the shared TSimStore and builds the reply. Execute tries the
 * scripted handler first, then refusals keyed by the whole line, then fixed replies keyed by the
 * command word, and only then the built-in commands. The store's current folder carries over from
 * one call to the next, so "cd" affects later "ls", "cat" and "put". Data replies pass through
 * Data, which cuts them into parts of replyChunk_ bytes. The info pairs and zregs fields are only
 * read when "info" or "get zregs" asks for them.
 */
#include "SimCommands.h"

#include <algorithm>
#include <exception>

namespace ecrsim {

namespace {

const char kCashierFolder[] = "/fd0/4/oper";
const char kAdvertisingFolder[] = "/fd0/1/n_snd/";

// Folds ASCII letters only, so that info keys compare without regard to case.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Only &, < and > are escaped, since the values only ever go into element text and never into
// attributes.
std::string XmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// A single L part carrying the text, and not Silent, so the error is sent as a reply.
TCommandReply Reject(const std::string& text) { return TCommandReply{{TReplyPart{'L', text}}, false}; }

// Arguments as the register splits them: runs of blanks separate, none is empty.
std::vector<std::string> Arguments(const std::string& rest)
{
    std::vector<std::string> args;
    // Example "a  b": "a" is taken at 0..1, the empty run at 2 is skipped, and "b" is taken at
    // 3..4, where npos became the size. Leading blanks are skipped the same way.
    for (size_t i = 0; i < rest.size();) {
        size_t j = rest.find(' ', i);
        if (j == std::string::npos)
            j = rest.size();
        if (j > i)
            args.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    return args;
}

} // namespace

// A vector rather than a map keeps insertion order, which "info" without keys lists in.
TSimCommands::TSimCommands(TSimStore& store)
    : store_(store),
      info_{{"TYPE", "1"}, {"MOD", "SIM-ECR"}, {"VER", "1.00.0"}, {"FDIN", "SM00001234"}, {"FMIN", "FM00005678"}}
{
}

void TSimCommands::SetInfo(const std::string& key, std::optional<std::string> value)
{
    // An existing key keeps its stored spelling and only the value changes; a new key goes at the
    // end.
    auto it = std::find_if(info_.begin(), info_.end(), [&](const auto& kv) { return Upper(kv.first) == Upper(key); });
    if (!value) {
        if (it != info_.end())
            info_.erase(it);
    } else if (it != info_.end()) {
        it->second = *value;
    } else {
        info_.emplace_back(key, *value);
    }
}

void TSimCommands::SetZregs(std::optional<std::string> status, std::optional<std::string> tin,
                            std::optional<std::string> name)
{
    // A nullopt drops that element from the generated document.
    zStatus_ = std::move(status);
    zTin_ = std::move(tin);
    zName_ = std::move(name);
}

void TSimCommands::SetRefusal(const std::string& commandLine, std::optional<TRefusal> refusal)
{
    // Keyed by the exact line, so "ping 111" and "ping  111" are different entries.
    if (refusal)
        refusals_[commandLine] = *refusal;
    else
        refusals_.erase(commandLine);
}

void TSimCommands::SetFixedReply(const std::string& commandWord, std::optional<TCommandReply> reply)
{
    if (reply)
        fixedReplies_[commandWord] = *reply;
    else
        fixedReplies_.erase(commandWord);
}

// Each requested key yields the first configured match, in the stored spelling. A key asked twice
// is listed twice. Example {"mod"} gives "MOD=SIM-ECR\r\n".
std::string TSimCommands::Info(const std::vector<std::string>& keys) const
{
    std::string out;
    if (keys.empty()) {
        for (const auto& [k, v] : info_)
            out += k + "=" + v + "\r\n";
    }
    for (const auto& a : keys)
        for (const auto& [k, v] : info_)
            if (Upper(k) == Upper(a)) {
                out += k + "=" + v + "\r\n";
                break;
            }
    return out;
}

std::string TSimCommands::Zregs() const
{
    // A whole document set with SetZregsXml wins over the separate elements.
    if (zregsXml_)
        return *zregsXml_;
    std::string x = "<?xml version=\"1.0\"?>\r\n<zregs>\r\n";
    if (zStatus_)
        x += "<status>" + XmlEscape(*zStatus_) + "</status>\r\n";
    if (zTin_)
        x += "<tin>" + XmlEscape(*zTin_) + "</tin>\r\n";
    if (zName_)
        x += "<name>" + XmlEscape(*zName_) + "</name>\r\n";
    x += "<nrep>0</nrep>\r\n</zregs>\r\n";
    return x;
}

TCommandReply TSimCommands::Put(const std::string& rest, const std::vector<std::string>& args, const std::string& data)
{
    // The advertising lines' name is taken as sent, not resolved.
    std::string p;
    // Only exactly two arguments with "n_2snd" first take this form. Any other argument is
    // resolved against the current folder from the raw rest.
    if (args.size() == 2 && args[0] == "n_2snd")
        p = kAdvertisingFolder + args[1];
    else if (!rest.empty())
        p = store_.Resolve(rest);
    // Refuses an empty path, the root, an existing folder, or a path whose parent is not a folder
    // in the store.
    if (p.empty() || p == "/" || store_.IsFolder(p) || !store_.IsFolder(ParentFolder(p)))
        return Reject("Cannot write file: " + rest);
    if (data.empty() && ParentFolder(p) == kCashierFolder)
        store_.Erase(p);
    else
        store_.Write(p, data);
    // Data("") gives one S part with empty data.
    return Data("");
}

TCommandReply TSimCommands::Execute(const std::string& line, const std::string& data)
{
    if (handler_) {
        // A script that throws must not take the server thread down.
        try {
            // A handler that returns nothing falls through to the refusals and the built-in
            // commands.
            if (auto r = handler_(line, data))
                return *r;
        } catch (const std::exception& e) {
            return Reject(std::string("Script error: ") + e.what());
        }
    }
    // This is checked before the word is split off, so only the exact line matches.
    auto refusal = refusals_.find(line);
    if (refusal != refusals_.end()) {
        if (refusal->second == TRefusal::Silent)
            return TCommandReply{{}, true};
        return Reject("Refused");
    }
    // With no blank, the whole line is the word and rest is empty. Otherwise rest keeps any
    // further blanks, which cd, cat and put see as they are.
    auto sp = line.find(' ');
    std::string word = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    // A fixed reply also answers words that have no built-in command.
    auto fixed = fixedReplies_.find(word);
    if (fixed != fixedReplies_.end())
        return fixed->second;
    std::vector<std::string> args = Arguments(rest);

    if (word == "ping")
        return Data(pingReply_);
    if (word == "set")
        return Data("");
    if (word == "info")
        return Data(Info(args));
    if (word == "get") {
        // Only "get zregs" exactly, with one argument.
        if (args.size() == 1 && args[0] == "zregs")
            return Data(Zregs());
        // Unlike the unknown-word case below, the whole line is quoted here.
        return Reject("Unknown command: " + line);
    }
    if (word == "cd") {
        if (rest.empty())
            return Reject("Missing argument");
        if (store_.ChangeDir(rest))
            return Data("");
        return Reject("Directory not found: " + rest);
    }
    if (word == "ls")
        return Data(store_.Listing());
    if (word == "cat") {
        if (rest.empty())
            return Reject("Missing argument");
        const std::string* f = store_.Find(store_.Resolve(rest));
        if (!f)
            return Reject("File not found: " + rest);
        return Data(*f);
    }
    if (word == "put")
        return Put(rest, args, data);
    return Reject("Unknown command: " + word);
}

} // namespace ecrsim
