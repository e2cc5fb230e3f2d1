/*
 * Presents a PluTable through Qt's table model: column c shows field kColumns[c], and row r shows
 * table position r. The table reports its changes through the observer overrides, which turn them
 * into Qt's begin/end reset, insert, remove and layout-change notifications, so each begin must be
 * matched by its end. An optional register state supplies the vertical header marks, which are
 * refreshed when the state or the rows change. Around a reorder, persistent indexes are tied to
 * row ids and then mapped to each row's new position.
 */
#include "gui/plu/PluGridModel.h"

#include "core/app/PluFieldLabels.h"
#include "gui/app/GuiText.h"

#include <QColor>

namespace {

// This order defines the column indexes that FieldOfColumn, ColumnOfField, data and the titles all
// rely on.
constexpr std::array<TPluField, kPluGridColumnCount> kColumns = {
    TPluField::NUMB,       TPluField::NAME,         TPluField::UNIT,
    TPluField::TAX_GROUP,  TPluField::BARCODE,      TPluField::PRICE_SELL,
    TPluField::PAY_TYPE,   TPluField::PLU_SUBGROUP, TPluField::PLU_GROUP,
    TPluField::ALTE_TAXE,  TPluField::TAX_VALUE,    TPluField::COMMENT,
    TPluField::FLAGS,
};

const QColor kDeletedRowColour(192, 192, 192);

} // namespace

TPluGridModel::TPluGridModel(PluTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table)
{
    // Registered here and removed in the destructor, so the table must outlive the model.
    table_.AddObserver(this);
    AssignDisplayLabels();
}

TPluGridModel::~TPluGridModel()
{
    table_.RemoveObserver(this);
}

TPluField TPluGridModel::FieldOfColumn(int column)
{
    // at() throws std::out_of_range for a column outside 0 to kPluGridColumnCount - 1.
    return kColumns.at(column);
}

int TPluGridModel::ColumnOfField(TPluField field)
{
    for (int c = 0; c < kPluGridColumnCount; ++c)
        if (kColumns[c] == field)
            return c;
    // -1 means the field has no column in the grid.
    return -1;
}

void TPluGridModel::AssignDisplayLabels()
{
    for (int c = 0; c < kPluGridColumnCount; ++c) {
        switch (kColumns[c]) {
        case TPluField::PLU_SUBGROUP:
            titles_[c] = QStringLiteral("Department");
            break;
        case TPluField::FLAGS:
            titles_[c] = QStringLiteral("Flags");
            break;
        default:
            titles_[c] = FromCp(PluFieldDisplayLabel(kColumns[c]));
            break;
        }
    }
    // Tells views to repaint every column title, for example after the language changes.
    emit headerDataChanged(Qt::Horizontal, 0, kPluGridColumnCount - 1);
}

int TPluGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : table_.Count();
}

int TPluGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kPluGridColumnCount;
}

QVariant TPluGridModel::data(const QModelIndex& index, int role) const
{
    // Guards against an index whose row is past the current end of the table.
    if (!index.isValid() || index.row() >= table_.Count())
        return {};
    const TPluField field = kColumns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return FromCp(table_.Row(index.row()).DisplayText(field));
    case Qt::TextAlignmentRole:
        // Text fields are left-aligned and all other fields right-aligned, both vertically
        // centred.
        return PluFieldIsText(field) ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                     : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (PluFlagsShownDeleted(table_.Row(index.row()).FLAGS))
            return kDeletedRowColour;
        return {};
    default:
        return {};
    }
}

QVariant TPluGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row titles carry marks only while a state is set; otherwise the vertical header falls
    // through to the base class.
    if (orientation == Qt::Vertical && state_ != nullptr && section >= 0 && section < table_.Count()) {
        if (role == Qt::DisplayRole)
            return ChangeMark(section);
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignCenter);
        return {};
    }
    if (orientation != Qt::Horizontal || section < 0 || section >= kPluGridColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return titles_[section];
    return {};
}

void TPluGridModel::SetRegisterState(const TPluRegisterState* state)
{
    state_ = state;
    RegisterStateChanged();
}

void TPluGridModel::RegisterStateChanged()
{
    // An empty table is skipped, because the range 0 to -1 is not valid.
    if (table_.Count() > 0)
        emit headerDataChanged(Qt::Vertical, 0, table_.Count() - 1);
}

QString TPluGridModel::ChangeMark(int position) const
{
    if (state_ == nullptr || position < 0 || position >= table_.Count())
        return {};
    // Any Compare result other than Changed or New leaves the row title blank.
    switch (state_->Compare(table_.Row(position))) {
    case TPluChange::Changed:
        return QStringLiteral("*");
    case TPluChange::New:
        return QStringLiteral("+");
    default:
        return {};
    }
}

void TPluGridModel::BeginReset()
{
    beginResetModel();
}

void TPluGridModel::EndReset()
{
    endResetModel();
}

void TPluGridModel::BeginAppend(int position)
{
    beginInsertRows(QModelIndex(), position, position);
}

void TPluGridModel::EndAppend()
{
    endInsertRows();
}

void TPluGridModel::BeginRemove(int position)
{
    beginRemoveRows(QModelIndex(), position, position);
}

void TPluGridModel::EndRemove()
{
    endRemoveRows();
}

void TPluGridModel::BeginReorder()
{
    // Emitted before the persistent indexes are read, as Qt's layout protocol requires, so views
    // can store their own indexes first.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    reorderIndexes_ = persistentIndexList();
    reorderIds_.clear();
    reorderIds_.reserve(reorderIndexes_.size());
    for (const QModelIndex& index : reorderIndexes_)
        reorderIds_.push_back(table_.Id(index.row()));
}

void TPluGridModel::EndReorder()
{
    QModelIndexList moved;
    moved.reserve(reorderIndexes_.size());
    for (qsizetype i = 0; i < reorderIndexes_.size(); ++i) {
        const int position = table_.Position(reorderIds_[i]);
        // A row that is no longer in the table gets an invalid index; a row moved from position 2
        // to 5 is remapped to (5, same column).
        moved << (position < 0 ? QModelIndex() : index(position, reorderIndexes_[i].column()));
    }
    changePersistentIndexList(reorderIndexes_, moved);
    reorderIndexes_.clear();
    reorderIds_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TPluGridModel::RowsChanged(int first, int last)
{
    // Covers every column of rows first to last inclusive.
    emit dataChanged(index(first, 0), index(last, kPluGridColumnCount - 1));
    if (state_ != nullptr)
        emit headerDataChanged(Qt::Vertical, first, last);
}

void TPluGridModel::CurrentChanged(int position)
{
    emit CurrentRowChanged(position);
}
