/*
 * Remembers the PLU records the register holds and compares table rows against them to find what
 * needs sending. For each number, TPluRegisterState keeps the record as read and the same record
 * passed through a row and back, so that a row is compared against what a row can express.
 * Compare, MissingFrom and ChangedPluRows read that state alongside a PluTable. Two records count
 * as equal when PluFileLines renders them alike.
 */
#include "core/plu/PluChanges.h"

#include "core/plu/PluTransfer.h"

#include <algorithm>

// Equality is whatever PluFileLines writes, so fields it leaves out never make two records differ.
bool PluRecordsStoredEqual(const TECR_PLU& a, const TECR_PLU& b) { return PluFileLines(a) == PluFileLines(b); }

void TPluRegisterState::Clear() { records_.clear(); }

void TPluRegisterState::Assign(const TECR_PLU_List& records)
{
    records_.clear();
    records_.reserve(records.size());
    for (const TECR_PLU& record : records)
        if (record.Number != 0)
            Remember(record);
}

void TPluRegisterState::Remember(const TECR_PLU& record)
{
    TKnown known{record, record};
    try {
        // The round trip through a row reshapes the record into what a row can hold, so an
        // unedited row later compares equal to AsSent. AlteTaxeId is then copied back from the
        // record as read.
        known.AsSent = PluRecordFromRow(PluRowFromRecord(record));
        known.AsSent.AlteTaxeId = record.AlteTaxeId;
    } catch (const EPluFieldError&) {
        // No row can hold it (a number beyond the table's range): compared
        // as it is, it equals no row.
    }
    // A later record with the same number replaces the earlier one.
    records_.insert_or_assign(record.Number, std::move(known));
}

const TECR_PLU* TPluRegisterState::Find(uint32_t number) const
{
    const auto it = records_.find(number);
    return it == records_.end() ? nullptr : &it->second.Held;
}

TPluChange TPluRegisterState::Compare(const TPluRow& row) const
{
    const auto it = records_.find(static_cast<uint32_t>(row.NUMB));
    if (it == records_.end())
        return TPluChange::New;
    TECR_PLU sent = PluRecordFromRow(row);
    // The row's AlteTaxeId is replaced by the remembered one, so this field alone never makes a
    // row Changed.
    sent.AlteTaxeId = it->second.AsSent.AlteTaxeId;
    return PluRecordsStoredEqual(sent, it->second.AsSent) ? TPluChange::Unchanged : TPluChange::Changed;
}

std::vector<uint32_t> TPluRegisterState::MissingFrom(const PluTable& table) const
{
    std::vector<uint32_t> missing;
    for (const auto& [number, known] : records_)
        if (number > static_cast<uint32_t>(kMaxPluNumb) || table.FindNumber(static_cast<int>(number)) < 0)
            missing.push_back(number);
    std::sort(missing.begin(), missing.end());
    return missing;
}

std::vector<TPluRowId> ChangedPluRows(const PluTable& table, const TPluRegisterState& state, TPluChangeCount* count)
{
    std::vector<TPluRowId> rows;
    TPluChangeCount counted;
    for (int position = 0; position < table.Count(); ++position) {
        const TPluChange change = state.Compare(table.Row(position));
        if (change == TPluChange::Unchanged)
            continue;
        rows.push_back(table.Id(position));
        // The counts are gathered locally and written only at the end, and only when count is not
        // null.
        ++(change == TPluChange::New ? counted.New : counted.Changed);
    }
    if (count)
        *count = counted;
    return rows;
}
