/*
 * Drives the ECR parameters view's two visible commands, the advertising lines dialog and the
 * cashier dialog, against the simulated register sim. Each test prepares the register's files,
 * clicks a view button and lets queued ModalAnswerer answers act inside each box as it opens:
 * typing, pressing buttons, checking fields. Results are read back both as raw files from sim and
 * through EcrDevice, the program's own façade, so what a dialog sends and what the program reads
 * must agree. Texts() and Boxes() record every box in the order it opened, which is how titles,
 * messages and the absence of stray boxes are checked.
 */
#include "EcrViewsFixture.h"

#include "core/device/EcrDeviceUnit.h"
#include "gui/ecrviews/EcrAdvLinesUnit.h"
#include "gui/ecrviews/EcrOperatorsDlgUnit.h"
#include "gui/ecrviews/EcrParamsUnit.h"
#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using Answer = ModalAnswerer;

// The advertising lines file on the register; it holds ROW0 to ROW9 elements, one per line.
constexpr const char* kRows = "/fd0/1/n_snd/ROWS";

class ParamsView : public EcrViewsTest {
protected:
    void Click(const char* button) { view.findChild<QPushButton*>(button)->click(); }
    static void Press(QWidget* box, const char* button) { box->findChild<QPushButton*>(button)->click(); }
    // Selecting all and deleting first makes the new text replace the old rather than append to
    // it. The text is then typed key by key, so the edit's length limit and character filter apply
    // as they would for a user: typing "123456" into a five-character password leaves "12345".
    static void Retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        Type(edit, text);
    }
    // What the register holds now, read by the program's own façade.
    TECR_Cashiers RegisterCashiers()
    {
        TECR_Cashiers list;
        EXPECT_TRUE(EcrDevice.GetCashiers(list)) << EcrDevice.LastError;
        return list;
    }
    TECR_AdvLines RegisterLines()
    {
        // Value-initialised so a failed read yields empty lines; the fiscal flag is read but not
        // returned.
        TECR_AdvLines lines{};
        bool fiscal = false;
        EXPECT_TRUE(EcrDevice.ReadAdvLines(lines, fiscal)) << EcrDevice.LastError;
        return lines;
    }

    TEcrParamsFrame view;
};

// The failed EXPECT reports the box's object name, which shows which box opened instead of the
// advertising lines dialog.
TEcrAdvLinesDlg& Lines(QWidget* box)
{
    auto* dialog = qobject_cast<TEcrAdvLinesDlg*>(box);
    EXPECT_TRUE(dialog) << box->objectName().toStdString();
    return *dialog;
}

// The window active, as a desktop makes it when the box over it closes, so
// that focus moves and focus events come.
void Activate(QWidget* window)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// Activates the dialog before returning, so focus-out checks such as the duplicate-number warning
// fire as they would on a desktop.
TEcrOperatorsDlgUnit& Cashiers(QWidget* box)
{
    auto* dialog = qobject_cast<TEcrOperatorsDlgUnit*>(box);
    EXPECT_TRUE(dialog) << box->objectName().toStdString();
    Activate(box);
    return *dialog;
}

} // namespace

TEST_F(ParamsView, TheTwoCommandsAreShownTheOthersHidden)
{
    view.show();
    // Name, expected caption and visibility for each button; only the advertising lines and
    // cashier buttons are expected visible.
    const struct {
        const char* name;
        const char* caption;
        bool visible;
    } buttons[] = {
        {"btnAdvLines", "Receipt advertising lines", true},
        {"btnOperators", "Cashier names and passwords", true},
        {"btnParameters", "Yes / No parameters", false},
        {"btnGroups", "PLU departments", false},
        {"btnPayments", "Payment types", false},
        {"btnDiscounts", "Discounts and Add on", false},
        {"btnTimePeriods", "Hour periods", false},
        {"btnSetClock", "Set ECR system time", false},
        {"btnFiscalization", "ECR Fiscalization", false},
    };
    for (const auto& b : buttons) {
        const auto* button = view.findChild<QPushButton*>(b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->isVisible(), b.visible) << b.name;
    }
    EXPECT_EQ(view.findChild<QLabel*>("TitleLabel")->text(), "ECR programming options");
    EXPECT_TRUE(view.findChild<QLabel*>("NoteLabel")->text().startsWith("All above parameters are directly"));
    EXPECT_EQ(view.minimumSize(), QSize(450, 360));
}

TEST_F(ParamsView, AdvertisingLinesOnARegisterWithoutTheFile)
{
    sim.SetZregs("5", std::nullopt, std::nullopt); // not fiscal
    // The file is absent, so the dialog must start from ten empty lines instead of reading rows.
    ASSERT_FALSE(sim.GetFile(kRows));
    ModalAnswerer answerer({Answer::Do([&](QWidget* box) {
                                TEcrAdvLinesDlg& dialog = Lines(box);
                                for (int k = 0; k < kAdvLineCount; ++k)
                                    EXPECT_EQ(dialog.LineEdit(k)->text(), "") << k;
                                EXPECT_FALSE(dialog.LineEdit(0)->isEnabled());
                                EXPECT_EQ(dialog.LineEdit(1)->maxLength(), 31);
                                Type(dialog.LineEdit(2), "Welcome, friends");
                                // A character the register's code page has no place for is refused.
                                Type(dialog.LineEdit(3), Utf8("Благодарим\u4e2d ви!"));
                                Press(box, "btnSave");
                            }),
                            Answer::Press("btnOk")});
    Click("btnAdvLines");
    // The dialog's own title comes first, then the success box after saving.
    EXPECT_EQ(answerer.Texts(), QStringList({"Recept advertising lines", "Operation completed succesfully."}));
    EXPECT_EQ(answerer.Unexpected(), 0);

    // Saving creates the file with every ROW0 to ROW9 element, the empty ones included.
    const std::string rows = sim.GetFile(kRows).value_or("");
    for (int k = 0; k < kAdvLineCount; ++k)
        EXPECT_NE(rows.find("<ROW" + std::to_string(k)), std::string::npos) << "ten lines are written: " << rows;
    const TECR_AdvLines back = RegisterLines();
    EXPECT_EQ(back[0], "");
    EXPECT_EQ(back[2], "Welcome, friends");
    // Compared as the bytes the register stores, not as UTF-8; the refused character is absent.
    EXPECT_EQ(back[3], "\xC1\xEB\xE0\xE3\xEE\xE4\xE0\xF0\xE8\xEC \xE2\xE8!");
    EXPECT_EQ(back[4], "");
}

TEST_F(ParamsView, AdvertisingLinesRoundTripKeepingTheFiscalNameAndUneditedLines)
{
    const std::string longLine(40, 'L');
    sim.PutFile(kRows, "<ROWS><ROW0>Stored row 0</ROW0><ROW1>One</ROW1><ROW2/><ROW3/><ROW4/><ROW5/><ROW6/>"
                       "<ROW7/><ROW8/><ROW9>" + longLine + "</ROW9></ROWS>");
    ModalAnswerer answerer({Answer::Do([&](QWidget* box) {
                                TEcrAdvLinesDlg& dialog = Lines(box);
                                EXPECT_EQ(dialog.LineEdit(0)->text(), "Test Shop") << "the fiscal name";
                                EXPECT_EQ(dialog.LineEdit(1)->text(), "One");
                                EXPECT_EQ(dialog.LineEdit(9)->text(), QString::fromStdString(longLine));
                                Retype(dialog.LineEdit(1), "Two");
                                // Enter saves wherever the focus is.
                                QTest::keyClick(dialog.LineEdit(5), Qt::Key_Return);
                            }),
                            Answer::Press("btnOk"),
                            // Reopened: what was saved; Esc leaves without writing.
                            Answer::Do([&](QWidget* box) {
                                TEcrAdvLinesDlg& dialog = Lines(box);
                                EXPECT_EQ(dialog.LineEdit(0)->text(), "Test Shop");
                                EXPECT_EQ(dialog.LineEdit(1)->text(), "Two");
                                Retype(dialog.LineEdit(2), "Not saved");
                            }),
                            Answer::Escape()});
    Click("btnAdvLines");
    const std::string saved = sim.GetFile(kRows).value_or("");
    EXPECT_NE(saved.find("<ROW0>Test Shop</ROW0>"), std::string::npos) << saved;
    // The forty-character row 9 is written back whole even though it was not edited.
    EXPECT_NE(saved.find("<ROW9>" + longLine + "</ROW9>"), std::string::npos) << "not cut to the edit's length";
    Click("btnAdvLines");
    EXPECT_EQ(sim.GetFile(kRows).value_or(""), saved);
    // Three boxes: first dialog, success box, reopened dialog; nothing comes after the Escape.
    EXPECT_EQ(answerer.Texts(), QStringList({"Recept advertising lines", "Operation completed succesfully.",
                                             "Recept advertising lines"}));
    EXPECT_EQ(answerer.Unexpected(), 0);
}

TEST_F(ParamsView, AFailedReadShowsWhyAndOpensNoDialog)
{
    // Port 9 is linked so that opening the device fails, and both commands must report the failure
    // instead of opening a dialog.
    LinkAbsentPort(dir, 9);
    Set_ComPort = 9;
    ModalAnswerer answerer({Answer::Press("btnOk"), Answer::Press("btnOk")});
    Click("btnAdvLines");
    Click("btnOperators");
    const QStringList texts = answerer.Texts();
    ASSERT_EQ(texts.size(), 2);
    // The message chains each failed call with arrows, outermost first, so the test checks its
    // start down to the failing open.
    EXPECT_TRUE(texts[0].startsWith("Operation failed:\nReadAdvLines failed! GetFiscInfo -> OpenDevice failed! -> "))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith("Operation failed:\nGetCashiers failed! -> OpenDevice -> "))
        << texts[1].toStdString();
    // The failure box offers only OK.
    EXPECT_EQ(answerer.Boxes()[1].buttons, QStringList{"btnOk"});
}

TEST_F(ParamsView, CashiersOfAnEmptyRegisterThenAddUpToThirty)
{
    // No cashier files at all, so the dialog must open with an empty list.
    ASSERT_TRUE(sim.ListFiles("/fd0/4/oper").empty());
    ModalAnswerer answerer;
    answerer.Add(Answer::Do([&](QWidget* box) {
        TEcrOperatorsDlgUnit& dialog = Cashiers(box);
        EXPECT_TRUE(dialog.MemData().empty());
        // Thirty presses fill the table; each new row becomes current with focus in its number
        // edit.
        for (int i = 0; i < 30; ++i)
            Press(box, "btnAdd");
        ASSERT_EQ(dialog.MemData().size(), 30u);
        EXPECT_EQ(dialog.CurrentRow(), 29);
        EXPECT_EQ(QApplication::focusWidget(), dialog.Row(29).Numb) << "ready for the new number";
        {
            ModalAnswerer warning({Answer::Press("btnOk")});
            // The cashier dialog is excluded, so this nested answerer's Texts hold only the
            // warning that the thirty-first press brings.
            warning.Ignore(box);
            Press(box, "btnAdd"); // one too many: a warning, nothing added
            EXPECT_EQ(warning.Texts(), QStringList{"Maximum operators count is 30!"});
        }
        EXPECT_EQ(dialog.MemData().size(), 30u);

        Type(dialog.Row(0).Numb, "1");
        Type(dialog.Row(0).Name, "Ann");
        Type(dialog.Row(0).Password, "11");
        Type(dialog.Row(29).Numb, "30");
        Type(dialog.Row(29).Name, "Zed");
        // Reports is turned on for cashier 30; its other three rights stay off, as checked below.
        dialog.Row(29).Reports->click();
        Press(box, "btnSave");
    }));
    answerer.Add(Answer::Press("btnOk"));
    Click("btnOperators");
    EXPECT_EQ(answerer.Texts(), QStringList({"Cashier names and passwords", "Operation completed succesfully."}));
    const TECR_Cashiers back = RegisterCashiers();
    // Of the thirty rows only rows 0 and 29 got a number, so only cashiers 1 and 30 reach the
    // register.
    ASSERT_EQ(back.size(), 2u) << "rows without a number are not sent";
    EXPECT_EQ(back[0].Number, 1);
    EXPECT_EQ(back[0].Name.Str(), "Ann");
    EXPECT_EQ(back[0].Password.Str(), "11");
    EXPECT_EQ(back[1].Number, 30);
    EXPECT_TRUE(back[1].Reports && !back[1].Sell && !back[1].Admin && !back[1].Program);
}

TEST_F(ParamsView, CashierEditsReachTheRegister)
{
    sim.FillSample(0); // 1 Manager, 2 Front desk (Admin, Program), 3 Trainee (all four)
    const std::string trainee = sim.GetFile("/fd0/4/oper/3").value_or("");
    ModalAnswerer answerer({Answer::Do([&](QWidget* box) {
                                TEcrOperatorsDlgUnit& dialog = Cashiers(box);
                                ASSERT_EQ(dialog.MemData().size(), 3u);
                                // Row 1 is cashier 2 of the sample, whose fields and rights are
                                // checked as loaded from the register.
                                const auto& desk = dialog.Row(1);
                                EXPECT_EQ(desk.Name->text(), "Front desk");
                                EXPECT_EQ(desk.Password->text(), "2222");
                                EXPECT_TRUE(desk.Admin->isChecked() && desk.Program->isChecked());
                                EXPECT_FALSE(desk.Sell->isChecked() || desk.Reports->isChecked());

                                Retype(dialog.Row(0).Password, "99");
                                dialog.Row(0).Sell->click();
                                // An emptied name deletes that cashier's file on the register.
                                Retype(desk.Name, "");                    // deletes cashier 2
                                // Without a number the row is not sent, so the rename on the next
                                // line never reaches the register and cashier 3's file stays
                                // identical.
                                Retype(dialog.Row(2).Numb, "");           // cashier 3 is left alone
                                Retype(dialog.Row(2).Name, "Renamed");
                                Press(box, "btnSave");
                            }),
                            Answer::Press("btnOk")});
    Click("btnOperators");
    EXPECT_EQ(answerer.Texts().last(), "Operation completed succesfully.");
    EXPECT_FALSE(sim.GetFile("/fd0/4/oper/2"));
    EXPECT_EQ(sim.GetFile("/fd0/4/oper/3").value_or(""), trainee);
    const TECR_Cashiers back = RegisterCashiers();
    // Cashier 2 deleted and cashier 3 untouched leave 1 and 3.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Name.Str(), "Manager");
    EXPECT_EQ(back[0].Password.Str(), "99");
    EXPECT_TRUE(back[0].Sell);
    EXPECT_FALSE(back[0].Admin || back[0].Program || back[0].Reports);
}

TEST_F(ParamsView, CashierEditsRefuseWhatTheRegisterCannotKeep)
{
    sim.FillSample(0);
    ModalAnswerer answerer({Answer::Do([&](QWidget* box) {
                                const auto& row = Cashiers(box).Row(0);
                                Retype(row.Password, "123456");
                                EXPECT_EQ(row.Password->text(), "12345") << "the field holds five";
                                // The name field keeps twenty characters: "A name of twenty-fiv".
                                Retype(row.Name, "A name of twenty-five ch");
                                EXPECT_EQ(row.Name->text(), "A name of twenty-fiv");
                                Retype(row.Name, Utf8("Ива\u4e2dн, старши"));
                                EXPECT_EQ(row.Name->text(), Utf8("Иван, старши"));
                                // The number edit takes only what stays in 1..30: "35" keeps "3",
                                // and in "0x" both the zero and the letter are refused.
                                Retype(row.Numb, "35");
                                EXPECT_EQ(row.Numb->text(), "3");
                                Retype(row.Numb, "0x");
                                EXPECT_EQ(row.Numb->text(), "");
                                Retype(row.Numb, "12");
                                // MemData holds the name in the register's own bytes, not UTF-8,
                                // and the five-character password.
                                EXPECT_EQ(Cashiers(box).MemData()[0].Name, "\xC8\xE2\xE0\xED, \xF1\xF2\xE0\xF0\xF8\xE8");
                                EXPECT_EQ(Cashiers(box).MemData()[0].Password, "12345");
                                Press(box, "btnCancel");
                            })});
    Click("btnOperators");
    // Only the cashier dialog itself opened; Cancel shows no result box, and the register keeps
    // "Manager".
    EXPECT_EQ(answerer.Boxes().size(), 1u) << "cancel writes nothing and says nothing";
    EXPECT_EQ(RegisterCashiers()[0].Name.Str(), "Manager");
}

TEST_F(ParamsView, DuplicateNumbersAndPasswordsAreWarnedAndRefused)
{
    sim.FillSample(0);
    ModalAnswerer answerer({Answer::Do([&](QWidget* box) {
                                TEcrOperatorsDlgUnit& dialog = Cashiers(box);
                                const auto& third = dialog.Row(2);
                                // A second answerer for the warnings opened from inside the
                                // dialog; the dialog is excluded, and every warning gets OK.
                                ModalAnswerer warnings;
                                warnings.Ignore(box);
                                warnings.AnswerRestWith(Answer::Press("btnOk"));

                                // Leaving a number another row has: a warning, and back into the edit.
                                Retype(third.Numb, "1");
                                // Tab leaves a number another row already has; the warning opens
                                // and focus is sent back to that edit, with row 2 still current.
                                QTest::keyClick(third.Numb, Qt::Key_Tab);
                                ASSERT_TRUE(warnings.WaitForBoxes(1));
                                Activate(box);
                                EXPECT_EQ(QApplication::focusWidget(), third.Numb);
                                EXPECT_EQ(dialog.CurrentRow(), 2);

                                // Save is refused while it lasts, the edits stay.
                                Press(box, "btnSave");
                                Activate(box);
                                EXPECT_EQ(warnings.Boxes().size(), 2u);
                                EXPECT_TRUE(dialog.isVisible());
                                EXPECT_EQ(QApplication::focusWidget(), third.Numb);
                                EXPECT_EQ(dialog.MemData()[2].Numb, "1");

                                // Giving row 2 a new number adds cashier 7 on saving, while
                                // cashier 3 stays on the register.
                                Retype(third.Numb, "7");
                                Retype(third.Password, "1111"); // the manager's
                                QTest::keyClick(third.Password, Qt::Key_Backtab);
                                ASSERT_TRUE(warnings.WaitForBoxes(3));
                                Activate(box);
                                EXPECT_EQ(QApplication::focusWidget(), third.Password);
                                Press(box, "btnSave");
                                Activate(box);
                                EXPECT_EQ(warnings.Boxes().size(), 4u);
                                Retype(third.Password, "7777");
                                QTest::keyClick(third.Password, Qt::Key_Tab);
                                // No fifth box within 200 ms once the password is unique.
                                EXPECT_FALSE(warnings.WaitForBoxes(5, 200)) << "a unique password passes";
                                EXPECT_EQ(warnings.Texts(),
                                          QStringList({"Operator numbers must be unique!",
                                                       "Operator numbers must be unique!",
                                                       "Password numbers must be unique!",
                                                       "Password numbers must be unique!"}));
                                EXPECT_EQ(warnings.Unexpected(), 0);
                                Press(box, "btnSave");
                            }),
                            Answer::Press("btnOk")});
    Click("btnOperators");
    EXPECT_EQ(answerer.Texts(), QStringList({"Cashier names and passwords", "Operation completed succesfully."}));
    const TECR_Cashiers back = RegisterCashiers();
    // Cashiers 1, 2 and 3 of the sample plus the new cashier 7.
    ASSERT_EQ(back.size(), 4u) << "cashier 3 stays, its copy becomes cashier 7";
    EXPECT_EQ(back[3].Number, 7);
    EXPECT_EQ(back[3].Password.Str(), "7777");
}

TEST_F(ParamsView, EnterInTheNameEditSaves)
{
    sim.FillSample(0);
    ModalAnswerer answerer({Answer::Do([&](QWidget* box) {
                                const auto& row = Cashiers(box).Row(0);
                                Retype(row.Name, "Boss");
                                // Return in a name edit saves and closes the dialog, as the
                                // success box and the register's name show.
                                QTest::keyClick(row.Name, Qt::Key_Return);
                            }),
                            Answer::Press("btnOk")});
    Click("btnOperators");
    EXPECT_EQ(answerer.Texts().last(), "Operation completed succesfully.");
    EXPECT_EQ(RegisterCashiers()[0].Name.Str(), "Boss");
}

TEST_F(ParamsView, CashierFilesTheProgramCannotTake)
{
    // A damaged file: no dialog, the reason in the box.
    sim.PutFile("/fd0/4/oper/2", "oper,2,Front desk\r\n");
    {
        ModalAnswerer answerer({Answer::Press("btnOk")});
        Click("btnOperators");
        EXPECT_EQ(answerer.Texts(),
                  QStringList{"Operation failed:\nGetCashiers failed! -> GetCashier failed! -> Unexpected file content!"});
    }
    // A number the table does not hold: said, and the dialog opens with the
    // cashiers before it.
    sim.ClearFiles();
    sim.FillSample(0);
    // A well-formed file for cashier 31, which lies outside the table's 1..30.
    sim.PutFile("/fd0/4/oper/31", "oper,31,Extra\r\npass,31\r\nflg,00000000\r\n");
    ModalAnswerer answerer({Answer::Press("btnOk"), Answer::Do([&](QWidget* box) {
                                EXPECT_EQ(Cashiers(box).MemData().size(), 3u);
                                Press(box, "btnCancel");
                            })});
    Click("btnOperators");
    // The error box comes before the dialog, which then opens with the three sample cashiers,
    // leaving out 31.
    EXPECT_EQ(answerer.Texts(), QStringList({"Unexpected error: \nCashier number 31 is outside 1..30",
                                             "Cashier names and passwords"}));
}
