/*
 * Drives the PLU list frame through Qt Test the way a user does, with clicks on titles and cells,
 * keys, buttons and menu actions. It then checks the grid order, the row flags, the settings
 * written, the status text, and the files and PDFs produced. The PluView fixture gives each test a
 * fresh frame with defaults and built-in messages restored. It also has helpers that fill rows and
 * find columns through the grid model's field-to-column mapping. Modal windows are met by a
 * ModalAnswerer given one answer per expected box, whose recorded texts the tests compare, while
 * TMenuWatch meets popup menus from a zero-interval timer.
 */
#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/base/IniFile.h"
#include "core/plu/PluFile.h"
#include "gui/app/GuiText.h"
#include "gui/app/OwnerDrawnMenu.h"
#include "gui/plu/ColListUnit.h"
#include "gui/plu/PluGridModel.h"
#include "gui/plu/PluListUnit.h"
#include "gui/plu/SearchUnit.h"
#include "support/AbsentPort.h"
#include "support/ModalAnswerer.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyleOption>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

using A = ModalAnswerer;

// One row for Fill: number, name, sell price and flags text, each written into its PLU field.
struct TSample {
    int numb;
    const char* name;
    double price;
    const char* flags;
};

// Fixture: every test gets a new frame, with settings reset to defaults and built-in messages
// restored, so nothing set by an earlier test carries over.
class PluView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ties the program location to a path inside the temporary directory before the settings
        // are reset.
        InitProgramLocation(dir.File("morvane-tessel"));
        ResetSettingsToDefaults();
        RestoreBuiltInMessages();
        view = std::make_unique<TPluListFrame>();
        view->resize(900, 500);
        view->show();
        // Shown and sized before InitPluView opens the table; several tests call InitPluView again
        // later to get an empty table.
        view->InitPluView();
    }
    // Destroys the frame after each test; tests that loop over cases call reset and SetUp
    // themselves to start over within one test.
    void TearDown() override { view.reset(); }

    // Appends each sample at the end of the table in the given order; a later Fill adds after the
    // earlier rows, so Fill can also be called once per row in a loop.
    void Fill(std::initializer_list<TSample> rows)
    {
        for (const TSample& s : rows) {
            TPluRow row;
            row.SetInt(TPluField::NUMB, s.numb);
            row.SetText(TPluField::NAME, s.name);
            row.SetFloat(TPluField::PRICE_SELL, s.price);
            row.SetText(TPluField::FLAGS, s.flags);
            // A row appended after a sort is not placed by that sort:
            // TitleClicksSortOnceAndMarkTheColumn relies on it landing last.
            view->Table().AppendRow(row);
        }
    }
    PluTable& Table() { return view->Table(); }
    QTableView* Grid() { return view->PluesGrid(); }
    // Looks up a descendant of the frame by object name; it gives null when none matches, which
    // the layout test checks before later lookups dereference the result.
    template <class T> T* Child(const char* name) { return view->findChild<T*>(name); }
    QHeaderView* Titles() { return Grid()->horizontalHeader(); }
    // Logical column of a field in the grid model; visual positions can differ once sections are
    // moved.
    static int Column(TPluField field) { return TPluGridModel::ColumnOfField(field); }

    // Names in the grid's row order.
    QStringList Names()
    {
        QStringList names;
        // Reads through the grid's model, so the order is the one the view shows after sorting.
        for (int row = 0; row < Grid()->model()->rowCount(); ++row)
            names << Grid()->model()->index(row, Column(TPluField::NAME)).data().toString();
        return names;
    }
    void ClickTitle(TPluField field)
    {
        // Clicks 5 pixels inside the left edge of the section's place in the header viewport, so
        // the click lands on that title even after sections are moved.
        const int column = Column(field);
        QTest::mouseClick(Titles()->viewport(), Qt::LeftButton, {},
                          QPoint(Titles()->sectionViewportPosition(column) + 5, 5));
    }
    void ClickCell(int row, TPluField field, Qt::KeyboardModifiers keys = {})
    {
        const QModelIndex index = Grid()->model()->index(row, Column(field));
        // Scrolls first so that visualRect gives a point inside the viewport for a cell that was
        // out of view.
        Grid()->scrollTo(index);
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, keys,
                          Grid()->visualRect(index).center());
    }
    // Number of the table's current row, the row the search moves and the delete command falls
    // back to.
    int CurrentNumb() { return Table().CurrentRow().NUMB; }

    // Declared before view, so the frame is destroyed before the temporary directory.
    TempDir dir;
    std::unique_ptr<TPluListFrame> view;
};

// Acts on each popup menu the moment it is open, then closes it. The watch
// is polled from the event loop the menu's own exec runs, so it acts inside
// the click that opened the menu: when the click returns, the menu has been
// seen or it never opened.
class TMenuWatch {
public:
    explicit TMenuWatch(std::function<void(QMenu*)> action = {}) : action_(std::move(action))
    {
        // With a zero interval the slot runs on every pass of the event loop, including the loop a
        // menu's exec runs, where activePopupWidget is the open menu.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Passes with no visible menu are skipped, so a watch can sit through a click that
            // opens nothing and Opened stays 0.
            if (!menu || !menu->isVisible())
                return;
            ++opened_;
            if (action_)
                action_(menu);
            // Closing ends the menu's exec, so the click that opened it returns to the test.
            menu->close();
        });
        // Starts at once and runs for the watch's lifetime; the timer stops when the watch goes
        // out of scope.
        timer_.start(0);
    }
    // Menus seen so far; tests compare it after each click to tell whether that click opened one.
    int Opened() const { return opened_; }

private:
    QTimer timer_;
    std::function<void(QMenu*)> action_;
    int opened_ = 0;
};

TEST_F(PluView, LayoutNamesAndEnablingRules)
{
    // Every named child must exist, since the lines below dereference several of them without a
    // null check.
    for (const char* name : {"TitleLabel", "PluesGrid", "AlteGrid", "Gauge", "StatusLabel",
                             "btnXStop", "btnAddPlu", "btnEditPlu", "btnDeletePlu",
                             "btnMultiEdit", "btnVisibleColumns", "btnEcrOperations",
                             "btnFileOperations", "btnPrint", "btnSearch", "btnLoadAlteTaxes",
                             "btnAddTaxe", "btnDeleteTaxe", "btnEditTaxe"})
        EXPECT_TRUE(Child<QWidget>(name)) << name;
    EXPECT_EQ(Child<QLabel>("TitleLabel")->text(), "PLU Items");
    EXPECT_EQ(view->minimumSize(), QSize(450, 360));

    // Opened: PLU mode, tax buttons hidden; the commands built so far on.
    EXPECT_TRUE(view->InPluListMode());
    for (const char* name : {"btnAddTaxe", "btnDeleteTaxe", "btnEditTaxe"})
        EXPECT_FALSE(Child<QWidget>(name)->isVisible()) << name;
    EXPECT_TRUE(Child<QWidget>("btnLoadAlteTaxes")->isVisible());
    // Commands expected on in PLU mode and off in taxes mode; btnAddPlu, btnEditPlu and
    // btnMultiEdit are not among them.
    const char* built[] = {"btnDeletePlu", "btnVisibleColumns", "btnEcrOperations",
                           "btnFileOperations", "btnPrint", "btnSearch"};
    for (const char* name : built)
        EXPECT_TRUE(Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(Child<QWidget>("btnXStop")->isEnabled());

    // Taxes mode turns the built commands off and shows the tax buttons; PLU mode hides the tax
    // buttons again and turns the commands back on.
    view->ShowAlteTaxeMode();
    EXPECT_FALSE(view->InPluListMode());
    for (const char* name : built)
        EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(Child<QWidget>("btnEditTaxe")->isVisible());
    view->ShowPluListMode();
    EXPECT_TRUE(view->InPluListMode());
    EXPECT_FALSE(Child<QWidget>("btnEditTaxe")->isVisible());
    for (const char* name : built)
        EXPECT_TRUE(Child<QWidget>(name)->isEnabled()) << name;

    // No transfer is running, so the stop button only raises the abort request.
    EXPECT_FALSE(view->AbortRequested());
    Child<QPushButton>("btnXStop")->click();
    EXPECT_TRUE(view->AbortRequested());
}

TEST_F(PluView, MenusHoldTheirItemsAndAreDrawnByTheMenuPainter)
{
    // For each menu button: its items in order with "-" for a separator, and the subset of items
    // expected to be enabled.
    struct {
        const char* button;
        QStringList items;
        QStringList enabled;
    } menus[] = {
        {"btnEcrOperations",
         {"Save all to ECR", "Save selected to ECR", "-", "Delete all from ECR", "-",
          "Load from ECR", "Compare with ECR", "Send changes to ECR", "Send changes to all registers"},
         {"Save all to ECR", "Save selected to ECR", "Delete all from ECR", "Load from ECR", "Compare with ECR",
          "Send changes to ECR", "Send changes to all registers"}},
        {"btnFileOperations",
         {"Save to file", "Load from file", "-", "Export to EXCEL", "Import from EXCEL"},
         {"Save to file", "Load from file", "Export to EXCEL", "Import from EXCEL"}},
    };
    for (const auto& m : menus) {
        QPushButton* button = Child<QPushButton>(m.button);
        QStringList items, enabled;
        QPoint at;
        bool ownerDrawn = false;
        // Records the menu while it is open; the watch runs this inside button->click(), from the
        // menu's own event loop.
        TMenuWatch watch([&](QMenu* menu) {
            at = menu->pos();
            // The menu's style must be a TMenuItemStyle, checked by dynamic type.
            ownerDrawn = dynamic_cast<TMenuItemStyle*>(menu->style()) != nullptr;
            for (QAction* action : menu->actions()) {
                items << (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (!action->isSeparator() && action->isEnabled())
                    enabled << action->text();
            }
        });
        button->click();
        // ASSERT stops here if the menu did not open exactly once, since the recorded lists would
        // then be empty or doubled.
        ASSERT_EQ(watch.Opened(), 1) << m.button;
        EXPECT_EQ(items, m.items) << m.button;
        EXPECT_EQ(enabled, m.enabled) << m.button;
        EXPECT_TRUE(ownerDrawn) << m.button;
        // Just below the button (moved left only where the screen ends).
        EXPECT_EQ(at.y(), button->mapToGlobal(QPoint(0, button->height())).y()) << m.button;
        // The left edge may only lie at or left of the button's, allowing the shift made at the
        // screen's edge.
        EXPECT_LE(at.x(), button->mapToGlobal(QPoint(0, 0)).x()) << m.button;
    }
}

TEST_F(PluView, AClickThatClosesAMenuOnItsButtonDoesNotOpenItAgain)
{
    QPushButton* button = Child<QPushButton>("btnFileOperations");
    // The pointer stays on the button through every click, so the closing click counts as a click
    // on it.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    // Each click that opens the menu closes it again at once, the pointer
    // still on the button.
    TMenuWatch watch;
    button->click();
    EXPECT_EQ(watch.Opened(), 1);
    // This click is taken as the one that closed the menu from its button, and it does not reopen
    // the menu.
    button->click(); // the click that closed it
    EXPECT_EQ(watch.Opened(), 1);
    // Only that one click is swallowed; the next one opens the menu again.
    button->click();
    EXPECT_EQ(watch.Opened(), 2);
    // Leaving the button forgets the closing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    button->click();
    EXPECT_EQ(watch.Opened(), 3);
}

TEST_F(PluView, TitleClicksSortOnceAndMarkTheColumn)
{
    // Rows go in out of order by number, name and price, so each sort visibly reorders them.
    Fill({{3, "beta", 2.0, ""}, {1, "Alpha", 3.0, ""}, {2, "gamma", 1.0, ""}});
    // Before any click, the number column carries the sort mark.
    EXPECT_EQ(Titles()->sortIndicatorSection(), Column(TPluField::NUMB));
    // A second click on the same title flips the order, and a new title starts ascending; for
    // example the price step gives gamma 1.0, beta 2.0, Alpha 3.0, and the number step gives 1
    // Alpha, 2 gamma, 3 beta.
    const struct {
        TPluField title;
        QStringList names;
        Qt::SortOrder mark;
    } steps[] = {
        {TPluField::NAME, {"Alpha", "beta", "gamma"}, Qt::AscendingOrder},
        {TPluField::NAME, {"gamma", "beta", "Alpha"}, Qt::DescendingOrder},
        {TPluField::PRICE_SELL, {"gamma", "beta", "Alpha"}, Qt::AscendingOrder},
        {TPluField::NAME, {"Alpha", "beta", "gamma"}, Qt::AscendingOrder},
        {TPluField::NUMB, {"Alpha", "gamma", "beta"}, Qt::AscendingOrder},
        {TPluField::NUMB, {"beta", "gamma", "Alpha"}, Qt::DescendingOrder},
    };
    for (const auto& step : steps) {
        ClickTitle(step.title);
        EXPECT_EQ(Names(), step.names) << PluFieldInfo(step.title).Name;
        // The frame keeps the sort field itself as well as the header's mark.
        EXPECT_EQ(view->SortFieldName(), step.title);
        EXPECT_EQ(Titles()->sortIndicatorSection(), Column(step.title));
        EXPECT_EQ(Titles()->sortIndicatorOrder(), step.mark);
    }
    // A sort is once: a row added later goes to the end.
    Fill({{9, "Aaron", 0.5, ""}});
    EXPECT_EQ(Names().last(), "Aaron");
}

TEST_F(PluView, SearchFindsInNameAndNumberColumnsAndRefusesWhatIsNoNumber)
{
    // The two message texts that a failed search can show.
    const QString invalid = "Invalid value";
    const QString none = "There is no data\nconforming the condition.";
    // Every search starts from number 1, so a numb of 1 afterwards means the current row did not
    // move; for example "MILK C" finds number 2 "MILK chocolate", and price 1.5 finds number 3
    // before number 4.
    const struct {
        std::optional<TPluField> column; // clicked before the search
        const char* value;
        int numb;                        // current row afterwards
        QString box;                     // the message shown, if any
    } cases[] = {
        {std::nullopt, "3", 3, {}},
        {TPluField::NAME, "milk", 2, {}},
        {TPluField::NAME, "MILK C", 2, {}},
        {TPluField::NAME, "bre", 4, {}},
        {TPluField::NAME, "xyz", 1, none},
        {TPluField::PRICE_SELL, "1.5", 3, {}},
        {TPluField::PRICE_SELL, "7", 1, none},
        {TPluField::PRICE_SELL, "-100", 1, invalid},
        {TPluField::PRICE_SELL, "1.5x", 1, invalid},
        {TPluField::NUMB, "4", 4, {}},
        {TPluField::NUMB, "abc", 1, invalid},
        {TPluField::NUMB, "-100", 1, invalid},
        {TPluField::NUMB, "2.5", 1, invalid},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.value) + " in " +
                                  (c.column ? PluFieldInfo(*c.column).Name : "(no column)");
        // Rebuilds the frame per case so that the search column picked in the last case does not
        // carry over.
        view.reset();
        SetUp();
        Fill({{1, "apple", 0.5, ""},
              {2, "MILK chocolate", 2.25, ""},
              {3, "Milk", 1.5, ""},
              {4, "Bread", 1.5, ""}});
        // A click on a cell in that column makes it the search column; with no click the search is
        // by number.
        if (c.column)
            ClickCell(0, *c.column);
        // Set after the click, which may move the current row, so every search starts from number
        // 1.
        Table().SetCurrent(0);
        QString caption;
        // The first box is the search dialog: its caption is kept, the value typed and OK pressed;
        // any later box, the message, is answered with OK.
        ModalAnswerer answerer({A::Do([&](QWidget* box) {
            caption = box->findChild<QLabel*>("lblCaption")->text();
            box->findChild<QLineEdit*>("ValueEdit")->setText(QString::fromLatin1(c.value));
            box->findChild<QPushButton*>("btnOk")->click();
        })});
        answerer.AnswerRestWith(A::Press("btnOk"));
        Child<QPushButton>("btnSearch")->click();
        // Caption expected for each column; no column chosen means Number.
        const QString field = c.column && *c.column == TPluField::NAME         ? "PLU Name"
                              : c.column && *c.column == TPluField::PRICE_SELL ? "Sell Price"
                                                                               : "Number";
        EXPECT_EQ(caption, "Search By \"" + field + "\"") << label;
        EXPECT_EQ(CurrentNumb(), c.numb) << label;
        // The grid's current index must follow the table's current row.
        EXPECT_EQ(Grid()->currentIndex().row(), Table().Current()) << label;
        const QStringList texts = answerer.Texts();
        // One box means the search dialog alone; a second is the refusal or not-found message.
        ASSERT_EQ(texts.size(), c.box.isEmpty() ? 1 : 2) << label;
        EXPECT_EQ(texts[0], "Searching") << label;
        if (!c.box.isEmpty()) {
            EXPECT_EQ(texts[1], c.box) << label;
        }
        EXPECT_EQ(answerer.Unexpected(), 0) << label;
    }
}

TEST_F(PluView, SearchDialogKeepsAnEmptyValueOpenAndCancelFindsNothing)
{
    Fill({{1, "apple", 0.5, ""}, {2, "pear", 0.5, ""}});
    Table().SetCurrent(1);
    bool stillOpen = false;
    // OK with the value left empty must keep the dialog open; Cancel then closes it, and the
    // current row stays on number 2.
    ModalAnswerer answerer({A::Do([&](QWidget* box) {
        box->findChild<QPushButton*>("btnOk")->click();
        stillOpen = box->isVisible();
        box->findChild<QPushButton*>("btnCancel")->click();
    })});
    Child<QPushButton>("btnSearch")->click();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(CurrentNumb(), 2);
    EXPECT_EQ(answerer.Boxes().size(), 1u);

    // An empty table asks nothing.
    view->InitPluView();
    // After InitPluView empties the table, the search opens no dialog, so the box count stays one.
    Child<QPushButton>("btnSearch")->click();
    EXPECT_EQ(answerer.Boxes().size(), 1u);
}

TEST_F(PluView, SearchBeforeTheTableIsOpenedDoesNothing)
{
    // A view as the main window has it before InitPluView: a click that
    // reaches it then finds no table, whether a column was chosen or not.
    view = std::make_unique<TPluListFrame>();
    // A fresh frame that never gets InitPluView, replacing the fixture's frame.
    view->show();
    ASSERT_FALSE(Table().IsOpen());
    ModalAnswerer answerer;
    Child<QPushButton>("btnSearch")->click();
    // Sets the name column as a grid click would, so the second search runs with a column chosen.
    view->PluesGridCellClick(Column(TPluField::NAME));
    Child<QPushButton>("btnSearch")->click();
    EXPECT_TRUE(answerer.Boxes().empty()) << answerer.Texts().join(" | ").toStdString();
}

TEST_F(PluView, DeleteItemMarksOnlyAfterYes)
{
    const struct {
        const char* name;
        A::Answer answer;
        bool marks;
    } answers[] = {
        {"Yes", A::Press("btnYes"), true},
        {"No", A::Press("btnNo"), false},
        {"close box", A::Close(), false},
    };
    for (const auto& a : answers) {
        view.reset();
        SetUp();
        // Flags picked to show how marking rewrites them: a selected "0000" or "" becomes
        // "000000010", "111111111" already has the eighth set and stays, and the unselected rows
        // keep theirs.
        Fill({{1, "a", 1, ""}, {2, "b", 1, "0000"}, {3, "c", 1, "111111111"},
              {4, "d", 1, "000000000"}, {5, "e", 1, ""}});
        // Three rows picked with Ctrl in the grid, one left out in between.
        ClickCell(1, TPluField::NAME);
        ClickCell(2, TPluField::NAME, Qt::ControlModifier);
        ClickCell(4, TPluField::NAME, Qt::ControlModifier);
        // One answer for the one confirmation box: Yes, No, or closing the box.
        ModalAnswerer answerer({a.answer});
        Child<QPushButton>("btnDeletePlu")->click();
        ASSERT_EQ(answerer.Texts(), QStringList{"Please, confirm deleting selected plues.\n"
                                                "Please, confirm the operation."})
            << a.name;
        // Deleting only marks rows; the count stays five whatever the answer.
        EXPECT_EQ(Table().Count(), 5) << a.name;
        const std::vector<std::string> expected =
            a.marks ? std::vector<std::string>{"", "000000010", "111111111", "000000000",
                                               "000000010"}
                    : std::vector<std::string>{"", "0000", "111111111", "000000000", ""};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Table().Row(i).FLAGS, expected[i]) << a.name << " row " << i;
    }
}

TEST_F(PluView, DeleteItemWithOneOrNoRowSelectedMarksTheCurrentRowAndTheDeleteKeyAsks)
{
    Fill({{1, "a", 1, ""}, {2, "b", 1, ""}});
    // Clears both the view's and its selection model's selection, so only the current row is left
    // for the command.
    Grid()->clearSelection();
    Table().SetCurrent(0);
    Grid()->selectionModel()->clearSelection();
    ModalAnswerer answerer({A::Press("btnYes")});
    Grid()->setFocus();
    // The Delete key on the focused grid asks the same confirmation as the button.
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(answerer.Boxes().size(), 1u);
    // Only the current row gets the mark; the other row keeps its empty flags.
    EXPECT_EQ(Table().Row(0).FLAGS, "000000010");
    EXPECT_EQ(Table().Row(1).FLAGS, "");

    // An empty table asks nothing.
    view->InitPluView();
    Child<QPushButton>("btnDeletePlu")->click();
    EXPECT_EQ(answerer.Boxes().size(), 1u);
}

TEST_F(PluView, SelectionIsWalkedInCreationOrder)
{
    Fill({{1, "a", 1, ""}, {2, "b", 1, ""}, {3, "c", 1, ""}});
    ClickTitle(TPluField::NAME);
    ClickTitle(TPluField::NAME); // c, b, a
    ClickCell(0, TPluField::NAME);
    ClickCell(2, TPluField::NAME, Qt::ControlModifier);
    // Ids come in the order the rows were created, not grid order: "a" comes before "c" though "c"
    // sat at the top and was clicked first.
    const std::vector<TPluRowId> ids = view->SelectedRows();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Table().Row(Table().Position(ids[0])).NAME, "a");
    EXPECT_EQ(Table().Row(Table().Position(ids[1])).NAME, "c");
    // The selection stays on its rows through a sort.
    ClickTitle(TPluField::NAME);
    // Sorting ascending again moves the rows, yet the ids returned stay the same.
    EXPECT_EQ(view->SelectedRows(), ids);
}

TEST_F(PluView, SilverRowsAreThoseWithNineFlagsAndTheEighthSet)
{
    // "0000000100" has ten characters with the eighth set and counts, so nine is a minimum;
    // "00000001" has only eight, and "000000001" and "000000100" set the ninth and the seventh.
    const struct {
        const char* flags;
        bool silver;
    } cases[] = {
        {"000000010", true},  {"111111111", true}, {"0000000100", true},
        {"00000001", false},  {"000000001", false}, {"", false}, {"000000100", false},
    };
    for (const auto& c : cases)
        Fill({{1, "x", 1, c.flags}});
    // No selection and no current cell, with pending paints processed, so no highlight covers a
    // row's own background in the grab.
    Grid()->clearSelection();
    Grid()->setCurrentIndex(QModelIndex());
    QCoreApplication::processEvents();
    const QImage image = Grid()->viewport()->grab().toImage();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        // Samples the UNIT cell's centre; Fill sets no unit, so the pixel shows the row
        // background.
        const QModelIndex index = Grid()->model()->index(row, Column(TPluField::UNIT));
        const QColor shown = image.pixelColor(Grid()->visualRect(index).center());
        // Silver is matched as the exact colour 192, 192, 192.
        EXPECT_EQ(shown == QColor(192, 192, 192), cases[row].silver) << cases[row].flags;
    }
}

TEST_F(PluView, HiddenColumnsTextShorterThanTheColumnsLeavesTheRestVisible)
{
    // Character i stands for visual position i and "1" hides it; only four characters are given,
    // so positions 4 and on stay shown.
    view->ApplyHiddenColumns("0101");
    for (int position = 0; position < kPluGridColumnCount; ++position)
        EXPECT_EQ(Titles()->isSectionHidden(Titles()->logicalIndex(position)),
                  position == 1 || position == 3)
            << position;
    // Positions, not fields: after a move the text means other columns.
    Titles()->moveSection(3, 0);
    // After position 3 moved to 0, "1000" hides the column now first, TAX_GROUP, while the name
    // column has moved right and stays shown.
    view->ApplyHiddenColumns("1000");
    EXPECT_TRUE(Titles()->isSectionHidden(Column(TPluField::TAX_GROUP)));
    EXPECT_FALSE(Titles()->isSectionHidden(Column(TPluField::NAME)));
}

// Drags list item from onto item to with the mouse, the way a user does.
void DragItem(QListWidget* list, int from, int to)
{
    QWidget* viewport = list->viewport();
    const QPoint start = list->visualItemRect(list->item(from)).center();
    const QPoint end = list->visualItemRect(list->item(to)).center();
    // Each event goes straight to the viewport with sendEvent, carrying both its local and global
    // position.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // One move halfway, then one onto the target, as a real drag passes through points in between.
    send(QEvent::MouseMove, start + (end - start) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    // The release reports no button still held, as after a real release.
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

TEST_F(PluView, VisibleColumnsDragMovesAtOnceAndCancelKeepsTheVisibility)
{
    // The global setting gets a four-character text; applying it hides position 3 alone.
    Set_HiddenCols = "0001";
    view->ApplyHiddenColumns(Set_HiddenCols);
    QStringList listed;
    ModalAnswerer answerer({A::Do([&](QWidget* box) {
        auto* list = box->findChild<QListWidget*>("aCheckListBox");
        // Lists each item with " (hidden)" when unchecked, capturing the dialog's starting state
        // before anything changes.
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text() + (list->item(i)->checkState() ? "" : " (hidden)");
        // Drags the second item above the first, which per the checks below moves the grid's
        // columns at once, before OK or Cancel.
        DragItem(list, 1, 0);
        // Unchecking item 5 and then cancelling shows that check marks are dropped on Cancel.
        list->item(5)->setCheckState(Qt::Unchecked);
        box->findChild<QPushButton*>("btnCancel")->click();
    })});
    Child<QPushButton>("btnVisibleColumns")->click();
    EXPECT_EQ(answerer.Texts(), QStringList{"Select visible columns"});
    EXPECT_EQ(listed.mid(0, 5), (QStringList{"Number", "PLU Name", "UNIT", "Tax Group (hidden)",
                                             "Barcode"}));
    // The move stayed; the check marks did not.
    EXPECT_EQ(Titles()->logicalIndex(0), Column(TPluField::NAME));
    EXPECT_EQ(Titles()->logicalIndex(1), Column(TPluField::NUMB));
    EXPECT_TRUE(Titles()->isSectionHidden(Column(TPluField::TAX_GROUP)));
    // The column at position 5 stays shown even though its item was unchecked.
    EXPECT_FALSE(Titles()->isSectionHidden(Titles()->logicalIndex(5)));
    // The text of all columns differs from the short one: it is written.
    EXPECT_EQ(Set_HiddenCols, "0001000000000");
    // The same full text is in the settings file under the program section.
    EXPECT_EQ(TIniFile(SettingsFileName()).ReadString(kProgramSection, "Set_HiddenCols", ""),
              "0001000000000");
}

TEST_F(PluView, VisibleColumnsOkAppliesTheChecksAndRefusesToHideEverything)
{
    // Answers in order: the dialog with every item cleared and OK pressed, the refusal box, then
    // the dialog with two items unchecked.
    ModalAnswerer answerer({A::Do([&](QWidget* box) {
                                box->findChild<QPushButton*>("btnSelectNone")->click();
                                // From the event loop: the refusal is a box
                                // of its own for the answerer.
                                QTimer::singleShot(0, box->findChild<QPushButton*>("btnOk"),
                                                   &QPushButton::click);
                            }),
                            A::Press("btnOk"),
                            A::Do([&](QWidget* box) {
                                auto* list = box->findChild<QListWidget*>("aCheckListBox");
                                box->findChild<QPushButton*>("btnSelectAll")->click();
                                // Everything checked except items 0 and 12, which per the checks
                                // below are Number and Flags, giving "1000000000001".
                                list->item(0)->setCheckState(Qt::Unchecked);
                                list->item(12)->setCheckState(Qt::Unchecked);
                                box->findChild<QPushButton*>("btnOk")->click();
                            })});
    Child<QPushButton>("btnVisibleColumns")->click();
    EXPECT_EQ(answerer.Texts(), (QStringList{"Select visible columns",
                                             "You have to check at least one field!",
                                             "Select visible columns"}));
    // The refusal box offers OK alone.
    EXPECT_EQ(answerer.Boxes()[1].buttons, QStringList{"btnOk"});
    EXPECT_TRUE(Titles()->isSectionHidden(Column(TPluField::NUMB)));
    EXPECT_TRUE(Titles()->isSectionHidden(Column(TPluField::FLAGS)));
    EXPECT_FALSE(Titles()->isSectionHidden(Column(TPluField::NAME)));
    // Of thirteen positions, only the first and the last are hidden.
    EXPECT_EQ(Set_HiddenCols, "1000000000001");
    const TIniFile ini(SettingsFileName());
    EXPECT_EQ(ini.ReadString(kProgramSection, "Set_HiddenCols", ""), "1000000000001");
}

// Types path into a file dialog and presses its accept button.
void ChooseFile(QFileDialog* dialog, const QString& path)
{
    // The dialog leaves a name field that has the focus as it is.
    if (QWidget* focus = dialog->focusWidget())
        focus->clearFocus();
    // selectFile fills in the name, and accept then takes it as the chosen file.
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
}

// Text of each page of a PDF (pdftotext from poppler-utils).
QStringList PdfPages(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    // Waits up to 60 seconds; a failed start, a timeout or a nonzero exit gives an empty list,
    // which the callers' page-count asserts then catch.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so the split leaves an empty tail that is
    // dropped.
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Prints through the preview's "Save as PDF" into path.
void PrintToPdf(QPushButton* print, const QString& path, ModalAnswerer& answerer)
{
    // Three answers are queued: the print preview, the file dialog its action opens, then a close
    // for the box after that.
    answerer.Add(A::Do([](QWidget* preview) {
        // From the event loop, so that the answerer meets the file dialog.
        QTimer::singleShot(0, preview, [preview] {
            preview->findChild<QAction*>("actSaveAsPdf")->trigger();
        });
    }));
    answerer.Add(A::Do([path](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_TRUE(dialog);
        ChooseFile(dialog, path);
    }));
    answerer.Add(A::Close());
    // All three boxes are met inside this click.
    print->click();
}

TEST_F(PluView, PrintSavesAPdfWithEveryRowAndTheHeaderOnEveryPage)
{
    // Fails rather than skips when the tool is absent, so the PDF checks cannot pass unnoticed.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_FAIL() << "pdftotext (poppler-utils) is missing: scripts/install-deps installs it";
    // Names are zero-padded to three digits, so name order matches number order: "Article 007"
    // sorts before "Article 010".
    for (int n = 1; n <= 100; ++n)
        Fill({{n, QString("Article %1").arg(n, 3, 10, QChar('0')).toLatin1().constData(), n * 0.5,
               ""}});
    ClickTitle(TPluField::NAME);
    ClickTitle(TPluField::NAME); // descending: the report follows the grid's order
    view->ApplyHiddenColumns("0101101111111"); // Number, UNIT, Sell Price
    ModalAnswerer answerer;
    const QString path = QString::fromStdString(dir.File("list.pdf"));
    PrintToPdf(Child<QPushButton>("btnPrint"), path, answerer);
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_EQ(answerer.Failures(), QStringList{});
    // The status names the item count and the file's name without its directory.
    EXPECT_EQ(Child<QLabel>("StatusLabel")->text(), "100 items saved to list.pdf");

    const QStringList pages = PdfPages(path);
    ASSERT_GE(pages.size(), 2) << "100 rows do not fit one A4 page";
    EXPECT_LE(pages.size(), 4);
    EXPECT_TRUE(pages[0].contains("PLU Items"));
    QStringList numbers;
    for (const QString& page : pages) {
        const QStringList lines = page.split('\n', Qt::SkipEmptyParts);
        // Each page must repeat a header line with the three shown titles, and every line after it
        // is one row.
        const int header = static_cast<int>(lines.indexOf(QRegularExpression(R"(\s*Number\s+UNIT\s+Sell Price\s*)")));
        EXPECT_GE(header, 0) << page.toStdString();
        // The first word of each row line is its number.
        for (const QString& line : lines.mid(header + 1))
            numbers << line.simplified().section(' ', 0, 0);
        EXPECT_FALSE(page.contains("Tax Group"));
    }
    QStringList expected;
    for (int n = 100; n >= 1; --n)
        expected << QString::number(n);
    // Descending name order gives numbers 100 down to 1, none lost or repeated across the pages.
    EXPECT_EQ(numbers, expected);
}

TEST_F(PluView, PrintedColumnsThatDoNotFitContinueOnFurtherPagesWithTheNumber)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_FAIL() << "pdftotext (poppler-utils) is missing: scripts/install-deps installs it";
    // One row; with no column hidden by this test, its columns need more than one page's width.
    Fill({{7, "Only row", 1.25, "000000010"}});
    ModalAnswerer answerer;
    const QString path = QString::fromStdString(dir.File("wide.pdf"));
    PrintToPdf(Child<QPushButton>("btnPrint"), path, answerer);
    const QStringList pages = PdfPages(path);
    ASSERT_GE(pages.size(), 2);
    const QString all = pages.join('\n');
    for (const char* title : {"Number", "PLU Name", "Barcode", "Department", "Comment", "Flags"})
        EXPECT_TRUE(all.contains(title)) << title;
    EXPECT_TRUE(pages[0].contains("Only row"));
    EXPECT_TRUE(pages.last().contains("000000010"));
    // Each further page says which item its columns belong to.
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains(QRegularExpression(R"(^\s*Number\s)", QRegularExpression::MultilineOption)))
            << page.toStdString();
        // Number 7 must start a line on every page, including the pages that only continue the
        // row.
        EXPECT_TRUE(page.contains(QRegularExpression(R"(^\s*7\s)", QRegularExpression::MultilineOption)))
            << page.toStdString();
    }
}

TEST_F(PluView, SaveToFileAndLoadFromFileGoThroughTheirDialogs)
{
    // Rows are not in number order, so the load below shows that file order is kept: "b" comes
    // first.
    Fill({{2, "b", 1.5, ""}, {1, "a", 2.5, "000000010"}});
    const QString path = QString::fromStdString(dir.File("list"));
    // Builds an answer for a file dialog that checks its filters and then chooses file.
    auto choose = [](const QString& file) {
        return A::Do([file](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->nameFilters(),
                      (QStringList{"PLU files (*.plu)", "All files (*.*)"}));
            ChooseFile(dialog, file);
        });
    };
    ModalAnswerer answerer({choose(path)});
    // Saved as "list", the file appears as list.plu, two fixed-size records long.
    Child<QAction>("NSaveToFile")->trigger();
    EXPECT_EQ(answerer.Texts(), QStringList{"Save to file"});
    // The default extension is added.
    EXPECT_EQ(dir.Read("list.plu").size(), 2 * kPluRecordSize);
    EXPECT_EQ(Child<QLabel>("StatusLabel")->text(), "2 items saved to list.plu");

    // Empties the table before the load.
    view->InitPluView();
    answerer.Add(choose(path + ".plu"));
    Child<QAction>("NLoadFromFile")->trigger();
    ASSERT_EQ(Table().Count(), 2);
    EXPECT_EQ(Table().Row(0).NAME, "b");
    EXPECT_EQ(Table().Row(1).FLAGS, "000000010");
    // The loaded rows register no barcodes as used.
    EXPECT_EQ(view->UsedBarcodes().Count(), 0);

    // Cut inside a record: the whole records load, and the user is told.
    dir.Write("cut.plu", dir.Read("list.plu") + std::string(17, 'x'));
    // The cut file is the saved one with 17 stray bytes after its last whole record.
    answerer.Add(choose(QString::fromStdString(dir.File("cut.plu"))));
    answerer.Add(A::Press("btnOk"));
    Child<QAction>("NLoadFromFile")->trigger();
    EXPECT_EQ(answerer.Texts().last(), "The file ends inside a record: 2 items read, the last 17 bytes ignored.");
    EXPECT_EQ(Table().Count(), 2);

    // A length byte over its capacity: refused, the table as it was.
    std::string bad = dir.Read("list.plu");
    bad[4] = 21;
    dir.Write("bad.plu", bad);
    answerer.Add(choose(QString::fromStdString(dir.File("bad.plu"))));
    answerer.Add(A::Press("btnOk"));
    Child<QAction>("NLoadFromFile")->trigger();
    EXPECT_EQ(answerer.Texts().last(), "Wrong file format.");
    EXPECT_EQ(Table().Count(), 2);

    // Cancel changes nothing.
    answerer.Add(A::Escape());
    Child<QAction>("NLoadFromFile")->trigger();
    EXPECT_EQ(Table().Count(), 2);
    // No box appeared beyond the answers queued.
    EXPECT_EQ(answerer.Unexpected(), 0);
}


// --- Keys, tab order, search column list -------------------------------------

// What a key brought up: a message box by its text, the item dialog by its
// title, any other window by its name.
QString WhatOpened(const ModalAnswerer::Box& box)
{
    // A message box is told apart by its text, the item dialog by its title.
    if (box.window == QLatin1String("MyMessageForm"))
        return box.text;
    if (box.window == QLatin1String("EditPluForm"))
        return box.title;
    return box.window;
}

// Adds what the key tests need: absent ports for dialogs that ask the register, an active frame so
// keys are delivered, and two rows with the grid focused.
class PluViewKeys : public PluView {
protected:
    void SetUp() override
    {
        PluView::SetUp();
        // The item dialogs ask the register for its taxes: none is there.
        LinkAllPortsAbsent(dir);
        ConfiguredEcrDevice();
        view->activateWindow();
        // Key events need an active window; the ASSERT stops the test if the frame never becomes
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        Fill({{1, "apple", 0.5, ""}, {2, "pear", 0.5, ""}});
        Grid()->setFocus();
    }
};

// Each key does what its button does; in taxes mode the PLU commands are off
// with their keys, and the plain keys go to the tax commands.
TEST_F(PluViewKeys, EachKeyDoesWhatItsButtonDoes)
{
    const QString deleteQuestion = "Please, confirm deleting selected plues.\nPlease, confirm the operation.";
    // Question text taken from the message table, with its line breaks turned into \n.
    const QString discardQuestion = FromCp(S_DiscardPluChanges).replace("\r\n", "\n");
    const struct {
        const char* name;
        QKeyCombination key;
        bool taxes;        // pressed in taxes mode
        QStringList opened; // what opened, in order (every window closed at once)
    } cases[] = {
        {"Insert", QKeyCombination(Qt::Key_Insert), false, {"Edit PLU Items"}},
        {"F2", QKeyCombination(Qt::Key_F2), false, {"Edit PLU Items"}},
        {"Return", QKeyCombination(Qt::Key_Return), false, {"Edit PLU Items"}},
        {"Delete", QKeyCombination(Qt::Key_Delete), false, {deleteQuestion}},
        {"Ctrl+F", Qt::CTRL | Qt::Key_F, false, {"SearchForm"}},
        {"Ctrl+P", Qt::CTRL | Qt::Key_P, false, {"PrintPreview"}},
        {"Ctrl+S", Qt::CTRL | Qt::Key_S, false, {"SaveDialog"}},
        // The list holds rows typed in: Load from file asks first.
        {"Ctrl+O", Qt::CTRL | Qt::Key_O, false, {discardQuestion}},
        // No transfer runs: nothing to abort.
        {"Esc", QKeyCombination(Qt::Key_Escape), false, {}},
        {"Insert", QKeyCombination(Qt::Key_Insert), true, {"Edit Alte Taxes"}},
        // The tax list is empty: nothing to edit or delete.
        {"F2", QKeyCombination(Qt::Key_F2), true, {}},
        {"Delete", QKeyCombination(Qt::Key_Delete), true, {}},
        {"Ctrl+F", Qt::CTRL | Qt::Key_F, true, {}},
        {"Ctrl+P", Qt::CTRL | Qt::Key_P, true, {}},
        {"Ctrl+S", Qt::CTRL | Qt::Key_S, true, {}},
        {"Ctrl+O", Qt::CTRL | Qt::Key_O, true, {}},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.name) + (c.taxes ? " in taxes mode" : "");
        // The dialogs have no window to hand the activation back to.
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get())) << label;
        if (c.taxes) {
            view->ShowAlteTaxeMode();
            Child<QWidget>("AlteGrid")->setFocus();
        } else {
            view->ShowPluListMode();
            Grid()->setFocus();
        }
        // Every case starts with row 0 current.
        Table().SetCurrent(0);
        ModalAnswerer answerer;
        // Every box that opens is closed without being answered, so the key press returns to the
        // test.
        answerer.AnswerRestWith(A::Close());
        ASSERT_TRUE(QApplication::focusWidget()) << label;
        // The key goes to whatever holds focus, the grid or the tax grid, as a user's press would.
        QTest::keyClick(QApplication::focusWidget(), c.key.key(), c.key.keyboardModifiers());
        QStringList opened;
        for (const auto& box : answerer.Boxes())
            opened << WhatOpened(box);
        EXPECT_EQ(opened, c.opened) << label;
        // Since every box was closed rather than answered, no key may mark or remove a row.
        EXPECT_EQ(Table().Row(0).FLAGS, "") << label << ": nothing was marked";
        EXPECT_EQ(Table().Count(), 2) << label;
    }
}

TEST_F(PluViewKeys, TabWalksTheSideColumnInOrder)
{
    QStringList walked;
    // Twelve tabs from the focused grid walk the side column and come back to the grid.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked, (QStringList{"btnAddPlu", "btnEditPlu", "btnDeletePlu", "btnMultiEdit", "btnVisibleColumns",
                                   "btnEcrOperations", "btnFileOperations", "btnPrint", "btnSearch",
                                   "btnLoadAlteTaxes", "btnXStop", "PluesGrid"}));
    // A button with the focus answers Space as a click: here the search.
    Child<QPushButton>("btnSearch")->setFocus();
    ModalAnswerer answerer;
    answerer.AnswerRestWith(A::Close());
    QTest::keyClick(Child<QPushButton>("btnSearch"), Qt::Key_Space);
    EXPECT_EQ(answerer.Texts(), QStringList{"Searching"});
}

// The tooltips name the keys; the file menu shows its two.
TEST_F(PluView, TooltipsAndTheFileMenuShowTheKeys)
{
    const struct {
        const char* button;
        const char* tip;
    } tips[] = {
        {"btnAddPlu", "Add new item (Ins)"},
        {"btnEditPlu", "Edit item data (F2, Return)"},
        {"btnDeletePlu", "Delete item (Del)"},
        {"btnSearch", "Search in: (Ctrl+F)"},
        {"btnPrint", "Print (Ctrl+P)"},
        {"btnFileOperations", "Save to file (Ctrl+S), Load from file (Ctrl+O)"},
        {"btnAddTaxe", "Add Taxe (Ins)"},
        {"btnEditTaxe", "Edit Taxe (F2)"},
        {"btnDeleteTaxe", "Delete Taxe (Del)"},
        {"btnXStop", "Abort (Esc)"},
    };
    for (const auto& t : tips)
        EXPECT_EQ(Child<QPushButton>(t.button)->toolTip(), t.tip) << t.button;

    // The menu's painter gets each item's caption and key.
    struct TRecordingStyle : TMenuItemStyle {
        // Records each drawn item's text that is not a separator, then draws as usual; mutable
        // because drawControl is const.
        mutable QStringList texts;
        void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                         const QWidget* widget) const override
        {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
                element == CE_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator)
                texts << item->text;
            TMenuItemStyle::drawControl(element, option, painter, widget);
        }
    } recorder;
    // Swaps in the recorder for one grab, which paints every item, then puts the menu's own style
    // back.
    TMenuWatch watch([&](QMenu* menu) {
        QStyle* own = menu->style();
        menu->setStyle(&recorder);
        menu->grab();
        menu->setStyle(own);
    });
    Child<QPushButton>("btnFileOperations")->click();
    ASSERT_EQ(watch.Opened(), 1);
    EXPECT_EQ(recorder.texts, (QStringList{"Save to file\tCtrl+S", "Load from file\tCtrl+O", "Export to EXCEL",
                                           "Import from EXCEL"}));
}

// "Search in:" offers the columns shown, in their order; the pick becomes
// the search column as a click on its cell would, and the caption follows.
TEST_F(PluView, SearchOffersTheColumnsToPickFrom)
{
    Fill({{1, "apple", 0.5, ""}, {2, "pear", 0.75, ""}, {3, "plum", 1.5, ""}});
    // Hides position 2, UNIT, so the column list leaves it out.
    view->ApplyHiddenColumns("0010000000000");
    // Price before name, as the user may have dragged it.
    Titles()->moveSection(Titles()->visualIndex(Column(TPluField::PRICE_SELL)), 1);
    QStringList offered, captions;
    QString chosenAtFirst;
    bool valueHasFocus = false;
    ModalAnswerer answerer({A::Do([&](QWidget* box) {
        auto* columns = box->findChild<QComboBox*>("FieldCombo");
        auto* caption = box->findChild<QLabel*>("lblCaption");
        ASSERT_TRUE(columns && columns->isVisible());
        for (int i = 0; i < columns->count(); ++i)
            offered << columns->itemText(i);
        // The first pick is Number, since no cell was clicked.
        chosenAtFirst = columns->currentText();
        valueHasFocus = box->findChild<QLineEdit*>("ValueEdit")->hasFocus();
        captions << caption->text();
        // Changing the pick updates the caption while the dialog is still open.
        columns->setCurrentIndex(columns->findText("PLU Name"));
        captions << caption->text();
        // "pe" first matches "pear", number 2; "apple" holds no "pe".
        box->findChild<QLineEdit*>("ValueEdit")->setText("pe");
        box->findChild<QPushButton*>("btnOk")->click();
    })});
    Table().SetCurrent(0);
    Child<QPushButton>("btnSearch")->click();
    EXPECT_EQ(offered, (QStringList{"Number", "Sell Price", "PLU Name", "Tax Group", "Barcode", "Pay Type",
                                    "Department", "Plu Group", "Alte Taxe", "Tax Value", "Comment", "Flags"}));
    EXPECT_EQ(chosenAtFirst, "Number");
    EXPECT_TRUE(valueHasFocus);
    EXPECT_EQ(captions, (QStringList{"Search By \"Number\"", "Search By \"PLU Name\""}));
    EXPECT_EQ(CurrentNumb(), 2);
    // The pick stays as the frame's search field and is shown on the search button.
    EXPECT_EQ(view->SearchField(), std::optional<TPluField>(TPluField::NAME));
    EXPECT_EQ(Child<QPushButton>("btnSearch")->text(), "Search By \"PLU Name\"");

    // The next search starts on that column; Cancel keeps everything.
    answerer.Add(A::Do([&](QWidget* box) {
        chosenAtFirst = box->findChild<QComboBox*>("FieldCombo")->currentText();
        // Index 0 is picked and then cancelled, so the search field stays on the name.
        box->findChild<QComboBox*>("FieldCombo")->setCurrentIndex(0);
        box->findChild<QPushButton*>("btnCancel")->click();
    }));
    Child<QPushButton>("btnSearch")->click();
    EXPECT_EQ(chosenAtFirst, "PLU Name");
    EXPECT_EQ(view->SearchField(), std::optional<TPluField>(TPluField::NAME));
    EXPECT_EQ(answerer.Unexpected(), 0);
}

// Whatever column is chosen for searching, the side column keeps its width
// and place, and the button shows its whole caption.
TEST_F(PluView, TheSearchButtonKeepsItsWidthWhateverTheColumn)
{
    auto* search = Child<QPushButton>("btnSearch");
    auto* add = Child<QPushButton>("btnAddPlu");
    // Forces the layout to apply and runs pending events, so sizes are current before measuring.
    const auto settle = [this] {
        view->layout()->activate();
        QCoreApplication::processEvents();
    };
    settle();
    const int width = search->width();
    const QRect addPlace = add->geometry();
    // Clicks each column in turn; each click changes the search button's caption.
    for (int column = 0; column < kPluGridColumnCount; ++column) {
        view->PluesGridCellClick(column);
        settle();
        const std::string label = search->text().toStdString();
        EXPECT_EQ(search->width(), width) << label;
        // The button must be at least its size hint wide, or its caption is cut.
        EXPECT_GE(search->width(), search->sizeHint().width()) << label << ": the caption is cut";
        EXPECT_EQ(add->geometry(), addPlace) << label;
    }
}

} // namespace
