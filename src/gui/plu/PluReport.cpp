/*
 * Turns a grid into a printable snapshot and shows it in a print preview. The snapshot holds the
 * visible columns in screen order, with their titles, widths and alignment, and every cell's
 * display text. The preview gets two extra commands, fit to page width and save as PDF. The fit
 * choice is written to the settings and decides the page orientation. The preview function returns
 * the last PDF path saved.
 */
#include "gui/plu/PluReport.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "gui/app/GuiText.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/plu/PluGridModel.h"
#include "gui/report/ReportPainter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

TPluReport::TPluReport(const QTableView& grid, const QString& title)
{
    const QAbstractItemModel* model = grid.model();
    const QHeaderView* header = grid.horizontalHeader();
    // This is null when the grid's model is some other model; then no NUMB column is looked for,
    // and the key falls back to the first column.
    const auto* pluModel = qobject_cast<const TPluGridModel*>(model);
    table_.Title = title.toStdString();
    std::vector<int> logical;
    // Walks screen positions, not model columns: a column dragged from model index 3 to the front
    // has logicalIndex(0) == 3 and prints first.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        TReportColumn c;
        c.Title = model->headerData(column, Qt::Horizontal).toString().toStdString();
        c.Width = header->sectionSize(column);
        // Alignment is read from the first row only; an empty model leaves every column
        // left-aligned.
        c.RightAligned = model->rowCount() > 0 &&
                         (model->index(0, column).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0;
        // KeyColumn indexes the report's own columns, not the grid's: if NUMB is the third visible
        // column, it is 2, whatever its model index.
        if (pluModel != nullptr && TPluGridModel::FieldOfColumn(column) == TPluField::NUMB)
            table_.KeyColumn = static_cast<int>(logical.size());
        table_.Columns.push_back(std::move(c));
        logical.push_back(column);
    }
    // With no visible column at all, the key stays negative.
    if (table_.KeyColumn < 0 && !logical.empty())
        table_.KeyColumn = 0;
    const int rows = model->rowCount();
    table_.Rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        std::vector<std::string> texts;
        texts.reserve(logical.size());
        for (int column : logical)
            texts.push_back(model->index(row, column).data().toString().toStdString());
        table_.Rows.push_back(std::move(texts));
    }
}

void TPluReport::SetUpPrinter(QPrinter& printer, bool fitToWidth) const
{
    SetUpReportPage(printer, fitToWidth ? FittedReportOrientation(table_) : QPageLayout::Portrait);
}

int TPluReport::Print(QPrinter& printer, bool fitToWidth) const
{
    return PaintReport(printer, table_, fitToWidth);
}

namespace {

void ShowError(const QString& path, const std::string& reason)
{
    // ToCp gives nothing when the path holds characters outside the code page.
    const std::optional<std::string> text = ToCp(path + QStringLiteral(": ") + QString::fromStdString(reason));
    // A file name the code page cannot show still gets its reason told.
    MyMessageDlg(text.value_or(reason), mtError, mbOK);
}

// The preview's own command beside its print button: the report as a PDF
// file, for a user without a printer, laid out as the preview shows it.
// Returns the file written; empty when none was.
QString SaveAsPdf(const TPluReport& report, bool fitToWidth, QPageLayout::Orientation orientation, QWidget* parent)
{
    QFileDialog dialog(parent, FromCp(S_SaveAsPdf));
    dialog.setObjectName(QStringLiteral("PdfSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PDF files (*.pdf)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // A cancelled dialog returns empty, so the caller keeps any path saved earlier.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    std::string error;
    // A result of 0 counts as failure, with the reason left in error.
    if (WriteReportPdf(path.toStdString(), report.Table(), fitToWidth, orientation, error) == 0) {
        ShowError(path, error);
        return {};
    }
    return path;
}

// The dialog's own portrait or landscape button, so that it shows the
// orientation the report takes; nothing when this Qt names it otherwise.
QAction* OrientationAction(const QPrintPreviewDialog& preview, QPageLayout::Orientation orientation)
{
    // Uses the dialog's translation context so the search matches its action texts in the language
    // now in force.
    const QString text = QCoreApplication::translate(
        "QPrintPreviewDialog", orientation == QPageLayout::Landscape ? "Landscape" : "Portrait");
    for (QAction* action : preview.findChildren<QAction*>())
        if (action->isCheckable() && action->text() == text)
            return action;
    return nullptr;
}

} // namespace

QString ShowPluReportPreview(const QTableView& grid, const QString& title, QWidget* parent)
{
    const TPluReport report(grid, title);
    // The lambdas below capture fit, report and printer by reference; that holds because exec()
    // keeps the dialog modal inside this function.
    bool fit = Set_ReportFitToWidth;
    QString saved;
    QPrinter printer(QPrinter::HighResolution);
    report.SetUpPrinter(printer, fit);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&report, &fit](QPrinter* target) { report.Print(*target, fit); });
    // Without a toolbar neither extra command is added, and the preview prints with the stored fit
    // choice.
    if (auto* toolbar = preview.findChild<QToolBar*>()) {
        auto* fitAction = new QAction(FromCp(S_FitToPageWidth), &preview);
        fitAction->setObjectName(QStringLiteral("actFitToPageWidth"));
        fitAction->setCheckable(true);
        fitAction->setChecked(fit);
        auto* save = new QAction(FromCp(S_SaveAsPdf), &preview);
        save->setObjectName(QStringLiteral("actSaveAsPdf"));
        save->setIcon(preview.style()->standardIcon(QStyle::SP_DialogSaveButton));
        // In front, with their words: the toolbar's end hides behind its
        // overflow button in a window of usual size, and the zoom's own
        // "fit" buttons beside them are pictures only.
        QAction* first = toolbar->actions().value(0);
        toolbar->insertAction(first, fitAction);
        toolbar->insertAction(first, save);
        toolbar->insertSeparator(first);
        for (QAction* action : {fitAction, save})
            if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action)))
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(fitAction, &QAction::toggled, &preview, [&](bool on) {
            fit = on;
            Set_ReportFitToWidth = on;
            // Like the visible columns: a choice the file cannot keep still
            // holds for this run.
            WriteReportSettings();
            const QPageLayout::Orientation wanted =
                on ? FittedReportOrientation(report.Table()) : QPageLayout::Portrait;
            auto* widget = preview.findChild<QPrintPreviewWidget*>();
            // Triggering the dialog's own orientation button keeps its checked state in step and
            // repaints the preview. When the orientation is already right, the repaint is still
            // needed, because paintRequested now passes the new fit to Print.
            if (printer.pageLayout().orientation() != wanted) {
                if (QAction* turn = OrientationAction(preview, wanted))
                    turn->trigger();
                else if (widget)
                    widget->setOrientation(wanted);
            } else if (widget) {
                widget->updatePreview();
            }
        });
        QObject::connect(save, &QAction::triggered, &preview, [&] {
            // The PDF takes the printer's current orientation, so it matches what the preview
            // shows.
            const QString path = SaveAsPdf(report, fit, printer.pageLayout().orientation(), &preview);
            if (!path.isEmpty())
                saved = path;
        });
    }
    preview.resize(1000, 720);
    preview.exec();
    // Empty when no PDF was written during the preview.
    return saved;
}
