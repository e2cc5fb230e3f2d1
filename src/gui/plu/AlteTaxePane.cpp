/*
 * Links the tax grid, the tax buttons and the core tax table. A read-only model shows memData_,
 * the buttons run through RunHandler, and every add, edit or delete changes memData_ and then
 * SaveAllTaxes sends the whole table through SaveAllAlteTaxes. TPaneSaveDecisions turns the core's
 * per-row callbacks into progress steps, cancel checks and a failure box. pendingTaxeNumber_
 * carries the number of the row being added or deleted into that send. The grid's current row is
 * mirrored into the table's current position, which editing and deleting read.
 */
#include "gui/plu/AlteTaxePane.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "gui/app/Application.h"
#include "gui/app/EcrHelpers.h"
#include "gui/app/GuiText.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/plu/EditPluUnit.h"
#include "gui/plu/PluProgress.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

namespace {

constexpr const char* kAlteTaxesTitle = "Alte Taxes";
constexpr const char* kEditAlteTaxeTitle = "Edit Alte Taxe";
constexpr const char* kConfirmTaxeDelete = "Please, confirm deleting selected Alte Taxes. ";

// Answers the core's questions during a send: cancel comes from the progress helper, a failure
// writes the status line and shows the tax number, and each saved row steps the progress bar once.
class TPaneSaveDecisions : public TAlteTaxeSaveDecisions {
public:
    TPaneSaveDecisions(TPluProgress& progress, QLabel* status) : progress_(progress), status_(status) {}

    bool CancelRequested() override { return progress_.AskCancel(); }
    void Failed(int32_t number) override
    {
        status_->setText(FromCp(S_ErrorInOperation));
        MyMessageDlg(S_ErrorInOperation + "\r\nInvalid input parameters.\rPlease validate Alte Taxe: " +
                         std::to_string(number),
                     mtWarning, mbAbort);
    }
    void Saved(int32_t) override { progress_.StepProgress(); }

private:
    TPluProgress& progress_;
    QLabel* status_;
};

} // namespace

// The two columns NUMB and NAME of the tax table, read-only.
class TAlteTaxeGridModel : public QAbstractTableModel {
public:
    TAlteTaxeGridModel(TAlteTaxeTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table)
    {
        // The table has a single Changed callback, and every change resets the whole model, so the
        // grid re-reads all rows and no row-level signals are needed.
        table_.Changed = [this] {
            beginResetModel();
            endResetModel();
        };
    }
    // Clearing the callback keeps the table from calling into a deleted model.
    ~TAlteTaxeGridModel() override { table_.Changed = nullptr; }

    // A flat table: a valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : table_.Count(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const TAlteTaxeRow& row = table_.Row(index.row());
        if (index.column() == 0)
            return row.NUMB ? QVariant(*row.NUMB) : QVariant();
        return FromCp(row.NAME);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QString::fromLatin1(section == 0 ? "NUMB" : "NAME");
    }

private:
    TAlteTaxeTable& table_;
};

// model_ gets no Qt parent and is deleted by the destructor; it binds to memData_, which is
// declared before model_ and so exists when the model is built.
TAlteTaxePane::TAlteTaxePane(const TWidgets& widgets, TPluProgress& progress, std::function<void()> showMode,
                             QObject* parent)
    : QObject(parent), w_(widgets), grid_(widgets.Grid), progress_(progress), showMode_(std::move(showMode)),
      model_(new TAlteTaxeGridModel(memData_, nullptr))
{
    QTableView* grid = w_.Grid;
    grid->setModel(model_);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The number column is sized to six digits plus a 16 px margin; NAME stretches over the rest.
    grid->horizontalHeader()->resizeSection(0, grid->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // An index without a row (no current row) gives row -1, which EditAlteTaxe and delete treat as
    // nothing current.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { memData_.SetCurrent(current.row()); });
    // A double-click on a tax row deletes it, as the Delete Taxe button does.
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The Delete button's enabled state gates the double-click too, so it cannot delete while
        // the commands are off.
        if (index.isValid() && w_.Delete->isEnabled())
            RunHandler([this] { btnDeleteTaxeClick(); });
    });
    connect(w_.Load, &QPushButton::clicked, this, [this] { RunHandler([this] { btnLoadAlteTaxesClick(); }); });
    connect(w_.Add, &QPushButton::clicked, this, [this] { RunHandler([this] { btnAddTaxeClick(); }); });
    connect(w_.Edit, &QPushButton::clicked, this, [this] { RunHandler([this] { btnEditTaxeClick(); }); });
    connect(w_.Delete, &QPushButton::clicked, this, [this] { RunHandler([this] { btnDeleteTaxeClick(); }); });
}

TAlteTaxePane::~TAlteTaxePane()
{
    // The model watches memData_, which goes with this object: the grid
    // lets go of the model first, then the model of the table.
    if (grid_)
        grid_->setModel(nullptr);
    delete model_;
}

void TAlteTaxePane::ShowList(bool show)
{
    w_.Grid->setVisible(show);
}

bool TAlteTaxePane::ListShown() const
{
    // isHidden reflects the pane's own setting even while the whole window is hidden, where
    // isVisible would say false.
    return !w_.Grid->isHidden();
}

void TAlteTaxePane::ShowCommands(bool show)
{
    for (QPushButton* button : {w_.Edit, w_.Delete, w_.Add})
        button->setVisible(show);
}

void TAlteTaxePane::EnableCommands(bool enable)
{
    for (QPushButton* button : {w_.Load, w_.Add, w_.Delete, w_.Edit})
        button->setEnabled(enable);
}

void TAlteTaxePane::EnableForOperation(bool enable)
{
    EnableCommands(enable);
    w_.Grid->setEnabled(enable);
}

std::vector<int> TAlteTaxePane::SelectedTaxeRows() const
{
    std::vector<int> rows;
    // selectedRows lists only rows whose every column is selected.
    for (const QModelIndex& index : w_.Grid->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Rows of the tax table are never reordered: creation order is row order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TAlteTaxePane::btnLoadAlteTaxesClick()
{
    // The tax list mode is shown before the read, so the grid is in place while rows arrive.
    showMode_();
    // Emptied first, so rows of an earlier load never mix with the new read.
    memData_.Clear();
    TECR_ALTETAXE_List taxes;
    // The navigation and the tax commands wait for the read; the article
    // commands are off in the tax list mode anyway.
    const TPluProgress::TListRead read = progress_.ReadList(
        TPluProgress::TBusyScope::RegisterCommands, kAlteTaxesTitle,
        [&taxes](TEcrDevice& ecr, const TDevProgressProc& progress) { return ecr.ReadAllAlteTaxes(taxes, progress); },
        [&] {
            // The second step fills memData_ from what the register returned, showing each loaded
            // entry, and then advances the bar by one.
            LoadAlteTaxeRows(taxes, memData_, [this](int index) { progress_.ShowLoadedEntry(index); });
            w_.Gauge->setValue(w_.Gauge->value() + 1);
        });
    progress_.ShowReadResult(read);
    // Every operation ends with the bar back at the start.
    w_.Gauge->setValue(0);
}

bool TAlteTaxePane::SaveAllTaxes()
{
    w_.Status->clear();
    // An empty table sends nothing and reports false, so delete then keeps the row.
    if (memData_.Empty())
        return false;
    progress_.ClearAbort();
    // The busy span disables every control until it goes out of scope at return.
    TPluProgress::TBusySpan busy(progress_, TPluProgress::TBusyScope::AllControls);
    const QDateTime start = QDateTime::currentDateTime();
    // One step per row: with 5 rows the bar runs 0 to 5 as Saved is called.
    w_.Gauge->setMaximum(memData_.Count());
    w_.Gauge->setValue(0);
    TPaneSaveDecisions decisions(progress_, w_.Status);
    const TAlteTaxeSaveSummary summary = SaveAllAlteTaxes(EcrDevice, memData_, pendingTaxeNumber_, decisions);
    ShowOperationResult(!summary.Failed, summary.Cancelled, w_.Status, start);
    // True only when nothing failed and nothing was cancelled; delete removes its row only then.
    return !summary.Failed && !summary.Cancelled;
}

void TAlteTaxePane::btnAddTaxeClick()
{
    try {
        TEditPluForm& form = EditPluForm();
        form.PrepareAlteTaxe("", true);
        // The new tax takes the highest number plus one: with taxes 1, 2 and 7 it becomes 8.
        const int32_t highest = memData_.HighestNumber();
        if (form.exec() == QDialog::Accepted) {
            pendingTaxeNumber_ = highest + 1;
            memData_.Append(highest + 1, form.AlteTaxeName());
        }
        // The send runs whether or not the dialog was accepted.
        SaveAllTaxes();
    } catch (const std::exception& e) {
        MyMessageDlg(e.what(), mtError, mbOK);
    }
}

void TAlteTaxePane::EditAlteTaxe()
{
    // Without a current row (-1) nothing is edited.
    const int position = memData_.Current();
    if (position < 0)
        return;
    TEditPluForm& form = EditPluForm();
    form.PrepareAlteTaxe(memData_.Row(position).NAME, false);
    if (form.exec() == QDialog::Accepted)
        memData_.SetName(position, form.AlteTaxeName());
}

void TAlteTaxePane::btnEditTaxeClick()
{
    if (memData_.Empty())
        return;
    w_.Title->setText(QString::fromLatin1(kEditAlteTaxeTitle));
    const std::vector<int> selected = SelectedTaxeRows();
    // With one or no row selected the current row is edited; with several, each opens its own
    // dialog in ascending order, and cancelling one skips only that row.
    if (selected.size() <= 1) {
        EditAlteTaxe();
    } else {
        for (const int position : selected) {
            memData_.SetCurrent(position);
            EditAlteTaxe();
        }
    }
    // All edits go out in one send after the last dialog.
    SaveAllTaxes();
    // The list shown is the tax list again.
    w_.Title->setText(QString::fromLatin1(kAlteTaxesTitle));
}

void TAlteTaxePane::btnDeleteTaxeClick()
{
    if (memData_.Empty())
        return;
    // Reset before asking, so a refused delete leaves no number pending.
    pendingTaxeNumber_ = 0;
    // A tax deleted on the register is gone: only Yes deletes.
    if (MyMessageDlg(std::string(kConfirmTaxeDelete) + "\r\n" + S_ConfirmOperation, mtConfirmation, mbYes | mbNo) !=
        mrYes)
        return;
    std::vector<int> selected = SelectedTaxeRows();
    // With one or no row selected the current row is used; -1 then fails the range check and
    // nothing is deleted.
    if (selected.size() <= 1)
        selected = {memData_.Current()};
    // From the last: a row the register deleted leaves the list, and the
    // rows before it keep their positions.
    std::sort(selected.rbegin(), selected.rend());
    try {
        for (const int position : selected) {
            // A failed write empties the list; nothing is left to delete.
            if (position < 0 || position >= memData_.Count())
                break;
            memData_.SetCurrent(position);
            // The number is taken before ClearRow; a row without one gives 0.
            pendingTaxeNumber_ = memData_.Row(position).NUMB.value_or(0);
            memData_.ClearRow(position);
            // After a successful send, a row at this position still without a number is the
            // cleared one and leaves the local list; the rows before it keep their positions.
            if (SaveAllTaxes() && position < memData_.Count() && !memData_.Row(position).NUMB)
                memData_.RemoveRow(position);
        }
    } catch (const std::exception&) {
        // Told nothing, as the list shows what happened.
    }
}
