// The printed PLU list through the view's Print button and its preview: 300
// items with every column, at the grid's widths and fitted to the page
// width, read back from the PDF with pdftotext (words and their places), and
// the same list written by ecrtool convert.

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/base/FileUtil.h"
#include "core/base/IniFile.h"
#include "core/plu/PluJson.h"
#include "gui/plu/PluListUnit.h"
#include "support/ModalAnswerer.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using A = ModalAnswerer;

// One word as pdftotext -bbox reports it, its box in PDF points. y0 is the top edge and a larger y
// lies lower on the page: NumbersOn reads "below the title" as a greater y, and
// ExpectWithinMargins checks y1 against the page's bottom.
struct TWord {
    double x0, y0, x1, y1;
    QString text;
};
// A page's size in points, from its <page> element, and its words in the order pdftotext wrote
// them.
struct TPdfPage {
    double width = 0, height = 0;
    std::vector<TWord> words;
    // Finds only an exact whole-word match, so a title split over two words would not be found.
    bool Has(const QString& text) const
    {
        return std::any_of(words.begin(), words.end(), [&](const TWord& w) { return w.text == text; });
    }
};

// The words of each page with their boxes (pdftotext -bbox, poppler-utils).
std::vector<TPdfPage> PdfWords(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-bbox", path, "-"});
    // A missing tool, a timeout after 60 s or a non-zero exit all give an empty list, which each
    // caller stops on with ASSERT_FALSE(pages.empty()).
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    std::vector<TPdfPage> pages;
    // One pattern matches either element, so globalMatch walks pages and words in document order.
    // Groups 1 and 2 are set only for a page, and groups 3 to 7 only for a word.
    static const QRegularExpression item(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A page match starts a new page, and every following word goes to it until the next page
        // element.
        if (!m.captured(1).isEmpty()) {
            pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        } else if (!pages.empty()) {
            pages.back().words.push_back({m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5).toDouble(),
                                          m.captured(6).toDouble(), m.captured(7)});
        }
    }
    return pages;
}

// The item numbers of a page from top to bottom: the whole numbers below
// the "Number" title, between it and the next title on its right.
QStringList NumbersOn(const TPdfPage& page)
{
    // With several "Number" words on the page, the first one pdftotext wrote is taken as the
    // title.
    const auto title = std::find_if(page.words.begin(), page.words.end(),
                                    [](const TWord& w) { return w.text == "Number"; });
    if (title == page.words.end())
        return {};
    // The column ends at the nearest word to the title's right on the same line, within 1 pt of
    // its top: the next title, or the page's edge if there is none. For example, a title ending at
    // x 80 with titles starting at 95 and 200 gives an end of 95.
    double end = page.width;
    for (const TWord& w : page.words)
        if (w.x0 > title->x1 && std::abs(w.y0 - title->y0) < 1)
            end = std::min(end, w.x0);
    std::vector<TWord> numbers;
    static const QRegularExpression whole(R"(^\d+$)");
    // A word counts if it lies below the title, starts no more than 1 pt left of it, ends before
    // the next title and is all digits. Prices with a decimal point and the flags or barcodes of
    // other columns are left out by these tests.
    for (const TWord& w : page.words)
        if (w.y0 > title->y1 && w.x0 >= title->x0 - 1 && w.x1 < end && whole.match(w.text).hasMatch())
            numbers.push_back(w);
    // Stable, so words on the same top edge keep pdftotext's order.
    std::stable_sort(numbers.begin(), numbers.end(), [](const TWord& a, const TWord& b) { return a.y0 < b.y0; });
    QStringList out;
    for (const TWord& w : numbers)
        out << w.text;
    return out;
}

// Every word inside the page's printable area (10 mm margins), none cut at
// its edge.
void ExpectWithinMargins(const std::vector<TPdfPage>& pages)
{
    // 10 mm is 10 / 25.4 * 72 ≈ 28.35 pt, less 0.5 pt of slack, about 27.85 pt. The left, right
    // and bottom edges are checked, but the top edge is not.
    const double margin = 10 / 25.4 * 72 - 0.5;
    for (size_t p = 0; p < pages.size(); ++p)
        for (const TWord& w : pages[p].words) {
            EXPECT_GE(w.x0, margin) << "page " << p + 1 << ": " << w.text.toStdString();
            EXPECT_LE(w.x1, pages[p].width - margin) << "page " << p + 1 << ": " << w.text.toStdString();
            EXPECT_LE(w.y1, pages[p].height - margin) << "page " << p + 1 << ": " << w.text.toStdString();
        }
}

// Counts exact matches over all pages. Tests use it with the deleted-item flag string, which
// appears only in the flags column.
int Count(const std::vector<TPdfPage>& pages, const QString& word)
{
    int n = 0;
    for (const TPdfPage& page : pages)
        n += static_cast<int>(
            std::count_if(page.words.begin(), page.words.end(), [&](const TWord& w) { return w.text == word; }));
    return n;
}

// Unlike PdfWords, neither the exit code nor the timeout is checked: a failed run gives empty or
// partial text. -layout keeps the columns as spaces, so two equal texts mean the same words in the
// same places.
QString PdfText(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

class PluReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp means the test body is not run.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_FAIL() << "pdftotext (poppler-utils) is missing: scripts/install-deps installs it";
        // Each test has a fresh TempDir. The program location is set in it before the defaults and
        // built-in messages are restored, so a setting kept by one test, such as the fit choice,
        // is not what the next one starts from.
        InitProgramLocation(dir.File("morvane-tessel"));
        ResetSettingsToDefaults();
        RestoreBuiltInMessages();
        view = std::make_unique<TPluListFrame>();
        view->resize(900, 500);
        view->show();
        view->InitPluView();
    }
    // The frame goes first. dir is declared before view, so it is destroyed after it in any case.
    void TearDown() override { view.reset(); }

    // 300 items with every column filled as a shop's list is: names of
    // several words (some in Cyrillic), one barcode or two, a tax and a
    // comment on some, every eleventh marked deleted.
    void FillShop()
    {
        const char* names[] = {"Milk 3.5% fresh 1 l", "Bread white sliced", "\xC1\xE8\xEB\xEA\xEE\xE2 \xF7\xE0\xE9",
                               "Cheese Bulgarian", "Tomatoes", "Mineral water 1.5 l", "Chocolate with nuts",
                               "Coffee ground 250 g"};
        // With n = 1…300: names[n % 8] cycles the eight names, and KG goes on each third item. PLU
        // groups run 1 to 30 and subgroups 1 to 10.
        for (int n = 1; n <= 300; ++n) {
            TPluRow row;
            row.SetInt(TPluField::NUMB, n);
            row.SetText(TPluField::NAME, names[n % 8]);
            row.SetText(TPluField::UNIT, n % 3 ? "BUC" : "KG");
            row.SetInt(TPluField::TAX_GROUP, 2);
            row.SetInt(TPluField::PAY_TYPE, 1);
            row.SetInt(TPluField::PLU_GROUP, n % 30 + 1);
            const std::string code = std::to_string(3800000000000LL + n);
            // Each fifth item gets a second barcode; for n = 5 this is
            // "3800000000005,2000000000005".
            row.SetText(TPluField::BARCODE, n % 5 ? code : code + "," + std::to_string(2000000000000LL + n));
            // Prices grow to 300 * 1.37 = 411, so the widest price has three whole digits.
            row.SetFloat(TPluField::PRICE_SELL, n * 1.37);
            row.SetInt(TPluField::PLU_SUBGROUP, n % 10 + 1);
            row.SetText(TPluField::ALTE_TAXE, n % 4 ? "" : "Eco tax");
            row.SetText(TPluField::TAX_VALUE, n % 4 ? "" : "0.10");
            row.SetText(TPluField::COMMENT, n % 7 ? "" : "promo until May");
            // Flags "000000010" go on n = 11, 22, …, 297: 27 rows, the 300 / 11 the tests count.
            row.SetText(TPluField::FLAGS, n % 11 ? "000000000" : "000000010");
            view->Table().AppendRow(row);
        }
    }

    // Presses Print; in the preview runs inPreview, then "Save as PDF" into
    // path, and closes it. The answerer's boxes go to boxes.
    void PrintToPdf(const QString& path, const std::function<void(QPrintPreviewDialog*)>& inPreview = {})
    {
        // The answers are taken in order: the preview, then the file dialog Save as PDF opens,
        // then Close for the preview, which stays open after saving.
        ModalAnswerer answerer;
        answerer.Add(A::Do([&](QWidget* box) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(box);
            ASSERT_TRUE(preview);
            // From the event loop, so that the answerer meets the file dialog.
            QTimer::singleShot(0, preview, [&, preview] {
                if (inPreview)
                    inPreview(preview);
                preview->findChild<QAction*>("actSaveAsPdf")->trigger();
            });
        }));
        // path is captured by value because this answer is stored in the answerer.
        answerer.Add(A::Do([path](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            ASSERT_TRUE(dialog);
            if (QWidget* focus = dialog->focusWidget())
                focus->clearFocus();
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        }));
        answerer.Add(A::Close());
        view->findChild<QPushButton*>("btnPrint")->click();
        // An ASSERT inside an answer's lambda ends only that lambda. The answerer's own tallies,
        // checked once the click returns, are what fail the test.
        EXPECT_EQ(answerer.Unexpected(), 0);
        EXPECT_EQ(answerer.Failures(), QStringList{});
    }

    // "1" to "300", the order in which FillShop appended the rows.
    QStringList AllNumbers() const
    {
        QStringList out;
        for (int n = 1; n <= 300; ++n)
            out << QString::number(n);
        return out;
    }

    TempDir dir;
    std::unique_ptr<TPluListFrame> view;
};

} // namespace

TEST_F(PluReport, AtTheGridsWidthsEveryPageOfEveryBandHasTheTitlesAndTheNumbers)
{
    FillShop();
    const QString path = QString::fromStdString(dir.File("grid.pdf"));
    PrintToPdf(path, [](QPrintPreviewDialog* preview) {
        EXPECT_FALSE(preview->findChild<QAction*>("actFitToPageWidth")->isChecked()) << "not fitted at first";
    });
    const std::vector<TPdfPage> pages = PdfWords(path);
    ASSERT_FALSE(pages.empty());
    // A4 upright: width less than height.
    EXPECT_LT(pages[0].width, pages[0].height) << "A4 upright";
    QStringList numbers;
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].Has("Number")) << "page " << p + 1;
        numbers += NumbersOn(pages[p]);
    }
    // Each band lists every item once, in the grid's order.
    ASSERT_GE(numbers.size(), 600) << "more than one band";
    // A whole number of bands, each checked to hold 1 to 300 once and in order.
    ASSERT_EQ(numbers.size() % 300, 0);
    for (qsizetype band = 0; band < numbers.size() / 300; ++band)
        EXPECT_EQ(numbers.mid(band * 300, 300), AllNumbers()) << "band " << band + 1;
    ExpectWithinMargins(pages);
    EXPECT_EQ(Count(pages, "000000010"), 300 / 11) << "every deleted item's flags whole";
}

TEST_F(PluReport, FittedToThePageWidthThreeHundredItemsTakeAtMostTwelvePagesAndTheChoiceIsKept)
{
    FillShop();
    const QString path = QString::fromStdString(dir.File("fitted.pdf"));
    PrintToPdf(path, [](QPrintPreviewDialog* preview) {
        QAction* fit = preview->findChild<QAction*>("actFitToPageWidth");
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->text(), "Fit to page width");
        fit->trigger();
    });
    const std::vector<TPdfPage> pages = PdfWords(path);
    ASSERT_FALSE(pages.empty());
    EXPECT_LE(pages.size(), 12u);
    EXPECT_GT(pages[0].width, pages[0].height) << "thirteen columns read better across the page";
    QStringList numbers;
    for (size_t p = 0; p < pages.size(); ++p) {
        for (const char* title : {"Number", "PLU", "Name", "UNIT", "Barcode", "Department", "Comment", "Flags"})
            EXPECT_TRUE(pages[p].Has(title)) << "page " << p + 1 << ": " << title;
        const QStringList here = NumbersOn(pages[p]);
        EXPECT_FALSE(here.isEmpty()) << "page " << p + 1;
        numbers += here;
    }
    EXPECT_EQ(numbers, AllNumbers());
    ExpectWithinMargins(pages);
    const QString text = PdfText(path);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Билков чай"))) << "Cyrillic names as they are";
    EXPECT_EQ(Count(pages, "000000010"), 300 / 11);

    // Kept in the settings: the next preview opens fitted.
    EXPECT_TRUE(Set_ReportFitToWidth);
    EXPECT_EQ(TIniFile(SettingsFileName()).ReadString(kReportSection, "Set_ReportFitToWidth", ""), "1");
    // The defaults are reset, then the settings file is read back, so the second preview's fitted
    // state can only come from the file.
    ResetSettingsToDefaults();
    LoadProgramSettings();
    const QString again = QString::fromStdString(dir.File("again.pdf"));
    PrintToPdf(again, [](QPrintPreviewDialog* preview) {
        EXPECT_TRUE(preview->findChild<QAction*>("actFitToPageWidth")->isChecked());
    });
    EXPECT_EQ(PdfText(again), PdfText(path));

    // Switched off: the grid's widths upright again, and kept so.
    const QString grid = QString::fromStdString(dir.File("grid.pdf"));
    // Triggering the checked action again switches fitting off.
    PrintToPdf(grid, [](QPrintPreviewDialog* preview) { preview->findChild<QAction*>("actFitToPageWidth")->trigger(); });
    const std::vector<TPdfPage> upright = PdfWords(grid);
    ASSERT_FALSE(upright.empty());
    EXPECT_LT(upright[0].width, upright[0].height);
    // At the grid's widths the same list needs more pages than fitted.
    EXPECT_GT(upright.size(), pages.size());
    EXPECT_EQ(TIniFile(SettingsFileName()).ReadString(kReportSection, "Set_ReportFitToWidth", ""), "0");
}

TEST_F(PluReport, EcrtoolConvertWritesTheSameReportAsThePreviewFitted)
{
    FillShop();
    const QString viewPdf = QString::fromStdString(dir.File("view.pdf"));
    PrintToPdf(viewPdf, [](QPrintPreviewDialog* preview) { preview->findChild<QAction*>("actFitToPageWidth")->trigger(); });
    // The table as JSON lines is the tool's input, so both reports come from the same rows.
    dir.Write("list.jsonl", PluTableToJsonLines(view->Table()));

    // From a shell without a display: the tool finds its fonts by itself
    // and says nothing on success.
    QProcess tool;
    // With DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed, the tool inherits no display
    // server and no platform choice from the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    tool.setProcessEnvironment(env);
    const QString toolPdf = QString::fromStdString(dir.File("tool.pdf"));
    tool.start(ECRTOOL_PATH, {"convert", QString::fromStdString(dir.File("list.jsonl")), toolPdf});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(tool.readAllStandardError(), "");
    EXPECT_EQ(tool.readAllStandardOutput(), "");

    const QString text = PdfText(toolPdf);
    EXPECT_FALSE(text.isEmpty());
    // The -layout text of the tool's PDF must equal that of the fitted preview.
    EXPECT_EQ(text, PdfText(viewPdf));

    // A place it cannot write: the reason, and an older file kept whole.
    dir.Write("old.pdf", "old");
    QFile::setPermissions(QString::fromStdString(dir.File("old.pdf")), QFileDevice::ReadOwner);
    tool.start(ECRTOOL_PATH, {"convert", QString::fromStdString(dir.File("list.jsonl")),
                              QString::fromStdString(dir.File("old.pdf"))});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()),
              "ecrtool convert: cannot write '" + QString::fromStdString(dir.File("old.pdf")) + "': Permission denied\n");
    EXPECT_EQ(dir.Read("old.pdf"), "old");
}

TEST_F(PluReport, ThePreviewsCommandsSpeakTheChosenLanguage)
{
    // The shipped language file is copied into the temp dir and loaded from there.
    std::string shipped;
    ASSERT_TRUE(ReadWholeFile(BULGARIAN_LNG, shipped));
    dir.Write("Bulgarian.lng", shipped);
    LoadMessages(dir.File("Bulgarian.lng"));
    QStringList captions;
    // The captions are read while the preview is open, then the preview is closed; the checks run
    // after the click returns.
    ModalAnswerer answerer({A::Do([&](QWidget* box) {
        for (const char* name : {"actFitToPageWidth", "actSaveAsPdf"})
            captions << box->findChild<QAction*>(name)->text();
        box->close();
    })});
    view->findChild<QPushButton*>("btnPrint")->click();
    // The built-in texts are put back right after the preview, before the checks below.
    RestoreBuiltInMessages();
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("Вместване в ширината на страницата"),
                                     QString::fromUtf8("Запис като PDF")}));
}
