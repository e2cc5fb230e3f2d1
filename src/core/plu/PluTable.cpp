/*
 * Keeps rows in slots_ in creation order, with order_ mapping each position of the current order
 * to a slot and positionOfSlot_ mapping back; RebuildPositions restores that reverse map after
 * removes and sorts. A chain per NUMB (headByNumber_ and nextSameNumber_) finds rows by number
 * without scanning. Changes bracket structural work with observer Begin/End calls through
 * BeginStructure, NotifyRowsChanged and MoveCurrent, which hold notices in pending_ while
 * updateDepth_ is above zero for EndUpdate to send at once. A row id is idBase_ plus its slot.
 */
#include "core/plu/PluTable.h"

#include "core/base/CodePage.h"

#include <algorithm>
#include <climits>

namespace {

// Ends a chain of same-number slots and marks a number no slot has.
constexpr uint32_t kNoSlot = UINT32_MAX;

// Sorts the keys of the slots stably and puts the slots in that order.
template <class Key>
void StableOrder(std::vector<std::pair<Key, uint32_t>>& keys, bool ascending, std::vector<uint32_t>& order)
{
    using K = std::pair<Key, uint32_t>;
    // Descending compares b before a rather than reversing the sorted list, so rows with equal
    // keys keep their previous relative order either way.
    if (ascending)
        std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return a.first < b.first; });
    else
        std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return b.first < a.first; });
    // order must already hold keys.size() entries; callers pass order_, whose size equals the
    // number of keys.
    for (std::size_t p = 0; p < keys.size(); ++p)
        order[p] = keys[p].second;
}

} // namespace

// What suspended updates have held back.
struct PluTable::TPending {
    bool resetBegun = false;
    // INT_MAX and -1 mean no changed row is held; each held change widens the span through min and
    // max.
    int changedFirst = INT_MAX;
    int changedLast = -1;
    bool currentChanged = false;
};

// One chain head per NUMB from 0 to kMaxPluNumb, indexed by the number itself.
PluTable::PluTable() : headByNumber_(kMaxPluNumb + 1, kNoSlot), pending_(std::make_unique<TPending>()) {}

PluTable::~PluTable() = default;

void PluTable::Open() { open_ = true; }

void PluTable::Close()
{
    // Clear runs while the table is still open and notifies observers of the reset.
    Clear();
    open_ = false;
}

uint32_t PluTable::SlotAt(int position) const
{
    if (position < 0 || position >= Count())
        throw std::out_of_range("PLU row position " + std::to_string(position) + " of " + std::to_string(Count()));
    return order_[static_cast<std::size_t>(position)];
}

const TPluRow& PluTable::Row(int position) const { return slots_[SlotAt(position)]; }

void PluTable::Normalize(TPluRow& row)
{
    // The members can be written directly, so the rules are applied again
    // here; the integer members' types hold their other ranges.
    row.SetInt(TPluField::NUMB, row.NUMB);
    row.SetFloat(TPluField::PRICE_SELL, row.PRICE_SELL);
    // Only texts longer than their field's width are written again, and SetText cuts them to that
    // width.
    for (int i = 0; i < kPluFieldCount; ++i) {
        const TPluFieldInfo& info = PluFieldInfo(static_cast<TPluField>(i));
        if (info.Type == TPluFieldType::Text && row.Text(info.Field).size() > static_cast<std::size_t>(info.Width))
            row.SetText(info.Field, std::string(row.Text(info.Field)));
    }
}

void PluTable::IndexNumber(int numb, uint32_t slot)
{
    // The new slot goes to the head, so a chain runs newest slot first, not in position order;
    // readers take the minimum or sort.
    nextSameNumber_[slot] = headByNumber_[static_cast<std::size_t>(numb)];
    headByNumber_[static_cast<std::size_t>(numb)] = slot;
}

void PluTable::UnindexNumber(int numb, uint32_t slot)
{
    // Walking a pointer to the link lets removing the head and removing a later slot be the same
    // step; a slot not in the chain leaves it unchanged.
    uint32_t* link = &headByNumber_[static_cast<std::size_t>(numb)];
    while (*link != kNoSlot && *link != slot)
        link = &nextSameNumber_[*link];
    if (*link == slot)
        *link = nextSameNumber_[slot];
}

void PluTable::RebuildPositions(std::size_t from)
{
    for (std::size_t p = from; p < order_.size(); ++p)
        positionOfSlot_[order_[p]] = static_cast<int>(p);
}

template <class Each>
void PluTable::Notify(Each each)
{
    for (auto* observer : std::vector<TPluTableObserver*>(observers_))
        each(*observer);
}

// True tells the caller to send its own Begin/End pair; while suspended, the first structural
// change sends BeginReset once and EndUpdate sends the matching EndReset.
bool PluTable::BeginStructure()
{
    if (updateDepth_ == 0)
        return true;
    if (!pending_->resetBegun) {
        pending_->resetBegun = true;
        Notify([](TPluTableObserver& o) { o.BeginReset(); });
    }
    return false;
}

void PluTable::NotifyRowsChanged(int first, int last)
{
    if (updateDepth_ > 0) {
        // Example: held changes at position 5 and then 2 leave first 2 and last 5.
        pending_->changedFirst = std::min(pending_->changedFirst, first);
        pending_->changedLast = std::max(pending_->changedLast, last);
        return;
    }
    Notify([&](TPluTableObserver& o) { o.RowsChanged(first, last); });
}

void PluTable::MoveCurrent(int position, bool always)
{
    // always forces the notice when the position stays the same but the row there may differ, as
    // after a remove, clear or sort.
    if (position == current_ && !always)
        return;
    current_ = position;
    if (updateDepth_ > 0)
        pending_->currentChanged = true;
    else
        Notify([&](TPluTableObserver& o) { o.CurrentChanged(position); });
}

int PluTable::AppendRow(TPluRow row)
{
    if (!open_)
        throw std::logic_error("the PLU table is closed");
    // Normalizing before any state changes means a thrown EPluFieldError leaves rows, revision and
    // observers untouched.
    Normalize(row);
    const int position = Count();
    ++revision_;
    const bool tell = BeginStructure();
    if (tell)
        Notify([&](TPluTableObserver& o) { o.BeginAppend(position); });
    const auto slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back(std::move(row));
    nextSameNumber_.push_back(kNoSlot);
    positionOfSlot_.push_back(position);
    order_.push_back(slot);
    // Uses the stored row's NUMB, since row was moved from.
    IndexNumber(slots_.back().NUMB, slot);
    if (tell)
        Notify([](TPluTableObserver& o) { o.EndAppend(); });
    MoveCurrent(position, false);
    return position;
}

void PluTable::SetRow(int position, TPluRow row)
{
    const uint32_t slot = SlotAt(position);
    // Normalized before the assignment so an exception keeps the old values; the number index
    // changes only when NUMB does.
    Normalize(row);
    TPluRow& target = slots_[slot];
    ++revision_;
    const int oldNumb = target.NUMB;
    target = std::move(row);
    if (target.NUMB != oldNumb) {
        UnindexNumber(oldNumb, slot);
        IndexNumber(target.NUMB, slot);
    }
    NotifyRowsChanged(position, position);
}

void PluTable::RemoveRow(int position)
{
    const uint32_t slot = SlotAt(position);
    ++revision_;
    const bool tell = BeginStructure();
    if (tell)
        Notify([&](TPluTableObserver& o) { o.BeginRemove(position); });
    UnindexNumber(slots_[slot].NUMB, slot);
    // The slot stays as an empty hole so later slots keep their ids; positionOfSlot_ at -1 makes
    // Position report the row gone.
    slots_[slot] = TPluRow();
    positionOfSlot_[slot] = -1;
    order_.erase(order_.begin() + position);
    // Positions before the removed one are unchanged; every later one moves down by one.
    RebuildPositions(static_cast<std::size_t>(position));
    if (tell)
        Notify([](TPluTableObserver& o) { o.EndRemove(); });
    // Example: current 5, remove 2, current becomes 4; removing the last row while it is current
    // steps back to the new last row, and an empty table gives -1.
    int current = current_;
    if (current > position)
        --current;
    current = std::min(current, Count() - 1);
    MoveCurrent(current, true);
}

void PluTable::Clear()
{
    ++revision_;
    const bool tell = BeginStructure();
    if (tell)
        Notify([](TPluTableObserver& o) { o.BeginReset(); });
    // Example: ten slots held ids 0 to 9; idBase_ becomes 10, so the next appended row gets id 10
    // and old ids no longer map to a slot.
    idBase_ += static_cast<TPluRowId>(slots_.size());
    slots_.clear();
    nextSameNumber_.clear();
    positionOfSlot_.clear();
    order_.clear();
    std::fill(headByNumber_.begin(), headByNumber_.end(), kNoSlot);
    if (tell)
        Notify([](TPluTableObserver& o) { o.EndReset(); });
    MoveCurrent(-1, true);
}

void PluTable::Reserve(int rows)
{
    // A negative count reserves nothing; each size is read before that vector's reserve.
    const auto n = static_cast<std::size_t>(std::max(rows, 0));
    slots_.reserve(slots_.size() + n);
    nextSameNumber_.reserve(slots_.size() + n);
    positionOfSlot_.reserve(slots_.size() + n);
    order_.reserve(order_.size() + n);
}

TPluRowId PluTable::Id(int position) const { return idBase_ + static_cast<TPluRowId>(SlotAt(position)); }

int PluTable::Position(TPluRowId id) const
{
    const TPluRowId slot = id - idBase_;
    // id < 0 covers kNoPluRow; a removed slot still falls in range and yields -1 through
    // positionOfSlot_.
    if (id < 0 || slot < 0 || slot >= static_cast<TPluRowId>(slots_.size()))
        return -1;
    return positionOfSlot_[static_cast<std::size_t>(slot)];
}

std::vector<TPluRowId> PluTable::CreationOrder(const std::vector<int>& positions) const
{
    std::vector<TPluRowId> ids;
    ids.reserve(positions.size());
    // Id throws std::out_of_range on a bad position; the same position given twice yields one id
    // after unique.
    for (int p : positions)
        ids.push_back(Id(p));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void PluTable::SetCurrent(int position)
{
    // Called only for its range check, which throws on a bad position.
    SlotAt(position);
    MoveCurrent(position, false);
}

bool PluTable::GotoBookmark(TPluRowId bookmark)
{
    const int position = Position(bookmark);
    if (position < 0)
        return false;
    MoveCurrent(position, false);
    return true;
}

void PluTable::Sort(TPluField field, bool ascending)
{
    if (Count() < 2)
        return;
    // The current row's id is taken before reordering and mapped back to its new position
    // afterwards; revision_ is not advanced, since the content stays the same.
    const TPluRowId currentId = Bookmark();
    const bool tell = BeginStructure();
    if (tell)
        Notify([](TPluTableObserver& o) { o.BeginReorder(); });
    if (PluFieldIsText(field)) {
        // Upper-case keys: their plain byte order is the order without
        // regard to case.
        std::vector<std::pair<std::string, uint32_t>> keys;
        keys.reserve(order_.size());
        for (uint32_t slot : order_)
            keys.emplace_back(CodePageUpperText(slots_[slot].Text(field)), slot);
        StableOrder(keys, ascending, order_);
    } else {
        std::vector<std::pair<double, uint32_t>> keys;
        keys.reserve(order_.size());
        for (uint32_t slot : order_)
            keys.emplace_back(slots_[slot].Number(field), slot);
        StableOrder(keys, ascending, order_);
    }
    RebuildPositions(0);
    if (tell)
        Notify([](TPluTableObserver& o) { o.EndReorder(); });
    MoveCurrent(Position(currentId), true);
}

int PluTable::Find(TPluField field, std::string_view textPrefix) const
{
    // PluFieldWrongType is called when the field is numeric; the scan is linear in the current
    // order.
    if (!PluFieldIsText(field))
        PluFieldWrongType(field, "a text");
    for (int p = 0; p < Count(); ++p)
        if (CodePageStartsNoCase(slots_[order_[static_cast<std::size_t>(p)]].Text(field), textPrefix))
            return p;
    return -1;
}

int PluTable::Find(TPluField field, double number) const
{
    if (PluFieldIsText(field))
        PluFieldWrongType(field, "a number");
    // Exact equality of doubles, as Number returns them.
    for (int p = 0; p < Count(); ++p)
        if (slots_[order_[static_cast<std::size_t>(p)]].Number(field) == number)
            return p;
    return -1;
}

bool PluTable::Locate(TPluField field, std::string_view textPrefix)
{
    const int p = Find(field, textPrefix);
    if (p >= 0)
        MoveCurrent(p, false);
    return p >= 0;
}

bool PluTable::Locate(TPluField field, double number)
{
    const int p = Find(field, number);
    if (p >= 0)
        MoveCurrent(p, false);
    return p >= 0;
}

std::vector<int> PluTable::PositionsWithNumber(int numb) const
{
    std::vector<int> positions;
    // The range check keeps the direct index into headByNumber_ in bounds; the chain is newest
    // first, hence the sort.
    if (numb < kMinPluNumb || numb > kMaxPluNumb)
        return positions;
    for (uint32_t s = headByNumber_[static_cast<std::size_t>(numb)]; s != kNoSlot; s = nextSameNumber_[s])
        positions.push_back(positionOfSlot_[s]);
    std::sort(positions.begin(), positions.end());
    return positions;
}

int PluTable::FindNumber(int numb) const
{
    int first = -1;
    if (numb < kMinPluNumb || numb > kMaxPluNumb)
        return first;
    // The chain is not in position order, so the smallest position is taken over the whole chain.
    for (uint32_t s = headByNumber_[static_cast<std::size_t>(numb)]; s != kNoSlot; s = nextSameNumber_[s])
        if (first < 0 || positionOfSlot_[s] < first)
            first = positionOfSlot_[s];
    return first;
}

int PluTable::ProposeNumber() const
{
    // Rows marked deleted are skipped; with none left the result is 1.
    int highest = 0;
    for (uint32_t slot : order_)
        if (!slots_[slot].Deleted())
            highest = std::max<int>(highest, slots_[slot].NUMB);
    return highest + 1;
}

void PluTable::MarkDeleted(int position)
{
    // Going through SetRow advances the revision and notifies observers like any edit.
    TPluRow row = Row(position);
    row.FLAGS = PluFlagsMarkedDeleted(row.FLAGS);
    SetRow(position, row);
}

void PluTable::BeginUpdate() { ++updateDepth_; }

void PluTable::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    // pending_ is emptied before any notice, so an observer that suspends updates again starts
    // from a clean record.
    TPending done = *pending_;
    *pending_ = TPending();
    // A reset covers any held row changes, so only the current row is told after it.
    if (done.resetBegun) {
        Notify([](TPluTableObserver& o) { o.EndReset(); });
        Notify([&](TPluTableObserver& o) { o.CurrentChanged(current_); });
        return;
    }
    if (done.changedLast >= 0)
        Notify([&](TPluTableObserver& o) { o.RowsChanged(done.changedFirst, std::min(done.changedLast, Count() - 1)); });
    if (done.currentChanged)
        Notify([&](TPluTableObserver& o) { o.CurrentChanged(current_); });
}

void PluTable::AddObserver(TPluTableObserver* observer)
{
    // An observer added twice is kept once.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void PluTable::RemoveObserver(TPluTableObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}
