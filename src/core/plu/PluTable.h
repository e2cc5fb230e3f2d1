#pragma once
// The PLU list the user edits: an in-memory table of PLU rows stored with
// the field rules of core/plu/PluFields.h. The fields and the list of
// barcodes in use (core/plu/PluBarcodes.h) come with this header.
//
// Rows have two orders. The creation order is the order in which rows were
// appended; each row keeps a TPluRowId from creation to removal, ids grow
// with creation, so sorting ids gives the creation order (the grid's
// selection is walked in it). The current order is what the grid shows and
// what files are written in; Sort reorders it once, and rows appended later
// go to its end. Positions (0 .. Count()-1) index the current order.
//
//   PluTable table;
//   TPluRow row;
//   row.SetInt(TPluField::NUMB, 7);            // throws EPluFieldError on 0
//   row.SetText(TPluField::NAME, "Milk");      // cut to 20 bytes
//   table.AppendRow(row);                      // the new row becomes current
//   table.Sort(TPluField::NAME, true);
//   int at = table.Find(TPluField::NAME, "mi"); // 0

#include "core/plu/PluBarcodes.h"
#include "core/plu/PluFields.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

using TPluRowId = int64_t;
inline constexpr TPluRowId kNoPluRow = -1;

// Told of every change, so that a grid model can follow. Structural changes
// come in Begin/End pairs around the change; while updates are suspended
// (BeginUpdate) they are held back and the observer gets one reset (when rows
// were appended, removed, cleared or sorted) or one RowsChanged over the
// changed span, and one CurrentChanged, when the last EndUpdate comes.
class TPluTableObserver {
public:
    virtual ~TPluTableObserver() = default;
    virtual void BeginReset() {}
    virtual void EndReset() {}
    virtual void BeginAppend(int /*position*/) {} // the new row's position, = Count() before
    virtual void EndAppend() {}
    virtual void BeginRemove(int /*position*/) {}
    virtual void EndRemove() {}
    // Sort: the same rows in another order. Map what must survive through
    // Id() before and Position() after.
    virtual void BeginReorder() {}
    virtual void EndReorder() {}
    virtual void RowsChanged(int /*first*/, int /*last*/) {}
    virtual void CurrentChanged(int /*position*/) {}
};

class PluTable {
public:
    PluTable();
    ~PluTable();
    PluTable(const PluTable&) = delete;
    PluTable& operator=(const PluTable&) = delete;

    // Open and closed: the view opens the table when it opens and closes it
    // when it closes. Closing empties it. A closed table has no rows and
    // refuses appends (std::logic_error). A new table is open.
    void Open();
    void Close();
    bool IsOpen() const { return open_; }

    int Count() const { return static_cast<int>(order_.size()); }
    bool Empty() const { return order_.empty(); }
    // The row at a position of the current order; the reference holds until
    // the next change of the table.
    const TPluRow& Row(int position) const;

    // Appends after the last row of the current order; the row is stored
    // with the table's rules (NUMB and PRICE_SELL in range, texts cut) and
    // becomes current. Throws EPluFieldError with nothing appended.
    int AppendRow(TPluRow row);
    // Replaces the row at a position (the edit-and-post of a row), with the
    // same rules; on EPluFieldError the row keeps its old values.
    void SetRow(int position, TPluRow row);
    // Removes one row. The current row stays on the same row, or moves to
    // the row that took the removed one's place.
    void RemoveRow(int position);
    // Removes every row; ids of removed rows are never given again.
    void Clear();
    // Room for this many rows, before a long load.
    void Reserve(int rows);

    // Creation order.
    TPluRowId Id(int position) const;
    // The current position of a row; -1 when it is no longer in the table.
    int Position(TPluRowId id) const;
    // Positions (a grid selection) as the rows' ids in creation order.
    std::vector<TPluRowId> CreationOrder(const std::vector<int>& positions) const;

    // The current row: -1 only when the table is empty.
    int Current() const { return current_; }
    void SetCurrent(int position);
    const TPluRow& CurrentRow() const { return Row(current_); }
    // A bookmark is the current row's id; GotoBookmark returns false, and
    // leaves the current row, when that row is gone.
    TPluRowId Bookmark() const { return current_ < 0 ? kNoPluRow : Id(current_); }
    bool GotoBookmark(TPluRowId bookmark);

    // One-time stable sort of the rows present on one field; text without
    // regard to case (CodePageCompareNoCase). The current row stays the same
    // row.
    void Sort(TPluField field, bool ascending);

    // The first position, in the current order, whose field matches: text
    // fields begin with the text without regard to case; numeric fields
    // equal the number. -1 when none does.
    int Find(TPluField field, std::string_view textPrefix) const;
    int Find(TPluField field, double number) const;
    // Find, and make the found row current; false (current row kept) when
    // none matches.
    bool Locate(TPluField field, std::string_view textPrefix);
    bool Locate(TPluField field, double number);

    // Rows by number: the first in the current order (-1 when none), and all
    // of them in the current order. Constant time on average.
    int FindNumber(int numb) const;
    std::vector<int> PositionsWithNumber(int numb) const;

    // The number offered to a new PLU: the highest NUMB of the rows not
    // marked deleted, plus 1; 1 when there is none. Not checked against the
    // limit: 30000 can be proposed.
    int ProposeNumber() const;

    // Marks a row deleted (PluFlagsMarkedDeleted of its FLAGS).
    void MarkDeleted(int position);

    // Moves on with every change of the rows' content (append, replace,
    // remove, clear), not with sorting or the current row: whoever noted it
    // when the list was kept somewhere knows whether it changed since.
    uint64_t Revision() const { return revision_; }

    // Grid updates held back between the two; calls nest. Use TPluUpdateGuard.
    void BeginUpdate();
    void EndUpdate();

    void AddObserver(TPluTableObserver* observer);
    void RemoveObserver(TPluTableObserver* observer);

private:
    struct TPending;

    uint32_t SlotAt(int position) const;
    static void Normalize(TPluRow& row);
    void IndexNumber(int numb, uint32_t slot);
    void UnindexNumber(int numb, uint32_t slot);
    void RebuildPositions(std::size_t from);
    template <class Each>
    void Notify(Each each);
    bool BeginStructure();
    void NotifyRowsChanged(int first, int last);
    void MoveCurrent(int position, bool always);

    std::vector<TPluRow> slots_;               // creation order; removed rows stay as empty holes
    std::vector<uint32_t> order_;              // current order: slot per position
    std::vector<int> positionOfSlot_;          // -1 for a removed slot
    std::vector<uint32_t> headByNumber_;       // NUMB -> a slot with it; chained through
    std::vector<uint32_t> nextSameNumber_;     //   nextSameNumber_ per slot
    TPluRowId idBase_ = 0;                     // id of slot 0
    int current_ = -1;
    bool open_ = true;
    uint64_t revision_ = 0;
    int updateDepth_ = 0;
    std::unique_ptr<TPending> pending_;
    std::vector<TPluTableObserver*> observers_;
};

// Suspends grid updates for a scope.
class TPluUpdateGuard {
public:
    explicit TPluUpdateGuard(PluTable& table) : table_(table) { table_.BeginUpdate(); }
    ~TPluUpdateGuard() { table_.EndUpdate(); }
    TPluUpdateGuard(const TPluUpdateGuard&) = delete;
    TPluUpdateGuard& operator=(const TPluUpdateGuard&) = delete;

private:
    PluTable& table_;
};
