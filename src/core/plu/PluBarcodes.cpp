/*
 * Splits a BARCODE text into barcodes and counts the barcodes in use, matched without regard to
 * case through a hash table. Add and Remove work on the code-page upper-case form. That form is
 * hashed by HashUpper, located by the private Find that probes slots_, and stored once in pool_,
 * with an entry in entries_ holding its occurrence count. Entries whose count falls to 0 stay in
 * the table and are reused if the barcode is added again, while the public lookups treat them as
 * absent. Clear empties everything but keeps the slot array's size.
 */
#include "core/plu/PluBarcodes.h"

#include "core/base/CodePage.h"
#include "core/base/TextUtil.h"
#include "core/device/EcrRecords.h"

#include <algorithm>

namespace {

// Calls each with every barcode of a BARCODE text. A text without a comma
// is its one barcode; others are split by SplitText, into scratch.
template <class Each>
void ForEachBarcode(std::string_view barcodeText, std::vector<std::string>& scratch, Each each)
{
    // A text that is empty or made only of blanks and control characters yields no barcode, not
    // one empty barcode.
    if (std::all_of(barcodeText.begin(), barcodeText.end(), IsBlankOrControl))
        return;
    // The common single-barcode case passes the text through without splitting it into scratch.
    if (barcodeText.find(',') == std::string_view::npos) {
        each(barcodeText);
        return;
    }
    // The same scratch vector serves every split, so a load reuses one vector instead of building
    // one per text.
    scratch.clear();
    SplitText(barcodeText, scratch, ',');
    for (const auto& barcode : scratch)
        each(barcode);
}

} // namespace

std::vector<std::string> PluBarcodes(std::string_view barcodeText)
{
    std::vector<std::string> list;
    std::vector<std::string> scratch;
    ForEachBarcode(barcodeText, scratch, [&](std::string_view barcode) { list.emplace_back(barcode); });
    return list;
}

namespace {

// FNV-1a over the upper-case bytes, then mixed so that the low bits, which
// pick the slot, depend on every byte.
uint32_t HashUpper(std::string_view upper)
{
    uint64_t h = 14695981039346656037ULL;
    for (char c : upper)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    // The shifts and the multiply fold the high bits into the low ones, because Find takes the
    // slot from hash & mask.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    return static_cast<uint32_t>(h ^ (h >> 33));
}

} // namespace

TUsedBarcodes::TSlot* TUsedBarcodes::Find(std::string_view upper, uint32_t hash)
{
    if (slots_.empty())
        return nullptr;
    // The slot count is a power of two (64, then doubled by Grow), so the mask wraps indices.
    // Linear probing stops at the first free slot, and one exists because Add keeps the table at
    // most half full.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        TSlot& slot = slots_[i];
        if (slot.entry == 0)
            return &slot;
        // Comparing the stored hash first skips most string comparisons against the pool.
        if (slot.hash == hash) {
            const TEntry& e = entries_[slot.entry - 1];
            if (std::string_view(pool_).substr(e.offset, e.length) == upper)
                return &slot;
        }
    }
}

const TUsedBarcodes::TEntry* TUsedBarcodes::Find(std::string_view barcode) const
{
    const std::string upper = CodePageUpperText(barcode);
    const TSlot* slot = const_cast<TUsedBarcodes*>(this)->Find(upper, HashUpper(upper));
    // A slot whose entry has count 0 is a barcode that was fully removed, and it is reported as
    // absent.
    if (!slot || slot->entry == 0 || entries_[slot->entry - 1].count == 0)
        return nullptr;
    return &entries_[slot->entry - 1];
}

void TUsedBarcodes::Grow()
{
    // The old slots are swapped out and reinserted by their stored hashes; entries_ and pool_ stay
    // as they are, so no barcode is rehashed or copied.
    std::vector<TSlot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const TSlot& slot : old) {
        if (slot.entry == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].entry != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void TUsedBarcodes::Add(std::string_view barcode)
{
    // Grows before inserting so that, counting emptied entries too, at most half the slots are
    // used. The first Add makes 64 slots, and an Add made when 32 entries exist grows the table to
    // 128.
    if ((entries_.size() + 1) * 2 > slots_.size())
        Grow();
    // The upper-case form goes to the pool's end at once and stays there
    // only when it is new.
    const std::size_t offset = pool_.size();
    AppendCodePageUpper(pool_, barcode);
    const std::string_view upper = std::string_view(pool_).substr(offset);
    const uint32_t hash = HashUpper(upper);
    TSlot* slot = Find(upper, hash);
    if (slot->entry == 0) {
        entries_.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(upper.size()), 0});
        *slot = {hash, static_cast<uint32_t>(entries_.size())};
    } else {
        // For a barcode already known, the copy just appended is cut off again, so the pool holds
        // each upper-case form once.
        pool_.resize(offset);
    }
    TEntry& e = entries_[slot->entry - 1];
    // When duplicates are refused, a barcode with a live occurrence throws before any count
    // changes; one whose count fell to 0 is accepted again.
    if (e.count > 0 && refuseDuplicates_)
        throw EDuplicateBarcode();
    ++e.count;
    ++count_;
}

void TUsedBarcodes::AddBarcodesOf(std::string_view barcodeText)
{
    ForEachBarcode(barcodeText, split_, [this](std::string_view barcode) { Add(barcode); });
}

bool TUsedBarcodes::Remove(std::string_view barcode)
{
    // Find returns null for a count of 0, so no count goes below zero; the entry cast back is one
    // of entries_, which this object owns.
    TEntry* e = const_cast<TEntry*>(Find(barcode));
    if (!e)
        return false;
    --e->count;
    --count_;
    return true;
}

void TUsedBarcodes::RemoveBarcodesOf(std::string_view barcodeText)
{
    // Barcodes that are not in the list are passed over without error.
    ForEachBarcode(barcodeText, split_, [this](std::string_view barcode) { Remove(barcode); });
}

bool TUsedBarcodes::Contains(std::string_view barcode) const { return Find(barcode) != nullptr; }

int TUsedBarcodes::Occurrences(std::string_view barcode) const
{
    const TEntry* e = Find(barcode);
    return e ? e->count : 0;
}

void TUsedBarcodes::Clear()
{
    // The room stays for the next load, which is usually of the same size.
    std::fill(slots_.begin(), slots_.end(), TSlot());
    entries_.clear();
    pool_.clear();
    count_ = 0;
}
