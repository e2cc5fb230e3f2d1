/*
 * Talks to the device over a TVardoDevice that lives only for one operation. Each public operation
 * runs its work through Framed, which makes a fresh device, opens it with the stored port, path
 * and observer, runs a lambda returning an error text (empty on success), frees the device, and
 * turns the text into LastError behind the operation's prefix. The inner helpers (ReadPlu,
 * WritePlu, the cashier and tax-rate calls) expect that open Device, treat records as files in
 * device folders, and report through LastError. Operations such as ReadAdvLines and DeleteAllPlues
 * run two framed steps, so they open the device twice.
 */
#include "core/device/EcrDeviceUnit.h"

#include <algorithm>

namespace {

// Highest PLU number the walk starts a listing at.
constexpr int kPluWalkEnd = 30000;
// The fixed scale for the single progress report of the tax-rate listing.
constexpr int kAlteTaxeProgressTotal = 30;
// How long the ROWS upload waits for the device's reply: 120 seconds.
constexpr uint32_t kAdvLinesReplyTimeoutMs = 120000;

// A failure whose text replaces the operation's own prefix.
class EBareFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// CR LF goes between lines and not after the last: {"a", "b"} gives "a\r\nb". The device's lines
// are put back into one text for the XML parser.
std::string JoinCrLf(const TLineList& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

} // namespace

TEcrDevice::TEcrDevice(int32_t portNumber) : PortNumber(portNumber) {}

TEcrDevice::~TEcrDevice() = default;

// Takes effect at the next OpenDevice; since Framed makes a new device for every operation, a
// change never reaches a connection already open.
void TEcrDevice::SetTarget(const TEcrTarget& target)
{
    PortNumber = target.PortNumber;
    DevicePath = target.DevicePath;
    observer_ = target.Observer;
}

TEcrTarget TEcrDevice::Target() const { return {PortNumber, DevicePath, observer_}; }

// Every operation starts from a new device object, so no state from an earlier connection carries
// over.
void TEcrDevice::CreateDevice()
{
    FreeDevice();
    Device = std::make_unique<TVardoDevice>(0);
}

void TEcrDevice::FreeDevice() { Device.reset(); }

// gone_ is reset on each call and set only when the open fails. An EBareFailure's text replaces
// failPrefix; any other exception gets failPrefix in front; anything else becomes "Unknown error".
// For example, failPrefix "GetDevInfo failed! -> " with the device's own open error "timeout"
// gives "GetDevInfo failed! -> OpenDevice -> timeout". LastError is left alone on success, which
// is why callers clear it first.
bool TEcrDevice::Framed(const std::string& failPrefix, const std::string& openPrefix,
                        const std::function<std::string()>& work)
{
    std::string fail;
    bool bare = false;
    gone_ = false;
    try {
        CreateDevice();
        if (!OpenDevice()) {
            fail = openPrefix + Device->LastError;
            gone_ = true;
        } else {
            fail = work();
        }
    } catch (const EBareFailure& e) {
        fail = e.what();
        bare = true;
    } catch (const std::exception& e) {
        fail = e.what();
    } catch (...) {
        fail = "Unknown error";
    }
    // Runs after the catches, so the connection is released on every path, thrown or not.
    FreeDevice();
    if (fail.empty())
        return true;
    LastError = bare ? fail : failPrefix + fail;
    return false;
}

// Without a callback there is nothing to report. An exception from the callback comes back as
// EAbort with the callback named in its text, so it ends the operation with a message of its own.
void TEcrDevice::Progress(const TDevProgressProc& progress, int position, int total, bool& abort)
{
    if (!progress)
        return;
    try {
        progress(position, total, abort);
    } catch (const std::exception& e) {
        throw EAbort(std::string("Dev Progress ExtProc -> ") + e.what());
    } catch (...) {
        throw EAbort("Dev Progress ExtProc -> Unknown error");
    }
}

// Needs the open Device. It returns "" or the error text, so a lambda can hand its result straight
// back to Framed.
std::string TEcrDevice::ListNames(const std::string& dir, TLineList& names)
{
    if (!Device->ChangeCurrentDir(dir))
        return "ChangeCurrentDir failed! -> " + Device->LastError;
    if (!Device->GetDirContent(&names, true))
        return "GetCurrentDirContent failed -> " + Device->LastError;
    return {};
}

// list is sized to names before anything is read, so after a failure the remaining entries stay
// default. abort is checked before each read, so a progress call that sets it during record i
// stops the walk before record i + 1. Each name is read as the record's number.
template <class TRecord>
std::string TEcrDevice::ReadEach(const TLineList& names, std::vector<TRecord>& list,
                                 bool (TEcrDevice::*read)(uint32_t, TRecord&), const char* failPrefix,
                                 const TDevProgressProc& progress, bool& abort)
{
    list.assign(names.size(), TRecord{});
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i) {
        if (abort)
            throw EBareFailure("User aborted operation!");
        const auto number = static_cast<uint32_t>(RecordStrToInt(names[i]));
        if (!(this->*read)(number, list[i]))
            return failPrefix + LastError;
        Progress(progress, i, count, abort);
    }
    return {};
}

// --- Inside a connection ----------------------------------------------------------

static const char* const kNoDevice = "Internal error! Device not initialized!";

// Only the low byte of PortNumber reaches the device: 257 gives 1. Framed builds its message from
// Device->LastError, the device's own text, rather than from the text set here.
bool TEcrDevice::OpenDevice()
{
    LastError.clear();
    std::string fail;
    if (!Device) {
        fail = kNoDevice;
    } else {
        Device->PortNumber = static_cast<uint8_t>(PortNumber & 0xFF);
        Device->DevicePath = DevicePath;
        Device->Comm.SetObserver(observer_);
        if (!Device->OpenDevice(false))
            fail = Device->LastError;
    }
    if (fail.empty())
        return true;
    LastError = "Could not connect device! Operation is aborted! " + fail;
    return false;
}

// exists becomes true only for an exact, case-sensitive match among the listed names. A listing
// failure returns false with exists left false.
bool TEcrDevice::EcrFileExists(const std::string& dir, const std::string& name, bool& exists)
{
    LastError.clear();
    exists = false;
    if (!Device) {
        LastError = kNoDevice;
        return false;
    }
    TLineList names;
    LastError = ListNames(dir, names);
    if (!LastError.empty())
        return false;
    exists = std::find(names.begin(), names.end(), name) != names.end();
    return true;
}

// Only ERecordFormat from parse becomes a failure here; any other exception goes on to Framed's
// handlers.
bool TEcrDevice::ReadRecordFile(const std::string& failPrefix, const std::string& path,
                                const std::function<void(const TLineList&)>& parse)
{
    if (!Device) {
        LastError = failPrefix + kNoDevice;
        return false;
    }
    TLineList lines;
    if (!Device->GetFileContent(path, &lines)) {
        LastError = failPrefix + "GetFileContent -> " + Device->LastError;
        return false;
    }
    try {
        parse(lines);
    } catch (const ERecordFormat& e) {
        LastError = failPrefix + e.what();
        return false;
    }
    return true;
}

// A non-empty problem means the record was refused before any writing, so nothing on the device
// changes. A null lines writes an empty file, which is how a cashier is deleted.
bool TEcrDevice::PutRecordFile(const std::string& failPrefix, const std::string& problem, const std::string& path,
                               TLineList* lines)
{
    if (!Device || !problem.empty()) {
        LastError = failPrefix + (Device ? problem : kNoDevice);
        return false;
    }
    if (!(lines ? Device->SetFileContent(path, lines) : Device->SetFileContent(path, std::string()))) {
        LastError = failPrefix + "SetFileContent -> " + Device->LastError;
        return false;
    }
    return true;
}

// The file is named after the number in decimal inside kPluDir. No prefix is added, so the caller
// puts its own in front.
bool TEcrDevice::ReadPlu(uint32_t number, TECR_PLU& plu)
{
    return ReadRecordFile("", kPluDir + DecimalText(number), [&](const TLineList& lines) { ParsePluLines(lines, plu); });
}

bool TEcrDevice::WritePlu(const TECR_PLU& plu)
{
    TLineList lines = PluFileLines(plu);
    return PutRecordFile("WritePlu failed! -> ", PluWriteProblem(plu), kPluDir + DecimalText(plu.Number), &lines);
}

// A PLU is deleted by writing it back with its deleted flag set; its file stays on the device.
bool TEcrDevice::DeletePlu(const TECR_PLU& plu)
{
    LastError.clear();
    TECR_PLU deleted = plu;
    deleted.Flags[kPluDeletedFlag] = true;
    if (!WritePlu(deleted)) {
        LastError = "DeletePlu failed! -> WritePlu -> " + LastError;
        return false;
    }
    return true;
}

bool TEcrDevice::ReadAlteTaxe(uint32_t number, TECR_ALTETAXE& tax)
{
    return ReadRecordFile("", kAlteTaxeDir + DecimalText(number),
                          [&](const TLineList& lines) { ParseAlteTaxeLines(lines, tax); });
}

bool TEcrDevice::WriteAlteTaxe(const TECR_ALTETAXE& tax)
{
    TLineList lines = AlteTaxeFileLines(tax);
    return PutRecordFile("WriteAlteTaxe failed! -> ", AlteTaxeWriteProblem(tax),
                         kAlteTaxeDir + DecimalText(static_cast<uint32_t>(tax.Number)), &lines);
}

bool TEcrDevice::GetCashier(const std::string& fileName, TECR_Cashier& cashier)
{
    return ReadRecordFile("GetCashier failed! -> ", kCashierDir + fileName,
                          [&](const TLineList& lines) { ParseCashierLines(fileName, lines, cashier); });
}

// Delete mode writes an empty file and skips CashierWriteProblem, so even a record that would fail
// that check can be deleted.
bool TEcrDevice::WriteCashier(const TECR_Cashier& cashier, TCashierWriteMode mode)
{
    const std::string file = kCashierDir + DecimalText(cashier.Number);
    if (mode == TCashierWriteMode::Delete)
        return PutRecordFile("WriteCashier -> ", "", file, nullptr);
    TLineList lines = CashierFileLines(cashier);
    return PutRecordFile("WriteCashier -> ", CashierWriteProblem(cashier), file, &lines);
}

// --- Operations with their own connection -------------------------------------------

bool TEcrDevice::GetDevInfo(TECR_DeviceInfo& info)
{
    // These fields are taken from what the device holds once it is open; no further command is
    // sent.
    return Framed("GetDevInfo failed! -> ", "OpenDevice -> ", [&]() -> std::string {
        info.Model = Device->DevModel;
        info.Version = Device->DevVersion;
        info.SerialNumber = Device->DevFdin;
        info.FiscalMemoryNumber = Device->DevFmin;
        info.DeviceType = Device->DevType;
        return {};
    });
}

// Status 1 means fiscal and 5 means not; any other value is an error. tin and name are set only
// when the device is fiscal, and are otherwise left as the caller passed them.
std::string TEcrDevice::ReadFiscInfo(bool& isFiscal, std::string& tin, std::string& name)
{
    TLineList lines;
    if (!Device->SendCommand("get zregs", &lines))
        return "SendCommand -> " + Device->LastError;
    const std::string report = Device->LoadXml(JoinCrLf(lines));
    if (!report.empty())
        return "loadXML -> \r\n" + report;
    const pugi::xml_node root = Device->GetXmlRoot(true);
    const int status = Device->GetXmlNodeInt("status", root, true);
    if (status != 1 && status != 5)
        return "Unknown ECR Status " + std::to_string(status);
    isFiscal = status == 1;
    if (isFiscal) {
        tin = Device->GetXmlNodeText("tin", root, true, true);
        name = Device->GetXmlNodeText("name", root, true, true);
    }
    return {};
}

bool TEcrDevice::GetFiscInfo(bool& isFiscal, std::string& tin, std::string& name)
{
    LastError.clear();
    return Framed("", "OpenDevice failed! -> ", [&] { return ReadFiscInfo(isFiscal, tin, name); });
}

bool TEcrDevice::ReadAdvLines(TECR_AdvLines& lines, bool& isFiscal)
{
    LastError.clear();
    std::string tin, name;
    if (!GetFiscInfo(isFiscal, tin, name)) {
        LastError = "ReadAdvLines failed! GetFiscInfo -> " + LastError;
        return false;
    }
    return Framed("ReadAdvLines failed! ", "OpenDevice failed! -> ", [&]() -> std::string {
        bool exists = false;
        if (!EcrFileExists(kAdvLinesDir, kAdvLinesFile, exists))
            return "EcrFileExists -> " + LastError;
        if (!exists)
            return {};
        TLineList fileLines;
        if (!Device->GetFileContent(std::string(kAdvLinesDir) + "/" + kAdvLinesFile, &fileLines))
            return "GetFileContent -> " + Device->LastError;
        const std::string report = Device->LoadXml(JoinCrLf(fileLines));
        if (!report.empty())
            return "loadXML -> \r\n" + report;
        const pugi::xml_node root = Device->GetXmlRoot(true);
        // Read into a copy: a document that lacks a line leaves the caller's lines as they were.
        TECR_AdvLines read;
        read[0] = isFiscal ? name : Device->GetXmlNodeText("ROW0", root, false, true);
        for (int k = 1; k < kAdvLineCount; ++k)
            read[k] = Device->GetXmlNodeText("ROW" + std::to_string(k), root, false, true);
        lines = read;
        return {};
    });
}

// The check runs inside the framed step, so the device is opened even for lines that are refused.
// An empty line becomes an element with no text, so every ROW0 to ROW(kAdvLineCount-1) is present.
bool TEcrDevice::WriteAdvLines(const TECR_AdvLines& lines)
{
    LastError.clear();
    return Framed("WriteAdvLines failed -> ", "OpenDevice failed! -> ", [&]() -> std::string {
        if (std::string problem = AdvLinesWriteProblem(lines); !problem.empty())
            return problem;
        pugi::xml_node root = Device->InitXmlRoot("ROWS");
        for (int k = 0; k < kAdvLineCount; ++k) {
            pugi::xml_node row = root.append_child(("ROW" + std::to_string(k)).c_str());
            if (!lines[k].empty())
                row.append_child(pugi::node_pcdata).set_value(lines[k].c_str());
        }
        if (!Device->SendXmlCommand("put n_2snd ROWS", {}, kAdvLinesReplyTimeoutMs))
            return "SendXml -> " + Device->LastError;
        return {};
    });
}

bool TEcrDevice::WriteSinglePlu(const TECR_PLU& plu)
{
    LastError.clear();
    return Framed("WriteSinglePlu failed! -> ", "OpenDevice -> ", [&]() -> std::string {
        return WritePlu(plu) ? std::string() : "WritePlu -> " + LastError;
    });
}

bool TEcrDevice::WriteSingleAlteTaxe(const TECR_ALTETAXE& tax)
{
    LastError.clear();
    return Framed("WriteSingleAlteTaxe failed! -> ", "OpenDevice -> ", [&]() -> std::string {
        return WriteAlteTaxe(tax) ? std::string() : "WriteAlteTaxe -> " + LastError;
    });
}

// Folder k lists PLU names starting at number k, and the walk resumes after the last name a page
// returned. For example, a page at 1 that ends with "50" sets last to 50, numbers 2 to 50 only
// advance the progress, and the next listing is at 51. An empty page ends the walk, and every
// collected name is then read.
bool TEcrDevice::ReadAllPlues(TECR_PLU_List& list, const TDevProgressProc& progress)
{
    LastError.clear();
    return Framed("ReadAllPlues failed -> ", "OpenDevice -> ", [&]() -> std::string {
        bool abort = false;
        TLineList names;
        int64_t last = 0;
        for (int k = 1; k < kPluWalkEnd; ++k) {
            // The last page covered these numbers already.
            if (k > 1 && k <= last) {
                Progress(progress, k, kPluWalkEnd, abort);
                continue;
            }
            TLineList page;
            std::string fail = ListNames(kPluDir + std::to_string(k), page);
            if (!fail.empty())
                return fail;
            if (page.empty())
                break;
            names.insert(names.end(), page.begin(), page.end());
            last = RecordStrToInt(page.back());
            Progress(progress, k, kPluWalkEnd, abort);
            if (abort)
                break;
        }
        // Aborting during the walk returns before any record is read; the message keeps the
        // operation's prefix.
        if (abort)
            return "User Canceled!";

        return ReadEach(names, list, &TEcrDevice::ReadPlu, "ReadPlu -> ", progress, abort);
    });
}

bool TEcrDevice::ReadAllAlteTaxes(TECR_ALTETAXE_List& list, const TDevProgressProc& progress)
{
    LastError.clear();
    return Framed("ReadAllAlteTaxes failed -> ", "OpenDevice -> ", [&]() -> std::string {
        TLineList names;
        std::string fail = ListNames(kAlteTaxeDir, names);
        if (!fail.empty())
            return fail;
        if (!names.empty())
            RecordStrToInt(names.back());
        bool abort = false;
        const int count = static_cast<int>(names.size());
        // One report before the reads, capped at the scale: 12 rates give 12 of 30, and 45 rates
        // give 30 of 30.
        Progress(progress, std::min(count, kAlteTaxeProgressTotal), kAlteTaxeProgressTotal, abort);
        if (abort)
            return "User Canceled!";

        return ReadEach(names, list, &TEcrDevice::ReadAlteTaxe, "ReadAlteTaxe -> ", progress, abort);
    });
}

// The list is read in one connection and deleted in a second one. The first PLU that can't be
// deleted stops the rest, and those before it stay marked as deleted.
bool TEcrDevice::DeleteAllPlues(const TDevProgressProc& progress)
{
    LastError.clear();
    TECR_PLU_List list;
    if (!ReadAllPlues(list, progress)) {
        LastError = "DeleteAllPlues failed! -> ReadAllPlues -> " + LastError;
        return false;
    }
    return Framed("DeleteAllPlues failed! -> ", "OpenDevice -> ", [&]() -> std::string {
        for (const TECR_PLU& plu : list)
            if (!DeletePlu(plu))
                return "DeletePlu -> " + LastError;
        return {};
    });
}

// written counts the PLUs written so far, so the caller learns how far a failed run got. With 5
// PLUs and a failing third write, taken is 2, written is 2, and readBack gets the first two as the
// device now holds them. An abort throws before the read-back and ends the run with "User aborted
// operation!" alone.
bool TEcrDevice::WriteAllPlues(const TECR_PLU_List& list, const TDevProgressProc& progress, std::size_t* written,
                               TECR_PLU_List* readBack)
{
    LastError.clear();
    if (written)
        *written = 0;
    if (readBack)
        readBack->clear();
    return Framed("WriteAllPlues failed! -> ", "OpenDevice -> ", [&]() -> std::string {
        bool abort = false;
        const int count = static_cast<int>(list.size());
        std::string fail;
        int taken = 0;
        for (; taken < count; ++taken) {
            if (abort)
                throw EBareFailure("User aborted operation!");
            if (!WritePlu(list[taken])) {
                fail = "WritePlu (PLU " + DecimalText(list[taken].Number) + ") -> " + LastError;
                break;
            }
            if (written)
                *written = static_cast<std::size_t>(taken) + 1;
            Progress(progress, taken + 1, count, abort);
        }
        // The write's failure stays the one reported; the reads after it
        // only tell what the records before it became.
        for (int i = 0; readBack && i < taken; ++i) {
            TECR_PLU held;
            if (!ReadPlu(list[i].Number, held)) {
                if (fail.empty())
                    fail = "ReadPlu (PLU " + DecimalText(list[i].Number) + ") -> " + LastError;
                break;
            }
            readBack->push_back(std::move(held));
        }
        return fail;
    });
}

bool TEcrDevice::GetCashiers(TECR_Cashiers& cashiers)
{
    LastError.clear();
    return Framed("GetCashiers failed! -> ", "OpenDevice -> ", [&]() -> std::string {
        TLineList names;
        std::string fail = ListNames(kCashierDir, names);
        if (!fail.empty())
            return fail;
        // Each listed file name goes to GetCashier as it stands; its failure text already carries
        // "GetCashier failed! -> ", which ends up behind this operation's prefix.
        cashiers.assign(names.size(), TECR_Cashier{});
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!GetCashier(names[i], cashiers[i]))
                return LastError;
        return {};
    });
}

bool TEcrDevice::WriteCashiers(const TECR_Cashiers& cashiers)
{
    LastError.clear();
    return Framed("", "OpenDevice -> ", [&]() -> std::string {
        // Cashiers past kMaxCashiersWritten are ignored. A cashier with an empty name has its file
        // cleared by number instead of written.
        const std::size_t count = std::min<std::size_t>(cashiers.size(), kMaxCashiersWritten);
        for (std::size_t i = 0; i < count; ++i) {
            const TECR_Cashier& c = cashiers[i];
            if (!WriteCashier(c, c.Name.empty() ? TCashierWriteMode::Delete : TCashierWriteMode::Write))
                return "WriteCashier -> " + LastError;
        }
        return {};
    });
}
