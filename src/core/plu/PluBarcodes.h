#pragma once
// The barcodes of a PLU list: a BARCODE text split into its barcodes, and
// the list of barcodes in use that the loads and the edit dialogs keep
// beside the table to refuse a barcode that is already taken.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The barcodes of a BARCODE text: SplitText at every comma, segments kept
// as they are (empty ones too). A text that is blank after removing
// surrounding blanks has none.
std::vector<std::string> PluBarcodes(std::string_view barcodeText);

// The exact error text of a duplicate in the list that refuses duplicates.
inline constexpr const char* kDuplicateBarcodeError = "String list does not allow duplicates";

class EDuplicateBarcode : public std::runtime_error {
public:
    EDuplicateBarcode() : std::runtime_error(kDuplicateBarcodeError) {}
};

// UsedBarcodes: the barcodes in use, looked up without regard to case. It
// starts accepting duplicates (one entry per occurrence). RefuseDuplicates()
// switches it for good to refusing them: from then on Add of a barcode that
// is in the list throws EDuplicateBarcode and adds nothing. Every operation
// is constant time on average.
class TUsedBarcodes {
public:
    void Add(std::string_view barcode);
    // Adds each barcode of a BARCODE text (PluBarcodes) in order; stops at
    // the first duplicate that is refused (those before it stay added).
    void AddBarcodesOf(std::string_view barcodeText);
    // Removes one occurrence; false when there was none.
    bool Remove(std::string_view barcode);
    // Removes one occurrence of each barcode of a BARCODE text.
    void RemoveBarcodesOf(std::string_view barcodeText);
    bool Contains(std::string_view barcode) const;
    int Occurrences(std::string_view barcode) const;
    int Count() const { return count_; }
    void Clear();

    void RefuseDuplicates() { refuseDuplicates_ = true; }
    bool RefusesDuplicates() const { return refuseDuplicates_; }

private:
    // The barcodes' upper-case forms, each once, in one text pool, found
    // through an open-addressing table of small slots: a load adds tens of
    // thousands of barcodes, and slots that stay in the cache keep that
    // cheaper than a node per barcode would.
    struct TEntry {
        uint32_t offset; // in pool_
        uint32_t length;
        int count;       // occurrences; 0 once all were removed
    };
    struct TSlot {
        uint32_t hash = 0;
        uint32_t entry = 0; // index into entries_ + 1; 0: free
    };
    TSlot* Find(std::string_view upper, uint32_t hash);
    const TEntry* Find(std::string_view barcode) const;
    void Grow();

    std::vector<TSlot> slots_;
    std::vector<TEntry> entries_;
    std::string pool_;
    std::vector<std::string> split_;
    int count_ = 0;
    bool refuseDuplicates_ = false;
};
