/*
 * Implements the client side of the Telnet COM-port negotiation as a byte transformer with no
 * socket. Received runs a five-state parser that survives commands split across calls: it passes
 * data bytes through with doubled 0xFF collapsed, hands option verbs to Command and hands complete
 * sub-negotiations to SubNegotiation. Command keeps per-option state in us_ and his_ and queues
 * replies in answers_. Accepting the COM-port option on this side triggers SendSettings once, and
 * its requests also leave through TakeAnswers. Server answers fill each setting's Answer, and
 * Settled and TakeNotes read those fields and the refusal flag to decide when waiting can stop and
 * what a trace reports.
 */
#include "core/link/Rfc2217.h"

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kComPort = 44;

// The client's COM-port commands; the server answers each with the number
// plus 100 and the value it actually set.
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kServerOffset = 100;
// Suspend is only recognised coming from the server, as 100 + 8 = 108; the client never sends it.
constexpr uint8_t kFlowControlSuspend = 8;

constexpr uint8_t kParityNone = 1;
constexpr uint8_t kOneStopBit = 1;
constexpr uint8_t kNoFlowControl = 1;

// A sub-negotiation longer than any the option defines is not one: the rest
// is dropped rather than kept without end.
constexpr size_t kMaxSubNegotiation = 64;

// Decides whether an unsolicited WILL or DO is agreed to. Binary and suppress-go-ahead are
// accepted on either side. The COM-port option is accepted only when the server asks this side to
// do it (DO), so a server's own WILL COM-PORT is refused.
bool Acceptable(uint8_t option, bool ourSide)
{
    return option == kBinary || option == kSuppressGoAhead || (ourSide && option == kComPort);
}

// Builds the three-byte IAC, verb, option sequence, e.g. IAC DO 3 to ask the server to suppress
// go-ahead.
std::string Verb(uint8_t verb, uint8_t option)
{
    return std::string {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// Reads a value of any length as an unsigned big-endian number, e.g. bytes 00 00 25 80 give 0x2580
// = 9600; with more than four bytes the first ones are shifted out.
uint32_t BigEndian(const std::string& value)
{
    uint32_t n = 0;
    for (char c : value)
        n = n << 8 | static_cast<uint8_t>(c);
    return n;
}

// What a setting's value means, as a trace shows it.
std::string SettingText(uint8_t command, const std::string& value)
{
    // Without this check an answer with no value bytes would read as 0, which for parity would
    // print as unchanged.
    if (value.empty())
        return "no value";
    const uint32_t n = BigEndian(value);
    switch (command) {
    case kSetBaudRate:
        return std::to_string(n) + " bit/s";
    case kSetDataSize:
        return std::to_string(n) + " data bits";
    case kSetParity: {
        static const char* const kParities[] = {"parity unchanged", "no parity", "odd parity", "even parity",
                                                 "mark parity", "space parity"};
        // The value indexes the names directly from 0 to 5; anything higher is shown as a plain
        // number, e.g. 7 gives "parity 7".
        return n < 6 ? kParities[n] : "parity " + std::to_string(n);
    }
    case kSetStopSize:
        return n == 1 ? "1 stop bit" : n == 2 ? "2 stop bits" : n == 3 ? "1.5 stop bits" : "stop size " + std::to_string(n);
    case kSetControl:
        return n == 1 ? "no flow control" : n == 2 ? "XON/XOFF flow control" : n == 3 ? "hardware flow control"
                                                                              : "flow control " + std::to_string(n);
    default:
        return std::to_string(n);
    }
}

// Any command outside 1..4, 5 included, is named flow control; only the five commands in settings_
// ever reach it.
const char* SettingName(uint8_t command)
{
    switch (command) {
    case kSetBaudRate: return "speed";
    case kSetDataSize: return "data size";
    case kSetParity: return "parity";
    case kSetStopSize: return "stop bits";
    default: return "flow control";
    }
}

} // namespace

TRfc2217Client::TRfc2217Client(uint32_t baud)
{
    // The speed goes out as four big-endian bytes: 115200 = 0x0001C200 becomes 00 01 C2 00, which
    // BigEndian reads back for traces.
    const std::string speed {static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
                             static_cast<char>(baud >> 8), static_cast<char>(baud)};
    // This order is the order in which SendSettings sends the requests and TakeNotes lists them;
    // the data size is a single byte of value 8.
    settings_ = {
        {kSetBaudRate, speed, false, {}},
        {kSetDataSize, std::string(1, 8), false, {}},
        {kSetParity, std::string(1, kParityNone), false, {}},
        {kSetStopSize, std::string(1, kOneStopBit), false, {}},
        {kSetControl, std::string(1, kNoFlowControl), false, {}},
    };
}

std::string TRfc2217Client::Opening()
{
    std::string out;
    // Each of the two options is both offered (WILL) and requested (DO) and marked kWantYes, so
    // the server's matching DO or WILL is taken as the reply and not answered again.
    for (uint8_t option : {kBinary, kSuppressGoAhead}) {
        us_[option] = kWantYes;
        his_[option] = kWantYes;
        out += Verb(kWill, option) + Verb(kDo, option);
    }
    // COM-port is only offered, never requested of the server, in line with Acceptable refusing it
    // on the server's side.
    us_[kComPort] = kWantYes;
    out += Verb(kWill, kComPort);
    return out;
}

std::string TRfc2217Client::Escape(const char* data, size_t count)
{
    std::string out;
    // Leaves room for a few doubled bytes; more only makes the string grow.
    out.reserve(count + 8);
    for (size_t i = 0; i < count; ++i) {
        out += data[i];
        // A data byte of 255 would otherwise start a command at the server, so it is sent twice,
        // e.g. 41 FF 42 becomes 41 FF FF 42.
        if (static_cast<uint8_t>(data[i]) == kIac)
            out += data[i];
    }
    return out;
}

void TRfc2217Client::Received(const char* bytes, size_t count, std::string& data)
{
    // state_, verb_ and sub_ persist between calls, so IAC in one call and DO 44 in the next still
    // resolve; data is only ever appended to the caller's string.
    for (size_t i = 0; i < count; ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        switch (state_) {
        case TState::Data:
            if (b == kIac)
                state_ = TState::Iac;
            else
                data += bytes[i];
            break;
        case TState::Iac:
            if (b == kIac) {
                data += bytes[i];
                state_ = TState::Data;
            } else if (b >= kWill && b <= kDont) {
                verb_ = b;
                state_ = TState::Option;
            } else if (b == kSb) {
                sub_.clear();
                state_ = TState::Sub;
            } else {
                // NOP, go-ahead, data mark and the like carry nothing here.
                state_ = TState::Data;
            }
            break;
        case TState::Option:
            Command(verb_, b);
            state_ = TState::Data;
            break;
        case TState::Sub:
            if (b == kIac)
                state_ = TState::SubIac;
            else if (sub_.size() < kMaxSubNegotiation)
                sub_ += bytes[i];
            break;
        case TState::SubIac:
            if (b == kIac) {
                // IAC IAC inside a sub-negotiation stands for one 255 byte of the value, which
                // sub_ holds unescaped.
                if (sub_.size() < kMaxSubNegotiation)
                    sub_ += bytes[i];
                state_ = TState::Sub;
            } else {
                // IAC SE ends it; any other command ends it too, as a server
                // that forgot the SE would have meant.
                SubNegotiation(sub_);
                sub_.clear();
                state_ = TState::Data;
                // When the byte after IAC was not SE, it is parsed again in the Iac state.
                // Stepping i back makes the loop's increment land on that byte again, so IAC SB
                // ... IAC WILL 3 both closes the sub-negotiation and handles WILL 3.
                if (b != kSe) {
                    state_ = TState::Iac;
                    --i;
                }
            }
            break;
        }
    }
}

void TRfc2217Client::Command(uint8_t verb, uint8_t option)
{
    // DO and DONT concern what this side does (us_), and WILL and WONT what the server does
    // (his_). The reply verbs follow the same split, e.g. a DO is answered WILL or WONT.
    const bool ourSide = verb == kDo || verb == kDont;
    TOptionState& state = ourSide ? us_[option] : his_[option];
    const uint8_t yes = ourSide ? kWill : kDo;
    const uint8_t no = ourSide ? kWont : kDont;
    if (verb == kWill || verb == kDo) {
        // Only changes of state are answered: a repeated WILL or DO for an option that is already
        // on gets nothing back.
        if (state == kYes)
            return;
        if (state == kNo && !Acceptable(option, ourSide)) {
            answers_ += Verb(no, option);
            return;
        }
        // Only an unsolicited request from kNo is answered; from kWantYes the request is the
        // server's reply to Opening and needs no answer.
        if (state == kNo)
            answers_ += Verb(yes, option);
        state = kYes;
        // Acceptance of COM-port, whether as the reply to Opening or unsolicited, is the point at
        // which the setting requests are queued.
        if (ourSide && option == kComPort)
            SendSettings();
        return;
    }
    // A refusal of an option already off is ignored, and a refusal of one that is on is
    // acknowledged. A refusal while kWantYes is the server turning down Opening's request and goes
    // unanswered.
    if (state == kNo)
        return;
    if (state == kYes)
        answers_ += Verb(no, option);
    state = kNo;
    // The note is written at most once, however often the server repeats DONT COM-PORT.
    if (ourSide && option == kComPort && !comPortRefused_) {
        comPortRefused_ = true;
        Note("the server refused the COM-port option: the line keeps the server's own settings");
    }
}

void TRfc2217Client::SendSettings()
{
    // The server may accept the option more than once, e.g. a DO after a refusal, but the requests
    // go out only the first time.
    if (settingsSent_)
        return;
    settingsSent_ = true;
    for (const TSetting& setting : settings_) {
        // Each request is IAC SB 44, then the command, the value, and IAC SE; the value is escaped
        // because a speed byte can be 255.
        answers_ += std::string {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
                                 static_cast<char>(setting.Command)};
        answers_ += Escape(setting.Value.data(), setting.Value.size());
        answers_ += std::string {static_cast<char>(kIac), static_cast<char>(kSe)};
    }
}

void TRfc2217Client::SubNegotiation(const std::string& body)
{
    // body holds the option, then the command, then the value; anything shorter, or for another
    // option, is ignored.
    if (body.size() < 2 || static_cast<uint8_t>(body[0]) != kComPort)
        return;
    const auto command = static_cast<uint8_t>(body[1]);
    if (command == kServerOffset + kFlowControlSuspend) {
        Note("the server asked to suspend sending (flow control); the link does not pause");
        return;
    }
    // Only the first answer to each setting is kept, so a repeated answer cannot change what
    // TakeNotes reports.
    for (TSetting& setting : settings_) {
        if (command != kServerOffset + setting.Command || setting.Answered)
            continue;
        setting.Answered = true;
        setting.Answer = body.substr(2);
    }
}

bool TRfc2217Client::Settled() const
{
    // A refusal ends the wait at once, since no answers will come; otherwise every setting must
    // have been answered after the requests were sent.
    if (comPortRefused_)
        return true;
    if (!settingsSent_)
        return false;
    for (const TSetting& setting : settings_)
        if (!setting.Answered)
            return false;
    return true;
}

std::string TRfc2217Client::TakeAnswers()
{
    std::string out;
    // Swapping hands over the queued bytes and leaves answers_ empty for the next batch.
    out.swap(answers_);
    return out;
}

void TRfc2217Client::Note(std::string text) { notes_.push_back(std::move(text)); }

std::vector<std::string> TRfc2217Client::TakeNotes(bool final)
{
    // The summary is built once, either when every answer is in or when the caller gives up with
    // final. It is never built after a refusal, which Command has already noted.
    if (!summarised_ && !comPortRefused_ && (final || Settled())) {
        summarised_ = true;
        // Without settingsSent_ the option was never accepted, so no setting was asked.
        if (!settingsSent_) {
            Note("the server did not take up the COM-port option: the line keeps the server's own settings");
        } else {
            std::string confirmed;
            for (const TSetting& setting : settings_) {
                const std::string asked = SettingText(setting.Command, setting.Value);
                if (!setting.Answered)
                    Note("the server did not confirm the " + std::string(SettingName(setting.Command)) + " (" + asked + ")");
                else if (setting.Answer != setting.Value)
                    Note("the server answered the " + std::string(SettingName(setting.Command)) + " request with "
                         + SettingText(setting.Command, setting.Answer) + " (asked " + asked + ")");
                else
                    confirmed += (confirmed.empty() ? "" : ", ") + asked;
            }
            if (!confirmed.empty())
                Note("the server confirmed " + confirmed);
        }
    }
    std::vector<std::string> out;
    // Notes queued by Command and SubNegotiation since the last call come out together with any
    // summary, and the queue is emptied.
    out.swap(notes_);
    return out;
}
