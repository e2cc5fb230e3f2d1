#pragma once
// PLU rows to and from the register: the conversion of a row into the
// register's record and back, the check a record passes before it is sent,
// the lookup of an alte taxe id by name, and the loop that sends a list of
// rows one by one. The PLU view and ecrtool run the same functions; only
// what they show differs, and that is left to a TPluSaveDecisions.
//
// Every register access goes through a TEcrDevice, one connection per call
// (a tax list read and a write for every PLU sent).
//
// A register that stops answering altogether (TEcrDevice::RegisterGone: a
// connection could not even be opened) ends every loop here at once: the
// decisions are asked about it once, as a failure with Gone set, and
// whatever the answer but Retry, the run ends there with the rows after it
// not sent. A record the register refuses while it still answers is put to
// the decisions as before.

#include "core/device/EcrDeviceUnit.h"
#include "core/plu/PluTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

// --- Row and record ----------------------------------------------------------

// The register's record of a row, without its tax id (AlteTaxeId 0). The
// small numbers keep their low 8 bits; VAT group 1 is sent as 2, never 1.
// Flag i of the record is flag i+1 of FLAGS (missing characters not set).
TECR_PLU PluRecordFromRow(const TPluRow& row);

// A new row from a register record, VAT group unchanged, FLAGS nine
// characters. Throws EPluFieldError for a value the table refuses (a
// register PLU numbered 30000, say).
TPluRow PluRowFromRecord(const TECR_PLU& plu);

// --- The check -------------------------------------------------------------------

struct TPluSendLimits {
    int MaxNumber;
    int MaxSubgroup;
};
// The limits the program holds once it has spoken to a register
// (MaxPluNumber, MaxPluSubgroup); ecrtool uses them as they are.
inline constexpr TPluSendLimits kRegisterPluLimits{30000, 10};

// The group and department pick lists of the two PLU edit dialogs. They keep
// the ranges the dialogs have always offered rather than the limits above:
// the item dialog 1..30 for both, the multi-item dialog groups 1..10 and
// departments 1..9. A list is edited and kept in files long before it meets
// a register; a value the register would refuse is caught by the check
// when the row is sent, with the item named.
inline constexpr int kEditPluGroupChoices = 30;
inline constexpr int kEditPluDepartmentChoices = 30;
inline constexpr int kMultiPluGroupChoices = 10;
inline constexpr int kMultiPluDepartmentChoices = 9;

// True when the register may get the record: number 1..MaxNumber, price not
// below 0, group 1..30, department 1..MaxSubgroup, VAT group 1..4 (checked
// in this order).
bool PluRecordValid(const TECR_PLU& plu, const TPluSendLimits& limits);
// The first field of that check the record fails, with its value and the
// limits it must keep (Max -1: no upper limit, the price); none when valid.
struct TPluCheckFailure {
    TPluField Field;
    double Value;
    int64_t Min;
    int64_t Max;
};
std::optional<TPluCheckFailure> PluRecordCheck(const TECR_PLU& plu, const TPluSendLimits& limits);

// --- Alte taxe ids ----------------------------------------------------------------

// The Number of the last tax whose Name equals name exactly (case counts);
// 0 when none does, and always 0 for an empty name: a PLU without a tax is
// sent with id 0, never with the id of a tax deleted to an empty name.
int32_t FindAlteTaxeId(const TECR_ALTETAXE_List& taxes, std::string_view name);

struct TAlteTaxeIdLookup {
    int32_t Id = 0;
    // False when the tax list could not be read and the name is not empty:
    // there is no id to trust then. Error holds the read's LastError.
    bool Ok = true;
    std::string Error;
};

// Reads the register's whole tax list (a connection of its own, reporting
// through progress) and looks name up in it.
TAlteTaxeIdLookup GetAlteTaxeId(TEcrDevice& ecr, std::string_view name, const TDevProgressProc& progress);

// --- Sending one row ------------------------------------------------------------

enum TPluSendResult : int {
    psSent = 0,    // written to the register
    psInvalid = 1, // refused by the check, nothing sent
    psFailed = 3,  // the tax list read or the register write failed; Error tells why
    psNotSent = 4, // (loops only) the run ended before the row's turn, or the row left the table
};

struct TPluSendOutcome {
    int Result = psSent;
    TECR_PLU Record;   // what was (or would have been) sent, tax id included
    std::string Error; // the façade's LastError for psFailed
    // The register could not be reached (TEcrDevice::RegisterGone); Error
    // holds the failed connection's chain.
    bool Gone = false;
};

// One row as SaveCurrentPluToEcr sends it: the record with its tax id (the
// tax list is read every time), the check, then WriteSinglePlu. When the
// tax list read finds the register gone, the write is not tried: the
// outcome is psFailed with Gone and the read's chain (psInvalid with Gone
// for a row the check refuses).
TPluSendOutcome SendPluRow(TEcrDevice& ecr, const TPluRow& row, const TPluSendLimits& limits,
                           const TDevProgressProc& progress);

// --- Sending many rows -------------------------------------------------------------

enum class TPluInvalidChoice { Abort, Ignore };
enum class TPluFailureChoice { Abort, Retry, Skip };

// What the user decides while rows are sent. The loop asks; the view answers
// with message boxes, ecrtool by its own rules.
class TPluSaveDecisions {
public:
    virtual ~TPluSaveDecisions() = default;
    // Asked before every attempt (a retry too): true ends the run as
    // cancelled. The view asks only when Abort was pressed.
    virtual bool CancelRequested() = 0;
    // The row at position is about to be sent (it is the current row).
    virtual void Sending(int /*position*/) {}
    virtual TPluInvalidChoice Invalid(const TPluSendOutcome& outcome) = 0;
    // Retry sends the same row again; Skip goes on with the next row. With
    // outcome.Gone (psFailed) only Retry goes on: any other answer ends the
    // run.
    virtual TPluFailureChoice Failed(const TPluSendOutcome& outcome) = 0;
    virtual void Sent(const TPluSendOutcome& outcome) = 0;
};

struct TPluSaveSummary {
    int Rows = 0;    // rows the run was asked to send
    int Written = 0;
    int Invalid = 0; // rows refused by the check
    int Failed = 0;  // rows the register did not take (after the last attempt)
    bool Cancelled = false;
    // The run ended because the register could not be reached
    // (TEcrDevice::RegisterGone); AbortedAt is the row it was at.
    bool Gone = false;
    // The row at which an Abort (or a gone register) ended the run, and the
    // kind of that row; kNoPluRow when none did.
    TPluRowId AbortedAt = kNoPluRow;
    bool AbortedAtInvalid = false;
    // The last row the loop made current; kNoPluRow when it sent none.
    TPluRowId LastRow = kNoPluRow;
    // What became of each row asked for, in the order given: psSent,
    // psInvalid, psFailed or psNotSent. A row retried counts by its last
    // attempt.
    std::vector<int> Results;

    // Every row of the run reached the register.
    bool AllWritten() const { return !Cancelled && Written == Rows; }
};

// Sends the rows given by id, in the given order, each made current before
// it is sent. Rows no longer in the table are passed over (and count as not
// written).
TPluSaveSummary SavePluRows(PluTable& table, const std::vector<TPluRowId>& rows, TEcrDevice& ecr,
                            const TPluSendLimits& limits, const TDevProgressProc& progress,
                            TPluSaveDecisions& decisions);

// "Save all" in one go (ecrtool send --fast): the register's tax list is
// read once, every row is converted and checked as SendPluRow does, and the
// invalid ones are put to decisions before anything is sent; the valid
// records then go through WriteAllPlues, all in one connection, with
// Sending and CancelRequested before each and Sent after each. A record the
// register does not take is put to decisions: Retry sends again from it, in
// a new connection; Skip goes on after it. Rows are not made current. When
// the tax list cannot be read nothing is sent and the result is false, with
// the façade's LastError telling why (and summary.Gone when the register
// could not be reached).
// readBack, when given, gets what the register holds of the records it took,
// read back in the connection that wrote them (WriteAllPlues's readBack, of
// every connection in turn).
bool SavePluRowsFast(const PluTable& table, const std::vector<TPluRowId>& rows, TEcrDevice& ecr,
                     const TPluSendLimits& limits, TPluSaveDecisions& decisions, TPluSaveSummary& summary,
                     TECR_PLU_List* readBack = nullptr);

// --- Sending the changes ---------------------------------------------------------

enum class TPluChangeResult {
    Verified,  // written, and the register reads back what was sent
    Differs,   // written, but the register reads back something else
    Unverified, // written, but not read back (the read failed or the run was aborted)
    Invalid,   // refused by the check, nothing sent
    Failed,    // the register did not take it
    NotSent,   // the run ended before the row's turn
};

struct TPluChangeOutcome {
    TPluRowId Row = kNoPluRow;
    TPluChangeResult Result = TPluChangeResult::NotSent;
    TECR_PLU Sent;      // the record sent (or checked), tax id included
    TECR_PLU Held;      // what the register read back (Verified, Differs)
    std::string Error;  // the façade's LastError for Failed and Unverified
};

struct TPluChangesReport {
    TPluSaveSummary Save;
    // One entry per row asked for that is in the table, in the order given.
    std::vector<TPluChangeOutcome> Rows;

    int Count(TPluChangeResult result) const;
    // Every row was written and reads back as sent.
    bool AllVerified() const;
};

// "Send changes": the rows given (ChangedPluRows, say) go to the register as
// SavePluRowsFast sends them (the tax list read once, the invalid rows put to
// decisions first, every valid record through WriteAllPlues in one
// connection), and each record the register took is read back in that same
// connection and compared with what was sent as the register stores it
// (PluRecordsStoredEqual, tax id included). Feed the read-back records of
// the report to the view's TPluRegisterState (Remember) so that the marks
// follow what the register really holds. False, with nothing sent and
// LastError telling why, when the tax list cannot be read.
bool SendPluChanges(const PluTable& table, const std::vector<TPluRowId>& rows, TEcrDevice& ecr,
                    const TPluSendLimits& limits, TPluSaveDecisions& decisions, TPluChangesReport& report);

// The ids of every row in the current order (what "Save all" sends).
std::vector<TPluRowId> AllPluRows(const PluTable& table);

// --- Loading -----------------------------------------------------------------

// Appends the register's records to the table in their order, skipping
// entries numbered 0 (an interrupted read leaves those), and adds each new
// row's barcodes to barcodes. entryStarting(i) runs before entry i is looked
// at, rowAppended(i) after its row was appended (either may be empty).
// A value the table refuses (EPluFieldError) or a barcode the list refuses
// (EDuplicateBarcode) ends the load with that exception; the rows before it
// stay.
void AppendPluRecords(const TECR_PLU_List& records, PluTable& table, TUsedBarcodes& barcodes,
                      const std::function<void(int index)>& entryStarting = {},
                      const std::function<void(int index)>& rowAppended = {});
