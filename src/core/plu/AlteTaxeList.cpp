/*
 * Keeps the editable list of alte taxe rows with its current position and writes it to the
 * register row by row. Every change to TAlteTaxeTable ends in Notify, so a listener sees each one.
 * LoadAlteTaxeRows fills the table from the register's list, AlteTaxeRecordFromRow turns a row
 * back into a record, and SaveAlteTaxeRow writes one row. SaveAllAlteTaxes walks the rows through
 * SaveAlteTaxeRow and consults the decisions object before each row and after each outcome.
 */
#include "core/plu/AlteTaxeList.h"

#include <algorithm>
#include <exception>

EAlteTaxeFieldError::EAlteTaxeFieldError(int64_t value)
    : std::runtime_error("Field NUMB: " + std::to_string(value) + " is outside the allowed range " +
                         std::to_string(kMinAlteTaxeNumb) + " to " + std::to_string(kMaxAlteTaxeNumb) + ".")
{
}

int TAlteTaxeTable::Append(std::optional<int64_t> numb, std::string_view name)
{
    // The check runs before anything is built, so a refused number leaves the rows and the current
    // position untouched and sends no notification.
    if (numb && (*numb < kMinAlteTaxeNumb || *numb > kMaxAlteTaxeNumb))
        throw EAlteTaxeFieldError(*numb);
    TAlteTaxeRow row;
    if (numb)
        row.NUMB = static_cast<int32_t>(*numb);
    // substr cuts by bytes, the table's unit for the name; shorter names are kept whole.
    row.NAME = std::string(name.substr(0, kAlteTaxeNameWidth));
    rows_.push_back(std::move(row));
    current_ = Count() - 1;
    Notify();
    return current_;
}

void TAlteTaxeTable::SetName(int position, std::string_view name)
{
    // at() throws std::out_of_range for a bad position before Notify runs.
    rows_.at(static_cast<std::size_t>(position)).NAME = std::string(name.substr(0, kAlteTaxeNameWidth));
    Notify();
}

void TAlteTaxeTable::ClearRow(int position)
{
    rows_.at(static_cast<std::size_t>(position)) = TAlteTaxeRow{};
    Notify();
}

void TAlteTaxeTable::RemoveRow(int position)
{
    rows_.at(static_cast<std::size_t>(position)); // out of range throws, as ClearRow does
    rows_.erase(rows_.begin() + position);
    // Removing the last row moves current back by one; emptying the table gives Count() - 1 = -1.
    if (current_ >= Count())
        current_ = Count() - 1;
    Notify();
}

void TAlteTaxeTable::Clear()
{
    rows_.clear();
    current_ = -1;
    Notify();
}

void TAlteTaxeTable::SetCurrent(int position)
{
    // Out-of-range positions, -1 included, are ignored, which lets SaveAllAlteTaxes restore a
    // current row that may no longer exist.
    if (position >= 0 && position < Count())
        current_ = position;
}

int32_t TAlteTaxeTable::HighestNumber() const
{
    // Starting at 0 is what makes a table without numbers answer 0; Append keeps every number at
    // least 1.
    int32_t highest = 0;
    for (const TAlteTaxeRow& row : rows_)
        if (row.NUMB)
            highest = std::max(highest, *row.NUMB);
    return highest;
}

void LoadAlteTaxeRows(const TECR_ALTETAXE_List& taxes, TAlteTaxeTable& table,
                      const std::function<void(int index)>& entryStarting)
{
    table.Clear();
    for (std::size_t i = 0; i < taxes.size(); ++i) {
        if (entryStarting)
            entryStarting(static_cast<int>(i));
        // Entries with an empty name get no row, yet entryStarting still runs for them, so index
        // counts the register's entries, not rows.
        if (!taxes[i].Name.empty())
            table.Append(taxes[i].Number, taxes[i].Name);
    }
}

TECR_ALTETAXE AlteTaxeRecordFromRow(const TAlteTaxeRow& row, int32_t pending)
{
    TECR_ALTETAXE tax;
    // A row without a number, or with 0, takes pending, e.g. an empty NUMB with pending 31 writes
    // number 31 while NumberText stays empty.
    tax.Number = row.NUMB && *row.NUMB != 0 ? *row.NUMB : pending;
    tax.Name = row.NAME;
    tax.NumberText = row.NUMB ? std::to_string(*row.NUMB) : std::string();
    return tax;
}

int SaveAlteTaxeRow(TEcrDevice& ecr, TAlteTaxeTable& table, int position, int32_t pending, int32_t& number)
{
    try {
        const TECR_ALTETAXE tax = AlteTaxeRecordFromRow(table.Row(position), pending);
        // number is set before the write, so on failure the caller learns which number was
        // attempted; if Row throws, number keeps the caller's value.
        number = tax.Number;
        if (!ecr.WriteSingleAlteTaxe(tax)) {
            table.Clear();
            return 1;
        }
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

TAlteTaxeSaveSummary SaveAllAlteTaxes(TEcrDevice& ecr, TAlteTaxeTable& table, int32_t pending,
                                      TAlteTaxeSaveDecisions& decisions)
{
    TAlteTaxeSaveSummary summary;
    const int remembered = table.Current();
    for (int position = 0; position < table.Count(); ++position) {
        // Cancellation is checked before each row, so rows already written stay written.
        if (decisions.CancelRequested()) {
            summary.Cancelled = true;
            break;
        }
        table.SetCurrent(position);
        int32_t number = 0;
        if (SaveAlteTaxeRow(ecr, table, position, pending, number) != 0) {
            decisions.Failed(number);
            summary.Failed = true;
            // A write that returned false has emptied the table, and SetCurrent below then ignores
            // the remembered position.
            break;
        }
        decisions.Saved(number);
    }
    table.SetCurrent(remembered);
    return summary;
}
