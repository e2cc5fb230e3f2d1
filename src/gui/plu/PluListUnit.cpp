/*
 * Shows the article table in a sortable grid with a side column of command buttons, and can swap
 * the grid for a tax list pane. TPluGridModel reads table_, and the current row travels both ways:
 * a grid selection calls table_.SetCurrent, and the model's CurrentRowChanged comes back through
 * FollowCurrentRow. Commands are wrapped in RunHandler and act on table_, which the constructor
 * leaves closed and only InitPluView opens and sorts; DonePluView closes it again. Whether edits
 * are kept is judged by comparing table_.Revision() with keptRevision_, which MarkListKept resets
 * after an open, a save or a load.
 */
#include "gui/plu/PluListUnit.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/app/PluFieldLabels.h"
#include "core/plu/PluFile.h"
#include "core/workbook/PluWorkbook.h"
#include "gui/app/Application.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/app/OwnerDrawnMenu.h"
#include "gui/plu/AlteTaxePane.h"
#include "gui/plu/ColListUnit.h"
#include "gui/plu/PluGridModel.h"
#include "gui/plu/PluReport.h"
#include "gui/plu/SearchUnit.h"
#include "ui_PluListUnit.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QStyleOptionHeader>

namespace {

// Also reaches the tax grid, whose title row copies this style sheet in SetUpGrid.
const QColor kTitleRowColour(255, 201, 14);

// "Caption|pattern|Caption|pattern" as the file dialog's name filters.
QStringList NameFilters(const char* filter)
{
    // E.g. "Texts|*.txt;*.log|All|*.*" gives "Texts (*.txt *.log)" and "All (*.*)".
    const QStringList parts = QString::fromLatin1(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Steps by caption and pattern pairs; a trailing caption without a pattern is dropped by the i
    // + 1 test.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters;
}

// The dialog is a child of parent, so Qt deletes it with the frame; it is built once and reused on
// each run.
QFileDialog* MakePluFileDialog(QWidget* parent, const char* name, const char* title,
                               QFileDialog::AcceptMode mode, const char* filter = kPluFileFilter,
                               const char* defaultExt = kPluFileDefaultExt)
{
    auto* dialog = new QFileDialog(parent, QString::fromLatin1(title));
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(mode);
    // An open dialog accepts only a file that exists; a save dialog accepts any name.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    dialog->setNameFilters(NameFilters(filter));
    dialog->setDefaultSuffix(QString::fromLatin1(defaultExt));
    // A bare name takes the extension of the file type chosen: whoever picks
    // "CSV files" and types "shop" means shop.csv, not shop.xls. A type of
    // several extensions, or all files, keeps the dialog's default.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, fallback = QString::fromLatin1(defaultExt)](const QString& chosen) {
                         // Matches only a filter ending in one "(*.ext)": "CSV files (*.csv)"
                         // captures "csv", while "(*.xls *.xlsx)" or "(*.*)" find no match because
                         // \w takes no space or star, so the fallback is used.
                         static const QRegularExpression single(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
                         const QRegularExpressionMatch match = single.match(chosen);
                         dialog->setDefaultSuffix(match.hasMatch() ? match.captured(1) : fallback);
                     });
    return dialog;
}

// Int16 and Int32 fields are parsed as integers in a search; every other numeric type is parsed as
// a double.
bool IsWholeNumberField(TPluField field)
{
    const TPluFieldType type = PluFieldInfo(field).Type;
    return type == TPluFieldType::Int16 || type == TPluFieldType::Int32;
}

// A number typed by the user: the locale's way first, then the C way.
std::optional<double> ParseNumber(const QString& text, bool wholeNumber)
{
    bool ok = false;
    if (wholeNumber) {
        // The text is trimmed before each try; an integer outside int's range fails both readings
        // and gives nullopt.
        const int value = QLocale().toInt(text.trimmed(), &ok);
        if (ok)
            return value;
        const int plain = text.trimmed().toInt(&ok);
        return ok ? std::optional<double>(plain) : std::nullopt;
    }
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (ok)
        return value;
    const double plain = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(plain) : std::nullopt;
}

// The value a search refuses beside texts that are no number.
constexpr double kRefusedSearchValue = -100;

// The view's keys, shown in the tooltips of their buttons and, for the two
// file commands, in the file menu.
constexpr QKeyCombination kAddKey(Qt::Key_Insert);
constexpr QKeyCombination kEditKey(Qt::Key_F2);
// Return has no QAction of its own: eventFilter turns it into an edit in the grid, and it only
// appears in the edit button's tooltip.
constexpr QKeyCombination kGridEditKey(Qt::Key_Return);
constexpr QKeyCombination kDeleteKey(Qt::Key_Delete);
constexpr QKeyCombination kSearchKey(Qt::CTRL | Qt::Key_F);
constexpr QKeyCombination kPrintKey(Qt::CTRL | Qt::Key_P);
constexpr QKeyCombination kAbortKey(Qt::Key_Escape);

// A caption as the user reads it: "&&" is an ampersand, a lone "&" only
// marks the mnemonic.
QString PlainCaption(const QString& caption)
{
    // QChar(1) holds each escaped ampersand while the lone ones are removed: "Save && &Load"
    // becomes "Save & Load".
    QString plain = caption;
    plain.replace(QStringLiteral("&&"), QChar(1));
    plain.remove(QLatin1Char('&'));
    plain.replace(QChar(1), QLatin1Char('&'));
    return plain;
}

QString KeyNames(std::initializer_list<QKeySequence> keys)
{
    QStringList names;
    for (const QKeySequence& key : keys)
        names << key.toString(QKeySequence::NativeText);
    return names.join(QStringLiteral(", "));
}

// "Caption (keys)".
QString KeyTip(const QString& caption, std::initializer_list<QKeySequence> keys)
{
    return PlainCaption(caption) + QStringLiteral(" (") + KeyNames(keys) + QLatin1Char(')');
}

// Column titles whose sort mark points up for an ascending sort and down
// for a descending one (Qt's own header draws them the other way round).
class TTitleRow : public QHeaderView {
public:
    // Installed as the PLU grid's title row in SetUpGrid.
    explicit TTitleRow(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // Only SortUp and SortDown are swapped; a column without a sort mark is left as Qt set it.
        if (option->sortIndicator == QStyleOptionHeader::SortDown)
            option->sortIndicator = QStyleOptionHeader::SortUp;
        else if (option->sortIndicator == QStyleOptionHeader::SortUp)
            option->sortIndicator = QStyleOptionHeader::SortDown;
    }
};

} // namespace

// The dialogs, grid, menus and keys are built before the connections and the button state, and
// EnablePluButtons walks ecrMenu_ and fileMenu_, so SetUpMenus must already have run by then.
TPluListFrame::TPluListFrame(QWidget* parent)
    : QWidget(parent), ui_(new Ui::TPluListFrame), model_(new TPluGridModel(table_, this))
{
    ui_->setupUi(this);
    MarkLanguageWindow(this);
    // Opened by InitPluView: until then every command finds no rows.
    table_.Close();
    openDialog_ = MakePluFileDialog(this, "OpenDialog", "Load from file", QFileDialog::AcceptOpen);
    saveDialog_ = MakePluFileDialog(this, "SaveDialog", "Save to file", QFileDialog::AcceptSave);
    saveExcelDialog_ = MakePluFileDialog(this, "SaveExcelDialog", "Export to EXCEL", QFileDialog::AcceptSave,
                                         kSaveExcelFilter, kSaveExcelDefaultExt);
    openExcelDialog_ = MakePluFileDialog(this, "OpenExcelDialog", "Import from EXCEL", QFileDialog::AcceptOpen,
                                         kOpenExcelFilter, kExcelDefaultExt);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    QPalette navy = ui_->TitleLabel->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    ui_->TitleLabel->setPalette(navy);
    ui_->Gauge->setStyleSheet(QStringLiteral(
        "QProgressBar { background: white; border: 1px solid #7f7f7f; }"
        "QProgressBar::chunk { background: #000080; }"));

    SetUpGrid();
    SetUpMenus();
    SetUpKeys();

    connect(ui_->btnDeletePlu, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnDeletePluClick(); }); });
    connect(ui_->btnVisibleColumns, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnVisibleColumnsClick(); }); });
    connect(ui_->btnEcrOperations, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnEcrOperationsClick(); }); });
    connect(ui_->btnFileOperations, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnFileOperationsClick(); }); });
    connect(ui_->btnPrint, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnPrintClick(); }); });
    connect(ui_->btnSearch, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnSearchClick(); }); });
    // The stop button is the only command here connected without RunHandler.
    connect(ui_->btnXStop, &QPushButton::clicked, this, &TPluListFrame::btnXStopClick);
    connect(ui_->NSaveToFile, &QAction::triggered, this,
            [this] { RunHandler([this] { NSaveToFileClick(); }); });
    connect(ui_->NLoadFromFile, &QAction::triggered, this,
            [this] { RunHandler([this] { NLoadFromFileClick(); }); });
    // Export and import live in PluListWorkbooks.cpp.
    connect(ui_->NExportToExcel, &QAction::triggered, this,
            [this] { RunHandler([this] { NExportToExcelClick(); }); });
    connect(ui_->NImportFromExcel, &QAction::triggered, this,
            [this] { RunHandler([this] { NImportFromExcelClick(); }); });

    SetUpTransfers();

    // Starts in PLU mode: the view's commands on and the tax commands hidden.
    EnablePluButtons(true);
    ShowTaxeButtons(false);
    UpdateKeyTips();
    KeepSideColumnWidth();
}

// Deletion order matters: the grid is detached from its model before the model is deleted, so the
// view never holds a model that is gone.
TPluListFrame::~TPluListFrame()
{
    // Each grid's model goes before the table it watches.
    delete taxes_;
    ui_->PluesGrid->setModel(nullptr);
    delete model_;
    delete ui_;
}

void TPluListFrame::SetUpGrid()
{
    QTableView* grid = ui_->PluesGrid;
    // The custom title row is installed before the model so it receives the model's sections.
    grid->setHorizontalHeader(new TTitleRow(grid));
    grid->setModel(model_);
    QHeaderView* titles = grid->horizontalHeader();
    titles->setSectionsClickable(true);
    // Movable sections make visual positions differ from model columns, which is why
    // ApplyHiddenColumns, SearchableFields and FollowCurrentRow go through logicalIndex.
    titles->setSectionsMovable(true);
    titles->setSortIndicatorShown(true);
    titles->setHighlightSections(false);
    titles->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: black;"
                                         " border: 0px; border-right: 1px solid #a07d00;"
                                         " border-bottom: 1px solid #a07d00; padding: 2px 4px; }")
                              .arg(kTitleRowColour.name()));
    // One height for every row: the grid never measures its 30 000 rows.
    QHeaderView* rows = grid->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed mode together with one default size spares the grid from measuring each row's content.
    rows->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    const int charWidth = grid->fontMetrics().averageCharWidth();
    for (int column = 0; column < kPluGridColumnCount; ++column) {
        const TPluFieldInfo& info = PluFieldInfo(TPluGridModel::FieldOfColumn(column));
        const int byTitle =
            titles->fontMetrics().horizontalAdvance(model_->headerData(column, Qt::Horizontal).toString()) + 24;
        // Takes the wider of title and content: a title 50 pixels wide gives 74, and DisplayWidth
        // 10 with a 7-pixel character gives 11 × 7 + 8 = 85, so the column is 85.
        titles->resizeSection(column, std::max(byTitle, (info.DisplayWidth + 1) * charWidth + 8));
    }
    // The selection stays visible when the grid loses the focus.
    QPalette palette = grid->palette();
    // The inactive colours copy the active ones so the selected rows look the same with or without
    // focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(palette);

    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int column) { RunHandler([&] { PluesGridTitleClick(column); }); });
    connect(grid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { PluesGridCellClick(index.column()); });
    connect(grid, &QTableView::doubleClicked, this, [this] { ui_->btnEditPlu->click(); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Breaks the loop with FollowCurrentRow: when the table moved first, the row
                // already matches and SetCurrent is not called again.
                if (current.isValid() && current.row() != table_.Current())
                    table_.SetCurrent(current.row());
            });
    connect(model_, &TPluGridModel::CurrentRowChanged, this, &TPluListFrame::FollowCurrentRow);
    // Lets eventFilter take Insert, Return, Enter and Delete before the grid's own key handling.
    grid->installEventFilter(this);

    ui_->AlteGrid->horizontalHeader()->setStyleSheet(titles->styleSheet());
    ui_->AlteGrid->verticalHeader()->hide();
}

void TPluListFrame::SetUpMenus()
{
    ecrMenu_ = new QMenu(this);
    ecrMenu_->addAction(ui_->NSaveAllToECR);
    ecrMenu_->addAction(ui_->NSaveSelectedToECR);
    ecrMenu_->addSeparator();
    ecrMenu_->addAction(ui_->NDeleteAllFromECR);
    ecrMenu_->addSeparator();
    ecrMenu_->addAction(ui_->NLoadFromECR);
    ecrMenu_->addAction(ui_->NCompareWithECR);
    ecrMenu_->addAction(ui_->NSendChangesToECR);
    ecrMenu_->addAction(ui_->NSendChangesToAllECR);
    MarkLanguageWindow(ui_->NSendChangesToAllECR);
    // Set from the message text here and again on each language change, because the language file
    // resets the caption.
    ui_->NSendChangesToAllECR->setText(FromCp(S_SendChangesToAll));
    fileMenu_ = new QMenu(this);
    fileMenu_->addAction(ui_->NSaveToFile);
    fileMenu_->addAction(ui_->NLoadFromFile);
    fileMenu_->addSeparator();
    fileMenu_->addAction(ui_->NExportToExcel);
    fileMenu_->addAction(ui_->NImportFromExcel);
    for (QMenu* menu : {ecrMenu_, fileMenu_})
        UseOwnerDrawnMenu(menu);
    // The filter watches these buttons for Leave, which clears menuJustClosedOn_.
    for (QPushButton* button : {ui_->btnEcrOperations, ui_->btnFileOperations})
        button->installEventFilter(this);
}

void TPluListFrame::SetUpKeys()
{
    // Each action belongs to the frame; its context decides from where its keys fire.
    const auto bind = [this](QKeySequence keys, Qt::ShortcutContext context, std::function<void()> act) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(context);
        connect(action, &QAction::triggered, this, std::move(act));
        addAction(action);
    };
    // The first of the buttons that is shown and on: the PLU command in PLU
    // mode, the tax command in taxes mode.
    const auto press = [](std::vector<QPushButton*> buttons) {
        // Order matters: the PLU button is tried first, then the tax button, and at most one of
        // them is clicked.
        return [buttons] {
            for (QPushButton* button : buttons)
                if (!button->isHidden() && button->isEnabled()) {
                    button->click();
                    return;
                }
        };
    };
    // Plain keys act where the user works, in a grid or on a button of the
    // view; the others wherever the focus is in the window.
    bind(kAddKey, Qt::WidgetWithChildrenShortcut, press({ui_->btnAddPlu, ui_->btnAddTaxe}));
    bind(kEditKey, Qt::WidgetWithChildrenShortcut, press({ui_->btnEditPlu, ui_->btnEditTaxe}));
    bind(kDeleteKey, Qt::WidgetWithChildrenShortcut, press({ui_->btnDeletePlu, ui_->btnDeleteTaxe}));
    bind(kSearchKey, Qt::WindowShortcut, press({ui_->btnSearch}));
    bind(kPrintKey, Qt::WindowShortcut, press({ui_->btnPrint}));
    // The file menu's items carry their keys for the menu to show; the keys
    // themselves go through the menu's button, which is off when the menu is.
    for (QAction* item : {ui_->NSaveToFile, ui_->NLoadFromFile}) {
        item->setShortcutVisibleInContextMenu(true);
        bind(item->shortcut(), Qt::WindowShortcut, [this, item] {
            if (ui_->btnFileOperations->isEnabled())
                item->trigger();
        });
    }
    // Esc belongs to the running operation only.
    bind(kAbortKey, Qt::WindowShortcut, [this] {
        // Outside an operation Esc does nothing here.
        if (Busy())
            ui_->btnXStop->click();
    });
}

void TPluListFrame::UpdateKeyTips()
{
    // Each tooltip is the plain caption plus its keys, e.g. "&Add" becomes "Add (" followed by the
    // native name of Insert and ")".
    ui_->btnAddPlu->setToolTip(KeyTip(ui_->btnAddPlu->text(), {kAddKey}));
    ui_->btnEditPlu->setToolTip(KeyTip(ui_->btnEditPlu->text(), {kEditKey, kGridEditKey}));
    ui_->btnDeletePlu->setToolTip(KeyTip(ui_->btnDeletePlu->text(), {kDeleteKey}));
    ui_->btnSearch->setToolTip(KeyTip(ui_->btnSearch->text(), {kSearchKey}));
    ui_->btnPrint->setToolTip(KeyTip(ui_->btnPrint->text(), {kPrintKey}));
    ui_->btnAddTaxe->setToolTip(KeyTip(ui_->btnAddTaxe->text(), {kAddKey}));
    ui_->btnEditTaxe->setToolTip(KeyTip(ui_->btnEditTaxe->text(), {kEditKey}));
    ui_->btnDeleteTaxe->setToolTip(KeyTip(ui_->btnDeleteTaxe->text(), {kDeleteKey}));
    ui_->btnXStop->setToolTip(KeyTip(ui_->btnXStop->text(), {kAbortKey}));
    // One tooltip for the menu button lists both file items with their own shortcuts.
    ui_->btnFileOperations->setToolTip(KeyTip(ui_->NSaveToFile->text(), {ui_->NSaveToFile->shortcut()}) +
                                       QStringLiteral(", ") +
                                       KeyTip(ui_->NLoadFromFile->text(), {ui_->NLoadFromFile->shortcut()}));
}

// Fixes the side column to the widest of the other buttons and of the search button under each
// caption it can show, so choosing another search column never resizes the column.
void TPluListFrame::KeepSideColumnWidth()
{
    QPushButton* search = ui_->btnSearch;
    int widest = 0;
    for (QPushButton* button :
         {ui_->btnAddPlu, ui_->btnEditPlu, ui_->btnDeletePlu, ui_->btnMultiEdit, ui_->btnVisibleColumns,
          ui_->btnEcrOperations, ui_->btnFileOperations, ui_->btnPrint, ui_->btnLoadAlteTaxes, ui_->btnAddTaxe,
          ui_->btnDeleteTaxe, ui_->btnEditTaxe})
        widest = std::max(widest, button->sizeHint().width());
    // The button measures each caption it may show itself: the style's
    // margins and frame are its own business.
    const QString shown = search->text();
    QStringList captions = {shown};
    for (int column = 0; column < kPluGridColumnCount; ++column)
        captions << SearchCaption(TPluGridModel::FieldOfColumn(column));
    for (const QString& caption : captions) {
        search->setText(caption);
        widest = std::max(widest, search->sizeHint().width());
    }
    // The measuring changed the caption; the shown one is put back before the width is fixed.
    search->setText(shown);
    search->setFixedWidth(widest);
}

void TPluListFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Re-reads the column titles in the new language.
        model_->AssignDisplayLabels();
        // The language file gave the button its plain caption back.
        if (searchField_)
            ui_->btnSearch->setText(SearchCaption(*searchField_));
        ui_->NSendChangesToAllECR->setText(FromCp(S_SendChangesToAll));
        UpdateKeyTips();
        KeepSideColumnWidth();
    }
    QWidget::changeEvent(event);
}

QTableView* TPluListFrame::PluesGrid() const
{
    return ui_->PluesGrid;
}

// --- Opening, closing, modes ----------------------------------------------

void TPluListFrame::InitPluView()
{
    // Order matters: search and sort state are reset and the table is closed before labels and
    // hidden columns are applied, then the table is opened and sorted by NUMB ascending.
    ShowTaxeButtons(false);
    sortFieldName_ = TPluField::NUMB;
    sortAscending_ = true;
    searchField_.reset();
    taxes_->ShowList(false);
    usedBarcodes_ = TUsedBarcodes();
    if (table_.IsOpen())
        table_.Close();
    model_->AssignDisplayLabels();
    SetRegisterKnown(false);
    ApplyHiddenColumns(Set_HiddenCols);
    // Queued events run while the table is still closed, so any command they start finds no rows.
    QCoreApplication::processEvents();
    table_.Open();
    table_.Sort(sortFieldName_, sortAscending_);
    UpdateSortMark();
    // A freshly opened list counts as kept, so leaving it at once asks nothing.
    MarkListKept();
    // The captions are the translated ones now.
    UpdateKeyTips();
    KeepSideColumnWidth();
    // The keys work from the start.
    ui_->PluesGrid->setFocus();
}

void TPluListFrame::DonePluView()
{
    // Clears the barcodes, closes the table and forgets the register, and marks the empty list as
    // kept.
    usedBarcodes_ = TUsedBarcodes();
    table_.Close();
    SetRegisterKnown(false);
    MarkListKept();
}

bool TPluListFrame::HasUnkeptChanges() const
{
    // Checks are cheapest first: ChangedPluRows is only computed when the table is open and its
    // revision moved since the last keep.
    return table_.IsOpen() && table_.Revision() != keptRevision_ && !ChangedPluRows(table_, registerState_).empty();
}

bool TPluListFrame::AskDiscardChanges()
{
    if (!HasUnkeptChanges())
        return true;
    // Closing the box is no consent: only Yes discards, and No is the default.
    return MyMessageDlg(S_DiscardPluChanges, mtConfirmation, mbYes | mbNo, mbNo) == mrYes;
}

void TPluListFrame::ShowPluListMode()
{
    // The title the tax list replaced comes back with the article list.
    if (!InPluListMode() && !listTitle_.isEmpty())
        ui_->TitleLabel->setText(listTitle_);
    taxes_->ShowList(false);
    ui_->PluesGrid->show();
    ShowTaxeButtons(false);
    EnablePluButtons(true);
    show();
}

void TPluListFrame::ShowAlteTaxeMode()
{
    // The title is saved only on leaving PLU mode, so switching twice into taxes mode keeps the
    // first title.
    if (InPluListMode())
        listTitle_ = ui_->TitleLabel->text();
    ShowTaxeButtons(true);
    EnablePluButtons(false);
    ui_->PluesGrid->hide();
    taxes_->ShowList(true);
}

bool TPluListFrame::InPluListMode() const
{
    // PLU mode means the grid is shown and the tax list is not.
    return !ui_->PluesGrid->isHidden() && !taxes_->ListShown();
}

void TPluListFrame::EnablePluButtons(bool enable)
{
    // Only the side buttons follow enable; the tax commands and the menu items are turned on
    // whichever way it goes.
    for (QPushButton* button :
         {ui_->btnAddPlu, ui_->btnEditPlu, ui_->btnDeletePlu, ui_->btnMultiEdit,
          ui_->btnVisibleColumns, ui_->btnEcrOperations, ui_->btnPrint, ui_->btnFileOperations,
          ui_->btnSearch})
        button->setEnabled(enable);
    // The tax commands and the menu items come back with the view's commands.
    taxes_->EnableCommands(true);
    for (QMenu* menu : {ecrMenu_, fileMenu_})
        for (QAction* item : menu->actions())
            item->setEnabled(true);
}

void TPluListFrame::ShowTaxeButtons(bool show)
{
    taxes_->ShowCommands(show);
}

void TPluListFrame::ApplyHiddenColumns(const std::string& hidden)
{
    QHeaderView* header = ui_->PluesGrid->horizontalHeader();
    // One character per visual position: '0' shows the column and any other character hides it, so
    // "0100" hides the second; positions beyond the string keep their state and extra characters
    // are ignored.
    const int count = std::min<int>(static_cast<int>(hidden.size()), header->count());
    for (int position = 0; position < count; ++position)
        header->setSectionHidden(header->logicalIndex(position), hidden[position] != '0');
}

std::vector<TPluRowId> TPluListFrame::SelectedRows() const
{
    std::vector<int> positions;
    for (const QModelIndex& index : ui_->PluesGrid->selectionModel()->selectedRows())
        positions.push_back(index.row());
    // The grid's positions are handed to the table, which returns the matching row ids in creation
    // order.
    return table_.CreationOrder(positions);
}

// --- Grid --------------------------------------------------------------------

void TPluListFrame::PluesGridTitleClick(int column)
{
    // A new column sorts ascending; clicking the same column again reverses the order each time.
    const TPluField field = TPluGridModel::FieldOfColumn(column);
    if (field != sortFieldName_) {
        sortFieldName_ = field;
        sortAscending_ = true;
    } else {
        sortAscending_ = !sortAscending_;
    }
    table_.Sort(sortFieldName_, sortAscending_);
    UpdateSortMark();
}

void TPluListFrame::UpdateSortMark()
{
    // The mark goes on the sorted field's column; TTitleRow then draws it pointing the other way
    // from Qt's default.
    ui_->PluesGrid->horizontalHeader()->setSortIndicator(
        TPluGridModel::ColumnOfField(sortFieldName_),
        sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TPluListFrame::PluesGridCellClick(int column)
{
    const TPluField field = TPluGridModel::FieldOfColumn(column);
    // The chosen field is kept for the search dialog and for the caption after a language change.
    searchField_ = field;
    ui_->btnSearch->setText(SearchCaption(field));
}

std::vector<TPluField> TPluListFrame::SearchableFields(TPluField current) const
{
    // Visual order, skipping hidden columns, except that the current search field is kept even
    // when its column is hidden.
    const QHeaderView* titles = ui_->PluesGrid->horizontalHeader();
    std::vector<TPluField> fields;
    for (int position = 0; position < titles->count(); ++position) {
        const int column = titles->logicalIndex(position);
        const TPluField field = TPluGridModel::FieldOfColumn(column);
        if (!titles->isSectionHidden(column) || field == current)
            fields.push_back(field);
    }
    return fields;
}

QString TPluListFrame::SearchCaption(TPluField field) const
{
    // The caption is S_SearchBy followed by the field's display label in double quotes.
    return FromCp(S_SearchBy) + QLatin1Char('"') + FromCp(PluFieldDisplayLabel(field)) +
           QLatin1Char('"');
}

void TPluListFrame::FollowCurrentRow(int position)
{
    QTableView* grid = ui_->PluesGrid;
    // A negative position leaves the grid unchanged.
    if (position < 0)
        return;
    const QModelIndex current = grid->currentIndex();
    // Already on the row: returning here stops the echo from the grid's currentRowChanged.
    if (current.isValid() && current.row() == position)
        return;
    const QModelIndex target =
        model_->index(position, current.isValid() ? current.column() : grid->horizontalHeader()->logicalIndex(0));
    grid->selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(target);
}

bool TPluListFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The keys are consumed here, so the grid's own handling of these keys never runs; Return and
    // Enter both edit.
    if (watched == ui_->PluesGrid && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Insert:
            ui_->btnAddPlu->click();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ui_->btnEditPlu->click();
            return true;
        case Qt::Key_Delete:
            RunHandler([this] { btnDeletePluClick(); });
            return true;
        default:
            break;
        }
    }
    // Once the mouse leaves the button, a new click on it opens the menu again.
    if (event->type() == QEvent::Leave && watched == menuJustClosedOn_)
        menuJustClosedOn_ = nullptr;
    return QWidget::eventFilter(watched, event);
}

// --- Commands ----------------------------------------------------------------

void TPluListFrame::btnDeletePluClick()
{
    // With no rows nothing is asked.
    if (!HasRows())
        return;
    // Closing the question box is no consent: only Yes marks.
    if (MyMessageDlg(S_ConfirmPluDelete + "\r\n" + S_ConfirmOperation, mtConfirmation,
                     mbYes | mbNo) != mrYes)
        return;
    const std::vector<TPluRowId> selected = SelectedRows();
    // With zero or one row selected the current row is marked; with several, each id is looked up
    // again and an id without a position is skipped.
    if (selected.size() <= 1) {
        table_.MarkDeleted(table_.Current());
    } else {
        // The marks of a multiple selection are made while one TPluUpdateGuard is held on the
        // table.
        TPluUpdateGuard guard(table_);
        for (TPluRowId id : selected) {
            const int position = table_.Position(id);
            if (position >= 0)
                table_.MarkDeleted(position);
        }
    }
    // The change count is refreshed after the marks.
    ShowChangeCount();
}

void TPluListFrame::btnVisibleColumnsClick()
{
    const std::string kept = Set_HiddenCols;
    // Settings are written only when the chooser returned a different hidden-column string.
    Set_HiddenCols = ColListForm().Execute(ui_->PluesGrid);
    // A failure to write is not told: the columns stay as chosen for now.
    if (Set_HiddenCols != kept)
        WriteProgramSettings();
}

void TPluListFrame::PopupBelow(QPushButton* button, QMenu* menu)
{
    // A click that closed the menu while the cursor was over the button would reopen it at once;
    // the marker swallows that one click, so the button toggles the menu.
    if (menuJustClosedOn_ == button) {
        menuJustClosedOn_ = nullptr;
        return;
    }
    // exec blocks until the menu closes, so the cursor test below sees where the mouse ended up.
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    if (button->rect().contains(button->mapFromGlobal(QCursor::pos())))
        menuJustClosedOn_ = button;
}

void TPluListFrame::btnEcrOperationsClick()
{
    PopupBelow(ui_->btnEcrOperations, ecrMenu_);
}

void TPluListFrame::btnFileOperationsClick()
{
    PopupBelow(ui_->btnFileOperations, fileMenu_);
}

void TPluListFrame::btnPrintClick()
{
    // An empty path means nothing was written, and the status line stays as it was.
    const QString pdf = ShowPluReportPreview(*ui_->PluesGrid, ui_->TitleLabel->text(), this);
    // What was written and where, as after the other saves.
    if (!pdf.isEmpty())
        ShowSavedTo(table_.Count(), pdf);
}

void TPluListFrame::btnSearchClick()
{
    if (!HasRows())
        return;
    // Without a chosen column the search starts on NUMB.
    const TPluField current = searchField_.value_or(TPluField::NUMB);
    const std::vector<TPluField> fields = SearchableFields(current);
    QStringList titles;
    // chosen starts on the current field's index in the list the dialog shows.
    int chosen = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        titles << model_->headerData(TPluGridModel::ColumnOfField(fields[i]), Qt::Horizontal).toString();
        if (fields[i] == current)
            chosen = static_cast<int>(i);
    }
    QString value;
    // The dialog returns the picked index in chosen and the typed text in value; the lambda gives
    // the caption for each index.
    if (!SearchForm().Execute(titles, chosen, [&](int i) { return SearchCaption(fields.at(i)); }, value))
        return;
    const TPluField field = fields.at(chosen);
    // A column picked from the list is chosen as a click on its cell would.
    if (field != current)
        PluesGridCellClick(TPluGridModel::ColumnOfField(field));
    bool found = false;
    if (PluFieldIsText(field)) {
        // Text fields are searched with the converted text; text that does not convert is refused
        // as invalid.
        const std::optional<std::string> text = ToCp(value);
        if (!text) {
            MyMessageDlg(S_InvalidValue, mtWarning, mbOK);
            return;
        }
        found = table_.Locate(field, *text);
    } else {
        const std::optional<double> number = ParseNumber(value, IsWholeNumberField(field));
        // A parsed value of exactly -100 is refused like text that is no number.
        if (!number || *number == kRefusedSearchValue) {
            MyMessageDlg(S_InvalidValue, mtWarning, mbOK);
            return;
        }
        found = table_.Locate(field, *number);
    }
    if (!found)
        MyMessageDlg(S_SearchFail, mtInformation, mbOK);
}

void TPluListFrame::btnXStopClick()
{
    progress_->RequestAbort();
}

void TPluListFrame::ShowSavedTo(std::size_t count, const QString& path)
{
    // E.g. 250 rows saved to a full path show as "250", the saved-to message and the bare file
    // name.
    ui_->StatusLabel->setText(QString::number(count) + QLatin1Char(' ') + FromCp(S_PluItemsSavedTo) + QLatin1Char(' ') +
                              QFileInfo(path).fileName());
}

std::optional<std::string> TPluListFrame::RunFileDialog(QFileDialog* dialog)
{
    // Cancelling, or accepting with no file, gives nullopt and the caller does nothing.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    // encodeName turns the path into the local file-system encoding for the file functions.
    return QFile::encodeName(dialog->selectedFiles().constFirst()).toStdString();
}

void TPluListFrame::NSaveToFileClick()
{
    const std::optional<std::string> path = RunFileDialog(saveDialog_);
    if (!path)
        return;
    std::string error;
    // The count is taken before saving so the message reports the rows that were written.
    const int count = table_.Count();
    if (SavePluFile(*path, table_, error)) {
        MarkListKept();
        ShowSavedTo(count, QFile::decodeName(QByteArray::fromStdString(*path)));
    } else {
        MyMessageDlg(error, mtError, mbOK);
    }
}

void TPluListFrame::NLoadFromFileClick()
{
    if (!AskDiscardChanges())
        return;
    const std::optional<std::string> path = RunFileDialog(openDialog_);
    if (!path)
        return;
    // The revision before loading shows whether the load replaced anything.
    const uint64_t before = table_.Revision();
    const TPluLoadResult result = LoadPluFile(*path, table_, usedBarcodes_);
    // Whatever the file gave is what the file holds; a file refused before
    // anything was replaced leaves the list and its changes as they were.
    if (table_.Revision() != before)
        MarkListKept();
    if (!result.Ok) {
        MyMessageDlg(S_WrongFileFormat, mtError, mbOK);
    } else if (result.TrailingBytes > 0) {
        // The whole records are loaded, as stored files rely on; the user
        // learns that the file was cut.
        MyMessageDlg(S_PluFileCut + " " + std::to_string(table_.Count()) + " " + S_PluFileCutRead + " " +
                         std::to_string(result.TrailingBytes) + " " + S_PluFileCutIgnored,
                     mtWarning, mbOK);
    }
    // The change count is refreshed whether the load succeeded or failed.
    ShowChangeCount();
}
