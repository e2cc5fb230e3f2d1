/*
 * Turns a laid-out report into painted pages. The fonts and the A4 page geometry are fixed here,
 * and TQtReportMeasure gives the layout code Qt text metrics in those fonts. PaintReport lays the
 * table out for the device's page and paints each page band by band. WriteReportPdf wraps
 * PaintReport for use without a running GUI: it starts an offscreen application when the process
 * has none, paints into an in-memory PDF and writes the bytes to the file in one step. Layout and
 * painting use the same measure, so the wrapping computed for the layout matches the text that is
 * drawn.
 */
#include "gui/report/ReportPainter.h"

#include "core/base/FileUtil.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Report pixels per inch. Page sizes are converted into these units, and the painter is scaled
// from them to the device's resolution.
constexpr qreal kReportDpi = 96.0;
constexpr qreal kPageMarginMm = 10.0;
const QColor kTeal(0, 128, 128);

QFont ReportFont(TReportFont kind)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // The title is 16 px, the header and cells 13 px; only cells are not bold.
    font.setPixelSize(kind == TReportFont::Title ? 16 : 13);
    font.setBold(kind != TReportFont::Cell);
    // Widths as the printer sets the glyphs, not as the screen's hinting
    // rounds them: the layout is made for paper.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPageLayout ReportPage(QPageLayout::Orientation orientation)
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation,
                       QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                       QPageLayout::Millimeter);
}

QString Text(std::string_view utf8)
{
    // A string_view need not end in a zero, so the length is passed explicitly.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// One framed box with its lines from the top.
void DrawBox(QPainter& painter, const QRectF& box, const std::vector<std::string>& lines, qreal lineHeight,
             Qt::Alignment align, const QColor& background, const QColor& foreground)
{
    painter.fillRect(box, background);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(box);
    painter.setPen(foreground);
    // The first line starts half a row padding below the top of the box. Each line is inset by the
    // cell padding on both sides and placed one lineHeight below the previous one.
    qreal y = box.top() + kReportRowPadding / 2;
    for (const std::string& line : lines) {
        painter.drawText(QRectF(box.left() + kReportCellPadding, y, box.width() - 2 * kReportCellPadding, lineHeight),
                         align | Qt::AlignVCenter, Text(line));
        y += lineHeight;
    }
}

void PaintPage(QPainter& painter, const TReportTable& table, const TReportLayout& layout, const TReportPage& page,
               const TReportMeasure& measure)
{
    const QFont titleFont = ReportFont(TReportFont::Title);
    const QFont headerFont = ReportFont(TReportFont::Header);
    const QFont cellFont = ReportFont(TReportFont::Cell);
    qreal y = 0;
    // Only pages the layout flags carry the title; on the others the column titles start at the
    // top.
    if (page.Title) {
        const QRectF box(0, 0, layout.Page.Width, layout.TitleHeight);
        painter.fillRect(box, Qt::white);
        painter.setFont(titleFont);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, Text(table.Title));
        y = layout.TitleHeight;
    }
    const TReportBand& band = layout.Bands[page.Band];
    painter.setFont(headerFont);
    const qreal headerLine = measure.LineHeight(TReportFont::Header);
    for (const TReportPlacedColumn& placed : band.Columns)
        DrawBox(painter, QRectF(placed.X, y, layout.Widths[placed.Column], band.HeaderHeight),
                layout.TitleLines[placed.Column], headerLine, Qt::AlignLeft, kTeal, Qt::white);
    y += band.HeaderHeight;
    painter.setFont(cellFont);
    const qreal cellLine = measure.LineHeight(TReportFont::Cell);
    // Paints rows FirstRow up to but not including EndRow, each with the height the layout gave it
    // in this band. The cell text comes already wrapped from the layout's Lines.
    for (int row = page.FirstRow; row < page.EndRow; ++row) {
        for (const TReportPlacedColumn& placed : band.Columns) {
            const Qt::Alignment align = table.Columns[placed.Column].RightAligned ? Qt::AlignRight : Qt::AlignLeft;
            DrawBox(painter, QRectF(placed.X, y, layout.Widths[placed.Column], band.RowHeights[row]),
                    layout.Lines[row][placed.Column], cellLine, align, Qt::white, Qt::black);
        }
        y += band.RowHeights[row];
    }
}

// Qt's notes about the surroundings of an application started for one
// file (no runtime folder, say) would only clutter the shell's error
// output, which is the tool's to speak on; failures still come through.
class TQuietQt {
public:
    TQuietQt() { previous_ = qInstallMessageHandler(&Drop); }
    ~TQuietQt() { qInstallMessageHandler(previous_); }
    TQuietQt(const TQuietQt&) = delete;
    TQuietQt& operator=(const TQuietQt&) = delete;

private:
    static void Drop(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Only critical and fatal messages reach the handler that was installed before; everything
        // else is dropped.
        if ((type == QtCriticalMsg || type == QtFatalMsg) && previous_ != nullptr)
            previous_(type, context, message);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

} // namespace

TQtReportMeasure::TQtReportMeasure()
    : title_(ReportFont(TReportFont::Title)), header_(ReportFont(TReportFont::Header)),
      cell_(ReportFont(TReportFont::Cell))
{
}

const QFontMetricsF& TQtReportMeasure::Of(TReportFont font) const
{
    return font == TReportFont::Title ? title_ : font == TReportFont::Header ? header_ : cell_;
}

double TQtReportMeasure::Width(TReportFont font, std::string_view text) const
{
    return Of(font).horizontalAdvance(Text(text));
}

double TQtReportMeasure::LineHeight(TReportFont font) const
{
    return Of(font).height();
}

void SetUpReportPage(QPagedPaintDevice& device, QPageLayout::Orientation orientation)
{
    device.setPageLayout(ReportPage(orientation));
}

TReportPageSize ReportPageSize(const QPageLayout& page)
{
    const QRectF mm = page.paintRect(QPageLayout::Millimeter);
    // Example: A4 portrait less 10 mm on each side is 190 mm wide, and 190 / 25.4 * 96 gives about
    // 718.1 report pixels.
    return {mm.width() / 25.4 * kReportDpi, mm.height() / 25.4 * kReportDpi};
}

QPageLayout::Orientation FittedReportOrientation(const TReportTable& table)
{
    const TQtReportMeasure measure;
    return FittedReportWantsLandscape(table, measure, ReportPageSize(ReportPage(QPageLayout::Portrait)))
               ? QPageLayout::Landscape
               : QPageLayout::Portrait;
}

int PaintReport(QPagedPaintDevice& device, const TReportTable& table, bool fitToWidth)
{
    const TQtReportMeasure measure;
    // The layout is made for the page the device already has, so SetUpReportPage must be called
    // before this.
    const TReportLayout layout = LayOutReport(table, measure, ReportPageSize(device.pageLayout()), fitToWidth);
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // Example: a device at 1200 dpi gives a scale of 12.5, so one report pixel covers 12.5 device
    // pixels.
    const qreal scale = device.logicalDpiX() / kReportDpi;
    painter.scale(scale, scale);
    for (size_t i = 0; i < layout.Pages.size(); ++i) {
        // The device starts on its first page, so only the later pages need newPage.
        if (i > 0)
            device.newPage();
        PaintPage(painter, table, layout, layout.Pages[i], measure);
    }
    // A failed end is reported as 0 pages, the same as a failed begin.
    return painter.end() ? static_cast<int>(layout.Pages.size()) : 0;
}

int WriteReportPdf(const std::string& path, const TReportTable& table, bool fitToWidth,
                   std::optional<QPageLayout::Orientation> orientation, std::string& error)
{
    // The shell has no window system to ask for fonts; an offscreen one
    // for the call does, with the same fonts as the desktop.
    int argc = 3;
    char arg0[] = "ecrtool", arg1[] = "-platform", arg2[] = "offscreen";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<TQuietQt> quiet;
    // A QCoreApplication without GUI cannot give fonts, and a second application object cannot be
    // made, so that case stops with an error instead.
    if (QCoreApplication::instance() == nullptr) {
        // The message filter is installed before the application starts, so the application's
        // start-up notes are dropped too.
        quiet = std::make_unique<TQuietQt>();
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        error = "a PDF file needs fonts, which this process cannot reach";
        return 0;
    }

    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        QPdfWriter pdf(&bytes);
        pdf.setCreator(QStringLiteral("Morvane Tessel"));
        pdf.setTitle(Text(table.Title));
        SetUpReportPage(pdf, orientation.value_or(FittedReportOrientation(table)));
        pages = PaintReport(pdf, table, fitToWidth);
    }
    if (pages == 0) {
        error = "the report could not be drawn";
        return 0;
    }
    // Cleared so that a leftover errno from an earlier call is not reported as the cause.
    errno = 0;
    if (!WriteFileAtomic(path, bytes.data().toStdString())) {
        // Only a file marked read-only is refused without a system error.
        error = std::strerror(errno != 0 ? errno : EACCES);
        return 0;
    }
    return pages;
}
