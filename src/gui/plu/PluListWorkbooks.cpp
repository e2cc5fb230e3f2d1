// The PLU view's workbook commands: Export to EXCEL and Import from EXCEL,
// for workbooks and CSV files alike.
// The sheet layout and the import's reading, checks and messages are the
// core's (core/workbook/PluWorkbook.h); here are the file dialogs, the boxes,
// the status line and the grid's columns and selection.

#include "gui/plu/PluListUnit.h"

#include "core/app/MsgINISupp.h"
#include "core/workbook/PluWorkbook.h"
#include "gui/app/GuiText.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/plu/PluGridModel.h"
#include "ui_PluListUnit.h"

#include <QFile>
#include <QHeaderView>

namespace {

// Code page text for a box. Workbook messages may name the file, whose name
// may hold characters the code page lacks: those show as "?".
std::string ShownText(const QString& text)
{
    if (const std::optional<std::string> bytes = ToCp(text))
        return *bytes;
    std::string bytes;
    for (const char32_t codePoint : text.toUcs4())
        bytes += ToCp(QString::fromUcs4(&codePoint, 1)).value_or("?");
    return bytes;
}

// The exported columns: the grid's visible ones in the order the user sees
// them, with the titles it shows.
std::vector<TPluSheetColumn> VisibleSheetColumns(const QTableView& grid)
{
    const QHeaderView* titles = grid.horizontalHeader();
    std::vector<TPluSheetColumn> columns;
    for (int position = 0; position < titles->count(); ++position) {
        const int column = titles->logicalIndex(position);
        if (titles->isSectionHidden(column))
            continue;
        const QString title = grid.model()->headerData(column, Qt::Horizontal).toString();
        columns.push_back({TPluGridModel::FieldOfColumn(column), ShownText(title)});
    }
    return columns;
}

// The rows to export: the selected ones when there are two or more. The grid
// selects the row it moves to, so one selected row is no choice of the
// user's: the whole list goes then, as the view's other commands that walk
// the selection take one selected row for the current row alone.
std::vector<TPluRowId> ExportedRows(const TPluListFrame& view)
{
    std::vector<TPluRowId> rows = view.SelectedRows();
    if (rows.size() < 2)
        rows.clear();
    return rows;
}

void ShowWorkbookError(const EWorkbook& error)
{
    MyMessageDlg(kExcelServerError + ShownText(QString::fromUtf8(error.what())), mtWarning, mbOK);
}

} // namespace

void TPluListFrame::NExportToExcelClick()
{
    const std::optional<std::string> path = RunFileDialog(saveExcelDialog_);
    if (!path)
        return;
    ui_->StatusLabel->setText(FromCp(kExportingFile));
    bool written = false;
    std::size_t count = 0;
    {
        // The navigation column and the view's commands stay off until the
        // box of a failure is closed, whichever way the export ends.
        TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
        try {
            const std::vector<TPluRowId> rows = ExportedRows(*this);
            count = rows.empty() ? static_cast<std::size_t>(table_.Count()) : rows.size();
            ExportPluWorkbook(*path, table_, VisibleSheetColumns(*ui_->PluesGrid), rows, [this] {
                progress_->ProcessPendingEvents();
                return false;
            });
            written = true;
        } catch (const EWorkbook& error) {
            ShowWorkbookError(error);
        }
    }
    // What was written and where; a failure never ends in the success text.
    if (written)
        ShowSavedTo(count, QFile::decodeName(QByteArray::fromStdString(*path)));
    else
        ui_->StatusLabel->setText(FromCp(S_ErrorInOperation));
}

void TPluListFrame::NImportFromExcelClick()
{
    progress_->ClearAbort();
    if (!AskDiscardChanges())
        return;
    const std::optional<std::string> path = RunFileDialog(openExcelDialog_);
    if (!path)
        return;
    const uint64_t before = table_.Revision();
    TPluImportResult result;
    bool threw = false;
    {
        // The grid takes the new list in one go when the import ends: a
        // grid that followed every row would repaint for each of them.
        TPluUpdateGuard updates(table_);
        TPluProgress::TBusySpan busy(*progress_, TPluProgress::TBusyScope::AllControls);
        ui_->StatusLabel->setText(FromCp(kImportingFile));
        try {
            // The core switches UsedBarcodes to refusing duplicates first,
            // then replaces the list only once the file reads as a workbook.
            result = ImportPluWorkbook(*path, table_, usedBarcodes_, [this] {
                progress_->ProcessPendingEvents();
                return progress_->AbortRequested();
            });
        } catch (const EWorkbook& error) {
            threw = true;
            ShowWorkbookError(error);
        }
    }
    // The rows the import gave are what the file holds.
    if (table_.Revision() != before)
        MarkListKept();
    // A refused file or row is a failure: no success text, no success tick.
    const bool failed = threw || !result.ErrorText.empty();
    ui_->StatusLabel->setText(FromCp(failed ? S_ErrorInOperation : std::string(kImportingDone)));
    ShowChangeCount();
    if (!result.ErrorText.empty())
        MyMessageDlg(result.ErrorText, mtWarning, mbOK);
}
