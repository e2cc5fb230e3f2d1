/*
 * Converts PLU table rows into register records and back, checks records against limits, and
 * drives the sending loops. SendPluRow reads the tax list, resolves the tax id, runs the check and
 * then writes one record; SavePluRows calls it row by row and puts each invalid or failed row to a
 * TPluSaveDecisions, retrying a row in place. SavePluRowsFast reads the tax list once, checks
 * every row before writing, then writes the valid records through WriteAllPlues, starting again
 * from the first record not taken. SendPluChanges wraps the decisions in TChangeTracker to note
 * each row's fate, then compares the read-back records with what was sent. AppendPluRecords goes
 * the other way and loads register records into the table.
 */
#include "core/plu/PluTransfer.h"

#include "core/plu/PluChanges.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>

namespace {

// Upper bounds used by PluRecordCheck for the group and the VAT group; the number and department
// limits come from TPluSendLimits instead.
constexpr int kMaxGroup = 30;
constexpr int kMaxTaxGroup = 4;

// Masks to 8 bits, so 257 becomes 1 and 300 becomes 44; an out-of-range table value can therefore
// wrap into a range the check accepts.
uint8_t LowByte(int64_t value) { return static_cast<uint8_t>(value & 0xFF); }

} // namespace

TECR_PLU PluRecordFromRow(const TPluRow& row)
{
    TECR_PLU plu;
    plu.Number = static_cast<uint32_t>(row.NUMB);
    plu.Name = row.NAME;
    plu.Barcode = row.BARCODE;
    plu.Price = row.PRICE_SELL;
    plu.Group = LowByte(row.PLU_GROUP);
    plu.SubGroup = LowByte(row.PLU_SUBGROUP);
    plu.TaxGroup = LowByte(row.TAX_GROUP);
    // Done before any check, so PluRecordCheck sees 2. A TAX_GROUP of 257 becomes 1 through
    // LowByte and then 2.
    if (plu.TaxGroup == 1)
        plu.TaxGroup = 2;
    plu.PayType = LowByte(row.PAY_TYPE);
    plu.Comment = row.COMMENT;
    plu.AlteTaxeName = row.ALTE_TAXE;
    plu.TaxValue = row.TAX_VALUE;
    plu.Unit = row.UNIT;
    const auto flags = PluFlagsFromText(row.FLAGS);
    for (int i = 0; i < kPluFlagCount; ++i)
        plu.Flags[i] = flags[i];
    return plu;
}

TPluRow PluRowFromRecord(const TECR_PLU& plu)
{
    TPluRow row;
    row.SetInt(TPluField::NUMB, plu.Number);
    row.SetText(TPluField::NAME, plu.Name);
    row.SetFloat(TPluField::PRICE_SELL, plu.Price);
    row.SetInt(TPluField::PLU_GROUP, plu.Group);
    row.SetInt(TPluField::PLU_SUBGROUP, plu.SubGroup);
    row.SetInt(TPluField::TAX_GROUP, plu.TaxGroup);
    row.SetText(TPluField::ALTE_TAXE, plu.AlteTaxeName);
    row.SetText(TPluField::TAX_VALUE, plu.TaxValue);
    row.SetText(TPluField::BARCODE, plu.Barcode);
    row.SetText(TPluField::UNIT, plu.Unit);
    row.SetText(TPluField::COMMENT, plu.Comment);
    row.SetInt(TPluField::PAY_TYPE, plu.PayType);
    // PluFlagsText takes a fixed array, so the record's flags are copied into one first.
    std::array<bool, kPluFlagsWidth> flags{};
    for (int i = 0; i < kPluFlagsWidth; ++i)
        flags[i] = plu.Flags[i];
    row.SetText(TPluField::FLAGS, PluFlagsText(flags));
    return row;
}

std::optional<TPluCheckFailure> PluRecordCheck(const TECR_PLU& plu, const TPluSendLimits& limits)
{
    // Returns nothing when min <= value <= max, and otherwise a failure carrying the bounds, with
    // the value widened to double so that it shares a type with the price case.
    const auto outside = [](TPluField field, int64_t value, int64_t min, int64_t max) -> std::optional<TPluCheckFailure> {
        if (value >= min && value <= max)
            return std::nullopt;
        return TPluCheckFailure{field, static_cast<double>(value), min, max};
    };
    // The checks run in a fixed order and the first one that fails is reported. Number 0 fails
    // here before anything else is looked at; 30001 fails under kRegisterPluLimits.
    if (auto failure = outside(TPluField::NUMB, plu.Number, 1, limits.MaxNumber))
        return failure;
    if (plu.Price < 0)
        return TPluCheckFailure{TPluField::PRICE_SELL, plu.Price, 0, -1};
    if (auto failure = outside(TPluField::PLU_GROUP, plu.Group, 1, kMaxGroup))
        return failure;
    if (auto failure = outside(TPluField::PLU_SUBGROUP, plu.SubGroup, 1, limits.MaxSubgroup))
        return failure;
    // A VAT group of 5 gives {TAX_GROUP, 5, 1, 4}; when this last check passes, the result is
    // empty.
    return outside(TPluField::TAX_GROUP, plu.TaxGroup, 1, kMaxTaxGroup);
}

bool PluRecordValid(const TECR_PLU& plu, const TPluSendLimits& limits)
{
    return !PluRecordCheck(plu, limits).has_value();
}

int32_t FindAlteTaxeId(const TECR_ALTETAXE_List& taxes, std::string_view name)
{
    int32_t id = 0;
    if (name.empty())
        return id;
    // There is no break, so when two taxes share a name the later one's Number wins.
    for (const TECR_ALTETAXE& tax : taxes)
        if (tax.Name == name)
            id = tax.Number;
    return id;
}

TAlteTaxeIdLookup GetAlteTaxeId(TEcrDevice& ecr, std::string_view name, const TDevProgressProc& progress)
{
    TAlteTaxeIdLookup lookup;
    TECR_ALTETAXE_List taxes;
    const bool read = ecr.ReadAllAlteTaxes(taxes, progress);
    // Set even when the read failed, from whatever taxes holds. With an empty name, a failed read
    // still yields Ok with Id 0, because the block below needs a non-empty name.
    lookup.Id = FindAlteTaxeId(taxes, name);
    if (!read && !name.empty()) {
        lookup.Ok = false;
        lookup.Id = 0;
        lookup.Error = ecr.LastError;
    }
    return lookup;
}

TPluSendOutcome SendPluRow(TEcrDevice& ecr, const TPluRow& row, const TPluSendLimits& limits,
                           const TDevProgressProc& progress)
{
    TPluSendOutcome outcome;
    outcome.Record = PluRecordFromRow(row);
    // The tax read opens its own connection before the write, and RegisterGone below judges that
    // read.
    const TAlteTaxeIdLookup lookup = GetAlteTaxeId(ecr, outcome.Record.AlteTaxeName, progress);
    outcome.Record.AlteTaxeId = lookup.Id;
    // Where the tax read could not even connect, a write would only wait out
    // the same time-outs again.
    if (ecr.RegisterGone()) {
        outcome.Gone = true;
        outcome.Error = ecr.LastError;
    }
    // The check comes first, so a row that fails it stays psInvalid even with Gone set;
    // SavePluRows turns that case into a failure.
    if (!PluRecordValid(outcome.Record, limits)) {
        outcome.Result = psInvalid;
    } else if (outcome.Gone) {
        outcome.Result = psFailed;
    } else if (!lookup.Ok) {
        outcome.Result = psFailed;
        outcome.Error = lookup.Error;
    } else if (!ecr.WriteSinglePlu(outcome.Record)) {
        outcome.Result = psFailed;
        outcome.Error = ecr.LastError;
        outcome.Gone = ecr.RegisterGone();
    }
    return outcome;
}

TPluSaveSummary SavePluRows(PluTable& table, const std::vector<TPluRowId>& rows, TEcrDevice& ecr,
                            const TPluSendLimits& limits, const TDevProgressProc& progress,
                            TPluSaveDecisions& decisions)
{
    TPluSaveSummary summary;
    summary.Rows = static_cast<int>(rows.size());
    // Rows that are never reached, or that have left the table, keep psNotSent.
    summary.Results.assign(rows.size(), psNotSent);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TPluRowId id = rows[i];
        // One pass per attempt. Retry continues this loop on the same row, and every other outcome
        // breaks or returns.
        for (;;) {
            if (decisions.CancelRequested()) {
                summary.Cancelled = true;
                return summary;
            }
            // The position is looked up again on every attempt. A row that is gone by then is left
            // as psNotSent and the loop moves to the next id.
            const int position = table.Position(id);
            if (position < 0)
                break;
            table.SetCurrent(position);
            summary.LastRow = id;
            decisions.Sending(position);
            TPluSendOutcome outcome = SendPluRow(ecr, table.Row(position), limits, progress);
            if (outcome.Result == psSent) {
                ++summary.Written;
                summary.Results[i] = psSent;
                decisions.Sent(outcome);
                break;
            }
            // A gone register ends the run whatever the row: its check can
            // wait until the register is back.
            if (outcome.Result == psInvalid && !outcome.Gone) {
                ++summary.Invalid;
                summary.Results[i] = psInvalid;
                if (decisions.Invalid(outcome) == TPluInvalidChoice::Abort) {
                    summary.AbortedAt = id;
                    summary.AbortedAtInvalid = true;
                    return summary;
                }
                break;
            }
            // A psInvalid outcome with Gone arrives here and is put to Failed, so the decisions
            // see the gone register.
            outcome.Result = psFailed;
            const TPluFailureChoice choice = decisions.Failed(outcome);
            // Results and Failed are written only after an answer other than Retry, so a row
            // counts by its last attempt.
            if (choice == TPluFailureChoice::Retry)
                continue;
            ++summary.Failed;
            summary.Results[i] = psFailed;
            if (outcome.Gone || choice == TPluFailureChoice::Abort) {
                summary.Gone = outcome.Gone;
                summary.AbortedAt = id;
                return summary;
            }
            break;
        }
    }
    return summary;
}

bool SavePluRowsFast(const PluTable& table, const std::vector<TPluRowId>& rows, TEcrDevice& ecr,
                     const TPluSendLimits& limits, TPluSaveDecisions& decisions, TPluSaveSummary& summary,
                     TECR_PLU_List* readBack)
{
    if (readBack)
        readBack->clear();
    // Every field starts afresh. LastRow stays kNoPluRow because this path never makes a row
    // current.
    summary = {};
    summary.Rows = static_cast<int>(rows.size());
    summary.Results.assign(rows.size(), psNotSent);
    TECR_ALTETAXE_List taxes;
    // Read once, without a progress callback, and reused below for every row's tax id.
    if (!ecr.ReadAllAlteTaxes(taxes)) {
        summary.Gone = ecr.RegisterGone();
        return false;
    }

    TECR_PLU_List records;
    std::vector<int> positions;
    // indices[k] is the slot in rows, and in Results, for records[k]; positions[k] is its table
    // position.
    std::vector<std::size_t> indices; // of each record's row in rows
    // Every row is checked before anything is written, so an Abort here returns true with nothing
    // sent.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TPluRowId id = rows[i];
        const int position = table.Position(id);
        if (position < 0)
            continue;
        TPluSendOutcome outcome;
        outcome.Record = PluRecordFromRow(table.Row(position));
        outcome.Record.AlteTaxeId = FindAlteTaxeId(taxes, outcome.Record.AlteTaxeName);
        if (PluRecordValid(outcome.Record, limits)) {
            records.push_back(outcome.Record);
            positions.push_back(position);
            indices.push_back(i);
            continue;
        }
        outcome.Result = psInvalid;
        summary.Results[i] = psInvalid;
        ++summary.Invalid;
        if (decisions.Invalid(outcome) == TPluInvalidChoice::Abort) {
            summary.AbortedAt = id;
            summary.AbortedAtInvalid = true;
            return true;
        }
    }

    std::size_t next = 0; // the first record not yet written or skipped
    while (next < records.size()) {
        decisions.Sending(positions[next]);
        if (decisions.CancelRequested()) {
            summary.Cancelled = true;
            return true;
        }
        // written counts within rest. With next 3 and written 2, rest[1] is records[4] and the
        // next Sending gets positions[5].
        const TECR_PLU_List rest(records.begin() + static_cast<long>(next), records.end());
        bool cancelled = false;
        const auto progress = [&](int written, int total, bool& abort) {
            decisions.Sent({psSent, rest[written - 1], {}});
            if (written < total) {
                decisions.Sending(positions[next + written]);
                // Setting abort asks WriteAllPlues to stop; cancelled remembers that the stop came
                // from the user and not from a failure.
                abort = cancelled = decisions.CancelRequested();
            }
        };
        std::size_t written = 0;
        TECR_PLU_List held;
        // held collects only this connection's read-back and is appended to readBack, so readBack
        // gathers every connection in order.
        const bool ok = ecr.WriteAllPlues(rest, progress, &written, readBack ? &held : nullptr);
        if (readBack)
            readBack->insert(readBack->end(), held.begin(), held.end());
        summary.Written += static_cast<int>(written);
        for (std::size_t k = next; k < next + written; ++k)
            summary.Results[indices[k]] = psSent;
        next += written;
        // Every record taken and only a read back failed: nothing to retry.
        if (ok || next == records.size())
            break;
        if (cancelled) {
            summary.Cancelled = true;
            return true;
        }
        const bool gone = ecr.RegisterGone();
        // records[next] is the first record the register did not take in this connection.
        const TPluFailureChoice choice = decisions.Failed({psFailed, records[next], ecr.LastError, gone});
        // Retry goes back to the top of the loop and writes rest again from the same next, in a
        // new connection.
        if (choice == TPluFailureChoice::Retry)
            continue;
        ++summary.Failed;
        summary.Results[indices[next]] = psFailed;
        if (gone || choice == TPluFailureChoice::Abort) {
            summary.Gone = gone;
            summary.AbortedAt = table.Id(positions[next]);
            return true;
        }
        // Skip moves past the refused record, and the loop writes the rest in a new connection.
        ++next;
    }
    return true;
}

namespace {

// Passes every question on and notes which row each answer was about.
class TChangeTracker : public TPluSaveDecisions {
public:
    // current_ starts at rows.size(), meaning no row, so a Failed or Sent call before any Sending
    // changes nothing. When an id appears twice, emplace keeps the first entry, so Sending always
    // points at that one.
    TChangeTracker(const PluTable& table, TPluSaveDecisions& inner, std::vector<TPluChangeOutcome>& rows,
                   std::vector<std::size_t> invalid)
        : table_(table), inner_(inner), rows_(rows), invalid_(std::move(invalid)), current_(rows.size())
    {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            index_.emplace(rows_[i].Row, i);
    }

    bool CancelRequested() override { return inner_.CancelRequested(); }
    void Sending(int position) override
    {
        // IndexOf gives rows_.size() for an id with no entry, and the guards in Failed and Sent
        // then skip the update.
        current_ = IndexOf(table_.Id(position));
        inner_.Sending(position);
    }
    // This relies on SavePluRowsFast calling Invalid in the same order in which SendPluChanges
    // built invalid_: both walk rows in order and pass over ids with no position.
    TPluInvalidChoice Invalid(const TPluSendOutcome& outcome) override
    {
        // The invalid rows are put in the order of the rows asked for.
        if (nextInvalid_ < invalid_.size()) {
            TPluChangeOutcome& row = rows_[invalid_[nextInvalid_++]];
            row.Result = TPluChangeResult::Invalid;
            row.Sent = outcome.Record;
        }
        return inner_.Invalid(outcome);
    }
    TPluFailureChoice Failed(const TPluSendOutcome& outcome) override
    {
        if (current_ < rows_.size()) {
            rows_[current_].Result = TPluChangeResult::Failed;
            rows_[current_].Sent = outcome.Record;
            rows_[current_].Error = outcome.Error;
        }
        return inner_.Failed(outcome);
    }
    void Sent(const TPluSendOutcome& outcome) override
    {
        if (current_ < rows_.size()) {
            rows_[current_].Result = TPluChangeResult::Unverified;
            rows_[current_].Sent = outcome.Record;
            rows_[current_].Error.clear();
        }
        inner_.Sent(outcome);
    }

private:
    std::size_t IndexOf(TPluRowId id) const
    {
        const auto it = index_.find(id);
        return it == index_.end() ? rows_.size() : it->second;
    }

    const PluTable& table_;
    TPluSaveDecisions& inner_;
    std::vector<TPluChangeOutcome>& rows_;
    std::vector<std::size_t> invalid_;
    std::unordered_map<TPluRowId, std::size_t> index_;
    std::size_t nextInvalid_ = 0;
    std::size_t current_;
};

} // namespace

int TPluChangesReport::Count(TPluChangeResult result) const
{
    return static_cast<int>(
        std::count_if(Rows.begin(), Rows.end(), [&](const TPluChangeOutcome& row) { return row.Result == result; }));
}

bool TPluChangesReport::AllVerified() const
{
    // An empty Rows gives true, since 0 equals 0.
    return Count(TPluChangeResult::Verified) == static_cast<int>(Rows.size());
}

bool SendPluChanges(const PluTable& table, const std::vector<TPluRowId>& rows, TEcrDevice& ecr,
                    const TPluSendLimits& limits, TPluSaveDecisions& decisions, TPluChangesReport& report)
{
    report = {};
    std::vector<std::size_t> invalid;
    // Mirrors the first pass of SavePluRowsFast: the same position test and the same check, so
    // each index in invalid matches one Invalid call.
    for (const TPluRowId id : rows) {
        const int position = table.Position(id);
        if (position < 0)
            continue;
        if (!PluRecordValid(PluRecordFromRow(table.Row(position)), limits))
            invalid.push_back(report.Rows.size());
        report.Rows.push_back({id, TPluChangeResult::NotSent, {}, {}, {}});
    }

    TChangeTracker tracker(table, decisions, report.Rows, std::move(invalid));
    TECR_PLU_List readBack;
    // False only when the tax list cannot be read. Every entry then stays NotSent and report.Save
    // holds Gone.
    if (!SavePluRowsFast(table, rows, ecr, limits, tracker, report.Save, &readBack))
        return false;

    // The register holds one record per number; the last read of a number is
    // what it holds after the run, so two rows of one number cannot both
    // verify.
    std::unordered_map<uint32_t, const TECR_PLU*> held;
    // The pointers point into readBack, which lives until this function returns. A later record of
    // the same number replaces an earlier one.
    for (const TECR_PLU& record : readBack)
        held[record.Number] = &record;
    // Only rows the tracker marked as sent are compared. Invalid, Failed and NotSent entries keep
    // their result.
    for (TPluChangeOutcome& row : report.Rows) {
        if (row.Result != TPluChangeResult::Unverified)
            continue;
        const auto it = held.find(row.Sent.Number);
        // The register returned no record of this number; the row stays Unverified, with the
        // device's last error.
        if (it == held.end()) {
            row.Error = ecr.LastError;
            continue;
        }
        row.Held = *it->second;
        // PluRecordsStoredEqual decides whether the two records match; Held is kept either way so
        // that the view can show the difference.
        row.Result = PluRecordsStoredEqual(row.Sent, row.Held) ? TPluChangeResult::Verified : TPluChangeResult::Differs;
    }
    return true;
}

std::vector<TPluRowId> AllPluRows(const PluTable& table)
{
    std::vector<TPluRowId> ids;
    // Positions run from 0 to Count()-1, so the ids follow the table's current order.
    ids.reserve(static_cast<std::size_t>(table.Count()));
    for (int position = 0; position < table.Count(); ++position)
        ids.push_back(table.Id(position));
    return ids;
}

void AppendPluRecords(const TECR_PLU_List& records, PluTable& table, TUsedBarcodes& barcodes,
                      const std::function<void(int index)>& entryStarting,
                      const std::function<void(int index)>& rowAppended)
{
    // Reserves for the worst case, every record appended, even though entries numbered 0 are later
    // passed over.
    table.Reserve(table.Count() + static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int index = static_cast<int>(i);
        // Runs for every entry, including the ones skipped below, so that index always counts the
        // records given.
        if (entryStarting)
            entryStarting(index);
        // A skipped entry gets no rowAppended call and adds no barcodes.
        if (records[i].Number == 0)
            continue;
        const TPluRow row = PluRowFromRecord(records[i]);
        // The row is appended before its barcodes are added, so if AddBarcodesOf throws, this row
        // is already in the table.
        table.AppendRow(row);
        barcodes.AddBarcodesOf(row.BARCODE);
        if (rowAppended)
            rowAppended(index);
    }
}
