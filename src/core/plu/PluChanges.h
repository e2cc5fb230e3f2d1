#pragma once
// What the register is known to hold, and which rows of the PLU list differ
// from it. The view keeps one TPluRegisterState beside its table: filled by
// a register read ("Load from ECR", "Compare with ECR"), brought up to date
// by the rows a send wrote and read back, emptied when nothing is known.
//
// A row is compared as the register would hold it after the row was sent:
// the row's record (PluRecordFromRow, so VAT group 1 is already 2) against
// the known record taken through the same conversion (PluRowFromRecord, then
// PluRecordFromRow), both as the lines of the register's PLU file. So a row
// loaded from the register is unchanged even when the register holds VAT
// group 1 or a name longer than the table keeps, and a row edited back to
// its old values is unchanged again.
//
// The alte taxe: the register's file holds an id and a name, the row a name
// only; the id is looked up in the register's tax list when the row is sent.
// The change mark goes by the name (the id is taken as equal), so a mark
// never needs the tax list; the check after a send (SendPluChanges) compares
// the whole record, id included.

#include "core/device/EcrRecords.h"
#include "core/plu/PluTable.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

enum class TPluChange {
    Unchanged, // the register holds what a send of the row would write
    Changed,   // the register holds the number, with other values
    New,       // the register is not known to hold the number
};

// The record as the register stores it: equal exactly when the lines of the
// two PLU files are equal (the price at the file's 15 digits, pay types 0
// and 1 alike, and so on).
bool PluRecordsStoredEqual(const TECR_PLU& a, const TECR_PLU& b);

class TPluRegisterState {
public:
    // Nothing known: every row is new.
    void Clear();
    // The register's whole PLU store as a read gave it; entries numbered 0
    // (left by an interrupted read) are passed over.
    void Assign(const TECR_PLU_List& records);
    // One record the register was seen to hold (a record read back after a
    // send): it replaces what was known of its number.
    void Remember(const TECR_PLU& record);

    bool Empty() const { return records_.empty(); }
    int Count() const { return static_cast<int>(records_.size()); }
    // The known record of a number as the register holds it; null when none.
    const TECR_PLU* Find(uint32_t number) const;

    TPluChange Compare(const TPluRow& row) const;

    // The numbers the register holds that no row of the table has, ascending.
    std::vector<uint32_t> MissingFrom(const PluTable& table) const;

private:
    struct TKnown {
        TECR_PLU Held;     // as read
        TECR_PLU AsSent;   // what sending the loaded row would write
    };
    std::unordered_map<uint32_t, TKnown> records_;
};

struct TPluChangeCount {
    int Changed = 0;
    int New = 0;
};

// The ids of the rows that are not Unchanged, in the table's current order
// (what "Send changes" sends), and their count by kind.
std::vector<TPluRowId> ChangedPluRows(const PluTable& table, const TPluRegisterState& state,
                                      TPluChangeCount* count = nullptr);
