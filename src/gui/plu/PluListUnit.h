#pragma once
// The PLU view: the PLU grid over the view's PluTable, the command buttons,
// the register and file menus, the status line with its progress bar and
// Abort button, and the alte taxe list (TAlteTaxePane) that takes the PLU
// grid's place in taxes mode.
//
// The main window creates it, translates it, shows it and runs InitPluView;
// DonePluView runs before it is destroyed. Each command is one slot named
// after its control (btnDeletePluClick, NSaveToFileClick, ...); the enabled
// state of every command goes through EnablePluButtons.

#include "core/plu/PluChanges.h"
#include "core/plu/PluTable.h"
#include "core/plu/PluTransfer.h"
#include "gui/plu/PluProgress.h"

#include <QWidget>
#include <QDateTime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QPushButton;
class QTableView;
class QFileDialog;
class TAlteTaxePane;
class TPluGridModel;

namespace Ui {
class TPluListFrame;
}

class TPluListFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPluListFrame(QWidget* parent = nullptr);
    ~TPluListFrame() override;

    // Run once after the view has been created, translated and shown: tax
    // buttons hidden, sort on NUMB ascending, no search column, a fresh
    // UsedBarcodes, column titles from the display labels, the hidden
    // columns of the settings, the table opened empty.
    void InitPluView();
    // Run before the view is destroyed: discards the PLU list without asking
    // (AskDiscardChanges is the callers' question).
    void DonePluView();

    // True when the list holds changes that were neither sent to the
    // register nor saved to a file: edits since the list was last loaded,
    // imported or saved, in rows that differ from what the register is
    // known to hold.
    bool HasUnkeptChanges() const;
    // Before the list is replaced or dropped: true when nothing would be
    // lost, or the user answered Yes to discarding the changes.
    bool AskDiscardChanges();
    // True while a register or file operation runs.
    bool Busy() const { return progress_->Busy(); }
    // The window closes: the running operation stops at its next record
    // without its question and shows no further boxes.
    void AbortForClose() { progress_->AbortForClose(); }
    // The window stays open after all.
    void CancelClose() { progress_->CancelClose(); }

    // PLU mode: the PLU grid shown instead of the alte taxe grid, the tax
    // buttons hidden, the PLU buttons enabled, the view shown.
    void ShowPluListMode();
    // Taxes mode: the alte taxe grid in the PLU grid's place, the tax
    // buttons shown, the PLU buttons disabled. Filling the tax list is the
    // tax commands' work.
    void ShowAlteTaxeMode();
    bool InPluListMode() const;

    // Column at position p (1-based, current order) visible when the p-th
    // character is '0', hidden otherwise; columns past the text's end keep
    // their visibility.
    void ApplyHiddenColumns(const std::string& hidden);

    PluTable& Table() { return table_; }
    TUsedBarcodes& UsedBarcodes() { return usedBarcodes_; }
    TPluGridModel& GridModel() { return *model_; }
    QTableView* PluesGrid() const;
    // The grid's selected rows in creation order.
    std::vector<TPluRowId> SelectedRows() const;
    // The alte taxe list shown in taxes mode.
    TAlteTaxePane& AlteTaxes() { return *taxes_; }

    TPluField SortFieldName() const { return sortFieldName_; }
    bool SortAscending() const { return sortAscending_; }
    std::optional<TPluField> SearchField() const { return searchField_; }
    bool AbortRequested() const { return progress_->AbortRequested(); }
    // The VAT position the last new PLU was given (0: none yet).
    int LastVatGroupIndex() const { return lastVatGroupIndex_; }

    // What the register is known to hold, for the change marks.
    const TPluRegisterState& RegisterState() const { return registerState_; }
    // True once a read of the register told the view what it holds: only
    // then does the grid show change marks and the status line the counts
    // (before, every row is new, and marking all of them says nothing).
    bool RegisterKnown() const { return registerKnown_; }

signals:
    // True while an operation runs that the rest of the program must not
    // interrupt (the main window's navigation goes off); false once it ended.
    void BusyChanged(bool busy);

public slots:
    void btnAddPluClick();
    void btnEditPluClick();
    void btnDeletePluClick();
    void btnMultiEditClick();
    void btnVisibleColumnsClick();
    void btnEcrOperationsClick();
    void btnFileOperationsClick();
    void btnPrintClick();
    void btnSearchClick();
    void btnXStopClick();
    void NSaveToFileClick();
    void NLoadFromFileClick();
    void NSaveAllToECRClick();
    void NSaveSelectedToECRClick();
    void NDeleteAllFromECRClick();
    void NLoadFromECRClick();
    // Reads the register's PLU items into the change state, the list
    // untouched: the rows that differ get their marks.
    void NCompareWithECRClick();
    // Sends the changed and new rows only, in one connection, and reads
    // them back: the rows the register holds as sent lose their marks.
    void NSendChangesToECRClick();
    // The same for every register of the register list at once, each on a
    // thread of its own, with a progress dialog (PluListFleet.cpp).
    void NSendChangesToAllECRClick();
    void NExportToExcelClick();
    void NImportFromExcelClick();
    // A click on a column title sorts; the same title again reverses.
    void PluesGridTitleClick(int column);
    // A click on a cell chooses its column for searching.
    void PluesGridCellClick(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new language: the column titles, the search caption, the key tips
    // and the side column's width follow the texts now in force.
    void changeEvent(QEvent* event) override;

private:
    void SetUpGrid();
    void SetUpMenus();
    // The view's keys: Insert, F2, Delete, Ctrl+F, Ctrl+P, Ctrl+S, Ctrl+O
    // and Esc. Each acts as its button would, so a key whose button is off
    // (taxes mode, a running transfer) does nothing either.
    void SetUpKeys();
    // Each side button's tooltip: its caption and its keys.
    void UpdateKeyTips();
    // The side column as wide as its widest caption, every column's "Search
    // By" caption included: choosing another search column never moves it.
    void KeepSideColumnWidth();
    // The columns "Search in:" offers: those shown, in their order, and
    // current even when hidden.
    std::vector<TPluField> SearchableFields(TPluField current) const;
    void UpdateSortMark();
    void FollowCurrentRow(int position);
    // Opens menu below button, unless this click is the one that just
    // closed it (the pointer has not left the button since).
    void PopupBelow(QPushButton* button, QMenu* menu);
    QString SearchCaption(TPluField field) const;
    // The file chosen in one of the view's file dialogs (in the file
    // system's encoding), or nothing when the dialog was cancelled.
    static std::optional<std::string> RunFileDialog(QFileDialog* dialog);
    // The status line after a save: "300 items saved to prices.plu".
    void ShowSavedTo(std::size_t count, const QString& path);
    // What the whole table can be asked for: open and not empty.
    bool HasRows() const { return table_.IsOpen() && !table_.Empty(); }
    // Enables or disables "Add new item", "Edit item data", "Delete item",
    // "Edit multiple items", "Visible columns", "ECR operations", "Print",
    // "File operations" and "Search in:".
    void EnablePluButtons(bool enable);
    // Shows or hides "Edit Taxe", "Delete Taxe" and "Add Taxe".
    void ShowTaxeButtons(bool show);

    // --- Change marks (PluListTransfers.cpp) ------------------------------------
    // The register is known to hold records (known) or nothing is known of
    // it (!known, the state emptied); the marks follow.
    void SetRegisterKnown(bool known);
    // The state's content changed (Assign): the marks follow.
    void RegisterStateChanged();
    // The register was seen to hold record (written or read back).
    void RememberHeld(const TECR_PLU& record);
    // When the register is known, the status line ends with the counts of
    // changed and new rows, in place of the counts an earlier command left;
    // missing >= 0 adds how many items the register holds that the list lacks.
    void ShowChangeCount(int missing = -1);

    // --- Register transfers (PluListTransfers.cpp) -----------------------------
    // Connects the register and edit commands, sets up the progress and the
    // tax list.
    void SetUpTransfers();
    // What an operation's span switches off: see TPluProgress::TBusyScope.
    // The Abort button always acts.
    void SwitchControls(TPluProgress::TBusyScope scope, bool enable);
    // The send check's limits as the last info read left them.
    static TPluSendLimits SendLimits();
    // Why the send check refuses record: its field and limits.
    static std::string SendCheckReason(const TECR_PLU& record);
    // The current row to the register: its record with the tax id, the
    // check, the write (Result psSent, psInvalid or psFailed).
    TPluSendOutcome SaveCurrentPluToEcr();
    // The end of a Save run over rows: success, or the user's stop, as
    // always; after refusals or failures one box that names every row not
    // written with its reason (the check's field and limits, the register's
    // text, or not sent), how many were written, and a status line that
    // agrees. True when that report was shown.
    bool ShowSaveReport(const std::vector<TPluRowId>& rows, const TPluSaveSummary& summary,
                        const std::map<uint32_t, std::string>& failures, const QDateTime& start);
    struct TBusyCursor {
        TBusyCursor();
        ~TBusyCursor();
    };

    // The list as it stands is kept (loaded from where it is stored, or
    // saved): only later edits are unkept changes.
    void MarkListKept() { keptRevision_ = table_.Revision(); }
    // Replaces the list with the rows of records (entries numbered 0
    // passed over), checked whole in a scratch table first: a record the
    // table refuses leaves the list as it was and throws.
    void ReplaceListWithRecords(const TECR_PLU_List& records, bool showProgress);

    // --- Edit commands (PluListEdits.cpp) ----------------------------------------
    // The edit dialog for the current row; on OK the row takes its values.
    void EditCurrentPlu();
    void FillAlteTaxeDropDown();

    Ui::TPluListFrame* ui_;
    PluTable table_;
    TUsedBarcodes usedBarcodes_;
    TPluGridModel* model_;
    QMenu* ecrMenu_;
    QMenu* fileMenu_;
    QFileDialog* openDialog_;
    QFileDialog* saveDialog_;
    QFileDialog* saveExcelDialog_;
    QFileDialog* openExcelDialog_;
    QPushButton* menuJustClosedOn_ = nullptr;

    TPluField sortFieldName_ = TPluField::NUMB;
    bool sortAscending_ = true;
    std::optional<TPluField> searchField_;

    std::unique_ptr<TPluProgress> progress_;
    TAlteTaxePane* taxes_ = nullptr;
    int lastVatGroupIndex_ = 0;

    TPluRegisterState registerState_;
    bool registerKnown_ = false;
    // The article list's title while the tax list shows its own.
    QString listTitle_;
    // The table's revision when the list was last kept.
    uint64_t keptRevision_ = 0;
    // The counts ShowChangeCount last put at the end of the status line.
    QString countSuffix_;
};
