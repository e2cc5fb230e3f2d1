#pragma once
// Draws a report laid out by core/plu/PluReportLayout.h on a paged device:
// the printer behind the program's print preview, or a PDF file written
// from the shell by ecrtool. One drawing for both, so the file that ecrtool
// writes is the report the preview shows.
//
// Pages are A4 with margins of 10 mm. The title is bold Arial 16 px on
// white, the column titles bold white Arial 13 px on teal, the cells Arial
// 13 px, black on white; column titles and cells are framed on all four
// sides. Where Arial is missing the system's sans-serif font stands in.
// Report pixels are 1/96 inch whatever the device's resolution.
//
// Everything here needs a QGuiApplication, except WriteReportPdf, which
// starts one for the call when the process has none.

#include "core/plu/PluReportLayout.h"

#include <QFontMetricsF>
#include <QPageLayout>

#include <optional>
#include <string>

class QPagedPaintDevice;

// Text widths and line heights in the report's fonts.
class TQtReportMeasure : public TReportMeasure {
public:
    TQtReportMeasure();
    double Width(TReportFont font, std::string_view text) const override;
    double LineHeight(TReportFont font) const override;

private:
    QFontMetricsF title_, header_, cell_;
    const QFontMetricsF& Of(TReportFont font) const;
};

// A4 with margins of 10 mm, in orientation.
void SetUpReportPage(QPagedPaintDevice& device, QPageLayout::Orientation orientation);

// The printable area of a page in report pixels.
TReportPageSize ReportPageSize(const QPageLayout& page);

// The orientation a report fitted to the page width is printed in
// (FittedReportWantsLandscape on A4 with the report's margins).
QPageLayout::Orientation FittedReportOrientation(const TReportTable& table);

// Paints every page of the report on device, with the page as device has
// it set up. Returns the number of pages; 0 when nothing could be painted
// (for a printer writing a file: the file could not be written).
int PaintReport(QPagedPaintDevice& device, const TReportTable& table, bool fitToWidth);

// Writes the report to a PDF file at path (UTF-8), on A4 in orientation,
// or without one in the orientation that suits the report fitted to the
// page width. The file is written beside and put in its place once whole,
// so a failure leaves an older file as it was. Returns the number of pages,
// or 0 with error set to the reason.
int WriteReportPdf(const std::string& path, const TReportTable& table, bool fitToWidth,
                   std::optional<QPageLayout::Orientation> orientation, std::string& error);
