#pragma once
// The printed PLU list: the visible columns of a grid, in the grid's column
// order, and every row of its model in display order, on A4. Laid out by
// core/plu/PluReportLayout.h and drawn by gui/report/ReportPainter.h, the
// same code that writes ecrtool's PDF report.
//
// Two layouts: at the grid's column widths (portrait; columns that do not
// fit beside each other continue on further bands of pages, each page with
// the column titles and the "Number" column), or every column fitted to the
// page width (in the orientation that suits the list). No cell text is cut
// in either: long texts wrap. The preview switches between the two with
// "Fit to page width", and the choice is kept in the settings
// (Set_ReportFitToWidth).

#include "core/plu/PluReportLayout.h"

#include <QString>

class QPrinter;
class QTableView;
class QWidget;

class TPluReport {
public:
    // Takes the texts and column widths of grid as they are now. The key
    // column repeated on every band is "Number" when it is shown, else the
    // first column shown.
    TPluReport(const QTableView& grid, const QString& title);

    const TReportTable& Table() const { return table_; }

    // Prepares printer for the report: A4, portrait at the grid's widths,
    // the orientation that suits the list when fitted to the page width.
    void SetUpPrinter(QPrinter& printer, bool fitToWidth) const;
    // Paints every page on printer as it is set up. Returns the number of
    // pages; 0 when the printer could not start (for a PDF file: the file
    // could not be written).
    int Print(QPrinter& printer, bool fitToWidth) const;

private:
    TReportTable table_;
};

// Shows the report of grid in a print preview, from which the user prints
// or saves it as a PDF file. Returns the path of the last PDF file saved
// from it; empty when none was.
QString ShowPluReportPreview(const QTableView& grid, const QString& title, QWidget* parent);
