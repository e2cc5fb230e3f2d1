/*
 * Tests for the main window: its layout, the language selector and its .lng files, switching
 * between the PLU, ECR parameter and ECR settings views, the question before unkept PLU changes
 * are dropped, the window placement kept in the settings file, the owner-drawn menu items and the
 * first screen shown at start. The fixture gives each test its own temporary folder as the
 * program's location, resets the process-wide settings and messages, and routes every port to
 * nowhere so register calls fail at once. A ModalAnswerer answers each modal box the window
 * raises: queued answers first, then a press on btnOk. A "next start" is imitated by destroying
 * the window, restoring the globals and calling Create again.
 */
#include "core/app/ConstUnit.h"
#include "gui/app/GuiText.h"
#include "gui/app/MainUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/base/FileUtil.h"
#include "core/base/IniFile.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/app/OwnerDrawnMenu.h"
#include "gui/ecrviews/EcrAdvLinesUnit.h"
#include "gui/ecrviews/EcrOperatorsDlgUnit.h"
#include "gui/ecrviews/EcrParamsUnit.h"
#include "gui/ecrviews/EcrSettingsUnit.h"
#include "gui/plu/ColListUnit.h"
#include "gui/plu/EditPluUnit.h"
#include "gui/plu/PluGridModel.h"
#include "gui/plu/MultiPluUnit.h"
#include "gui/plu/PluListUnit.h"
#include "gui/plu/SearchUnit.h"
#include "support/AbsentPort.h"
#include "support/ModalAnswerer.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using View = TMainForm::TViewKind;

// Members are destroyed in reverse order of declaration, so form goes before answerer and dir even
// without TearDown. Each helper dereferences form, so none of them may be used before Create.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the program at a file named morvane-tessel in the temporary folder. Setting below
        // reads morvane-tessel.ini beside it, and the tests put their .lng files there for the
        // window to find.
        InitProgramLocation(dir.File("morvane-tessel"));
        // Settings such as Set_LanguageFile and Set_ComPort, and messages such as S_ECR, are
        // globals shared by all tests in the process, so every test starts from the defaults.
        ResetSettingsToDefaults();
        RestoreBuiltInMessages();
        // The register is not there (every port leads nowhere, so the
        // attempt fails at once); whatever the attempt shows is answered.
        LinkAllPortsAbsent(dir);
        // Any box for which the test queued no answer with Add is closed with btnOk, so an
        // unplanned box cannot block a test.
        answerer.AnswerRestWith(ModalAnswerer::Press("btnOk"));
    }
    void TearDown() override
    {
        // The window is destroyed before the messages are restored, so the next test finds neither
        // a window nor translated texts left behind.
        form.reset();
        RestoreBuiltInMessages();
    }

    TMainForm& Create()
    {
        // Each call builds a new window and destroys the one held before, because the unique_ptr
        // is reassigned.
        form = std::make_unique<TMainForm>();
        return *form;
    }
    // Returns null if no child has that name, and the helpers below would then crash.
    QComboBox* Combo() { return form->findChild<QComboBox*>("LanguageCombo"); }
    QStringList ComboItems()
    {
        QStringList items;
        for (int i = 0; i < Combo()->count(); ++i)
            items << Combo()->itemText(i);
        // Sorting makes the comparison independent of the order the folder is read in. "*default*"
        // sorts first because '*' (0x2A) comes before every letter.
        items.sort();
        return items;
    }
    template <class T> T* Child(const char* name) { return form->findChild<T*>(name); }
    // click() runs the window's handler at once, so any box it raises has been answered by the
    // time Click returns.
    void Click(const char* button) { Child<QToolButton>(button)->click(); }
    // As the user picks an entry of the language selector.
    void Pick(const char* language)
    {
        // An ASSERT inside a helper returns only from the helper, so a missing entry reports the
        // failure while the test itself carries on.
        const int index = Combo()->findText(language);
        ASSERT_GE(index, 0) << language;
        Combo()->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // signal is emitted by hand to reach the window's handler.
        emit Combo()->activated(index);
    }
    std::string Setting(const char* section, const char* key)
    {
        // The file is read again on each call, so the result is what is on disk at that moment;
        // "(none)" marks a key that is absent.
        return TIniFile(dir.File("morvane-tessel.ini")).ReadString(section, key, "(none)");
    }

    // The temporary folder for this test; it holds the settings file and the language files.
    TempDir dir;
    ModalAnswerer answerer;
    // The window under test, and its only owner; Create fills it and reset() stands for the window
    // being destroyed.
    std::unique_ptr<TMainForm> form;
};

TEST(LanguageNameOf, DropsFolderAndLastExtension)
{
    // Folder separators of either kind are dropped, and so is only the last extension.
    // "my.lang.lng" keeps "my.lang". A name with no dot gives an empty string, and so does
    // "/a.b/Bulgarian", because a dot in a folder does not count. ".lng" also gives an empty
    // string.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/tool/Bulgarian.lng", "Bulgarian"},
        {"Bulgarian.lng", "Bulgarian"},
        {"C:\\Tool\\English.lng", "English"},
        {"my.lang.lng", "my.lang"},
        {"Bulgarian", ""},
        {"/a.b/Bulgarian", ""},
        {".lng", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMainForm::LanguageNameOf(c.path), QString(c.name)) << c.path;
}

TEST_F(MainForm, DesignOfTheWindow)
{
    Create();
    EXPECT_EQ(form->objectName(), "MainForm");
    EXPECT_EQ(form->windowTitle(), "Morvane Tessel");
    // The window is built at its design size of 919 by 504.
    EXPECT_EQ(form->size(), QSize(919, 504));
    for (const char* name : {"pnlMenu", "pnlMainPanel", "pnlTopPanel", "imgLogoImage", "bvl1",
                             "pnlBottomPanel", "bvlBottomLine", "lblVersionLabel",
                             "lblLanguageLabel", "LanguageCombo"})
        EXPECT_TRUE(form->findChild<QWidget*>(name)) << name;
    // The three navigation buttons share a 105 by 105 size and 48 by 48 icons and differ only in
    // their vertical position.
    const struct {
        const char* name;
        const char* caption;
        int top;
    } buttons[] = {{"btnPlues", "Plues", 16}, {"btnEcrSettings", "ECR Settings", 120},
                   {"btnSettings", "Settings", 330}};
    for (const auto& b : buttons) {
        const auto* button = Child<QToolButton>(b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->geometry().size(), QSize(105, 105));
        EXPECT_EQ(button->y(), b.top);
        EXPECT_EQ(button->iconSize(), QSize(48, 48));
        EXPECT_FALSE(button->icon().isNull());
    }
    // Before the first show the label still holds its placeholder; showing the window fills in the
    // version.
    EXPECT_EQ(Child<QLabel>("lblVersionLabel")->text(), "---");
    form->show();
    EXPECT_EQ(Child<QLabel>("lblVersionLabel")->text(), "Version : " APP_VERSION_TEXT);
    // The language selector is shown, and stays in sight under every view.
    EXPECT_TRUE(Child<QWidget>("LanguageCombo")->isVisible());
    EXPECT_TRUE(Child<QWidget>("lblLanguageLabel")->isVisible());
    EXPECT_EQ(Child<QWidget>("pnlMenu")->width(), 121);
    EXPECT_EQ(Child<QWidget>("pnlTopPanel")->height(), 39);
    EXPECT_EQ(Child<QWidget>("pnlBottomPanel")->height(), 30);
    EXPECT_EQ(Child<QLabel>("imgLogoImage")->size(), QSize(128, 36));
    // Each view must stay clear of the bottom panel and must not hide the selector. processEvents
    // lets the layout place the view before its geometry is read.
    for (const char* button : {"btnPlues", "btnEcrSettings", "btnSettings"}) {
        Click(button);
        QCoreApplication::processEvents();
        const QRect view = form->CurrentView()->geometry();
        EXPECT_FALSE(view.intersects(Child<QWidget>("pnlBottomPanel")->geometry())) << button;
        EXPECT_TRUE(Child<QWidget>("LanguageCombo")->isVisible()) << button;
    }
}

TEST_F(MainForm, WithoutLanguageFilesOnlyDefaultIsListedAndNothingIsWritten)
{
    Create();
    // With no .lng files only the built-in texts are offered, and merely building the window
    // writes neither a language file nor the settings file.
    EXPECT_EQ(ComboItems(), QStringList{"*default*"});
    EXPECT_EQ(Combo()->currentIndex(), 0);
    EXPECT_FALSE(FileExists(dir.File("Default.lng")));
    EXPECT_FALSE(FileExists(dir.File("morvane-tessel.ini")));
}

TEST_F(MainForm, LanguageFilesAreListedByName)
{
    // Of these, English.LNG counts because the extension is matched in any letter case. notes.txt,
    // the extensionless Bulgarian and the folder "plain" are not listed.
    dir.Write("Bulgarian.lng", "");
    dir.Write("English.LNG", "");
    dir.Write("two.dots.lng", "");
    dir.Write("notes.txt", "");
    dir.Write("Bulgarian", "");
    // Any directory entry counts, a folder too.
    mkdir(dir.File("Folder.lng").c_str(), 0700);
    mkdir(dir.File("plain").c_str(), 0700);
    Create();
    // The program's own texts are always offered, and chosen while no file is.
    EXPECT_EQ(ComboItems(), QStringList({"*default*", "Bulgarian", "English", "Folder", "two.dots"}));
    EXPECT_EQ(Combo()->currentText(), "*default*");
}

TEST_F(MainForm, MissingLanguageFileClearsTheSetting)
{
    // The setting names a file that does not exist, and a [Other] section stands beside the
    // program section to show that rewriting the file leaves other sections alone.
    dir.Write("morvane-tessel.ini",
              "[PROGRAMSETTINGS]\r\nSet_LanguageFile=Klingon.lng\r\n[Other]\r\nKeep=1\r\n");
    dir.Write("Bulgarian.lng", "");
    Create();
    EXPECT_EQ(Set_LanguageFile, "");
    const TIniFile ini(dir.File("morvane-tessel.ini"));
    // The key is kept with an empty value rather than removed, and the program section is written
    // out with its other defaults, such as the font name.
    EXPECT_TRUE(ini.ValueExists(kProgramSection, "Set_LanguageFile"));
    EXPECT_EQ(ini.ReadString(kProgramSection, "Set_LanguageFile", "?"), "");
    EXPECT_EQ(ini.ReadString(kProgramSection, "Set_FontName", ""), "MS Sans Serif");
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "1");
    EXPECT_EQ(Combo()->currentText(), "*default*");
}

TEST_F(MainForm, NameWithoutDotIsNoLanguageAndStaysInTheFile)
{
    // A stored name without a dot gives an empty language name, so no file is looked up. The
    // setting stays as it is and the settings file is not rewritten, as the byte-for-byte
    // comparison below shows.
    dir.Write("morvane-tessel.ini", "[PROGRAMSETTINGS]\r\nSet_LanguageFile=Bulgarian\r\n");
    dir.Write("Bulgarian.lng", "[MainForm]\r\nbtnPlues=Other\r\n");
    Create();
    EXPECT_EQ(Set_LanguageFile, "Bulgarian");
    EXPECT_EQ(Child<QToolButton>("btnPlues")->text(), "Plues");
    EXPECT_EQ(dir.Read("morvane-tessel.ini"), "[PROGRAMSETTINGS]\r\nSet_LanguageFile=Bulgarian\r\n");
}

TEST_F(MainForm, LanguageInOtherLetterCaseIsFoundAndApplied)
{
    // The stored name and the file on disk differ only in letter case, and the file is still
    // found.
    dir.Write("morvane-tessel.ini", "[PROGRAMSETTINGS]\r\nSet_LanguageFile=BULGARIAN.LNG\r\n");
    // "Артикули" and "Грешка" in Windows-1251.
    dir.Write("bulgarian.LNG", "[App Messages]\r\nS_ECR=\xc3\xf0\xe5\xf8\xea\xe0\r\n"
                               "[MainForm]\r\nbtnPlues=\xc0\xf0\xf2\xe8\xea\xf3\xeb\xe8\r\n");
    Create();
    EXPECT_EQ(Combo()->currentText(), "bulgarian");
    // The file as it is spelled on disk, not a new "bulgarian.lng".
    EXPECT_EQ(form->LngSupport().LanguageFile(), dir.File("bulgarian.LNG"));
    EXPECT_FALSE(FileExists(dir.File("bulgarian.lng")));
    // The window caption is converted to Unicode, while S_ECR below keeps the raw bytes of the
    // file.
    EXPECT_EQ(Child<QToolButton>("btnPlues")->text(), QString::fromUtf8("Артикули"));
    EXPECT_EQ(S_ECR, "\xc3\xf0\xe5\xf8\xea\xe0");
    // The file has no entry for the version label, so it keeps its version text rather than
    // getting a placeholder.
    EXPECT_EQ(Child<QLabel>("lblVersionLabel")->text(), "Version : " APP_VERSION_TEXT);
    // The setting keeps the spelling the user stored; it is not replaced by the one found on disk.
    EXPECT_EQ(Set_LanguageFile, "BULGARIAN.LNG");
}

TEST_F(MainForm, FreshLanguageFileFillsWindowByWindow)
{
    // An empty language file is filled with the default captions, and each window writes its own
    // section when it is first translated.
    dir.Write("morvane-tessel.ini", "[PROGRAMSETTINGS]\r\nSet_LanguageFile=New.lng\r\n");
    dir.Write("New.lng", "");
    Create();
    {
        const TIniFile ini(dir.File("New.lng"));
        // Building the window writes only the messages and its own section. The keys come in the
        // order the window writes them.
        EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"App Messages", "MainForm"}));
        EXPECT_EQ(ini.ReadSection("MainForm"),
                  (std::vector<std::string>{"btnPlues", "btnEcrSettings", "btnSettings",
                                            "lblVersionLabel", "lblLanguageLabel"}));
        EXPECT_EQ(ini.ReadString("MainForm", "lblLanguageLabel", ""), "Language:");
    }
    // Opening the PLU view adds that view's section to the same file.
    Click("btnPlues");
    {
        const TIniFile ini(dir.File("New.lng"));
        const std::vector<std::string> sections = ini.ReadSections();
        // The section is written once, not once per translation pass.
        EXPECT_EQ(std::count(sections.begin(), sections.end(), "PluListFrame"), 1);
        EXPECT_EQ(ini.ReadString("PluListFrame", "btnDeletePlu", ""), "Delete item");
        EXPECT_EQ(ini.ReadString("PluListFrame", "NSaveToFile", ""), "Save to file");
        // The view has its own section: nothing of it in the window's.
        EXPECT_FALSE(ini.ValueExists("MainForm", "btnDeletePlu"));
    }
}

TEST_F(MainForm, LanguageChangeTranslatesTheCurrentViewToo)
{
    dir.Write("L.lng", "[PluListFrame]\r\nbtnPrint=Translated\r\n"
                       "[MainForm]\r\nbtnSettings=Options\r\n");
    Create();
    Click("btnPlues");
    Combo()->setCurrentIndex(Combo()->findText("L"));
    // LanguageComboChange is called directly, the way the selector's handler would call it. Both
    // the window and the view already open must take the new captions.
    form->LanguageComboChange();
    EXPECT_EQ(Child<QToolButton>("btnSettings")->text(), "Options");
    EXPECT_EQ(form->PluView()->findChild<QPushButton*>("btnPrint")->text(), "Translated");
}

TEST_F(MainForm, ViewSwitching)
{
    Create();
    form->show();
    EXPECT_EQ(form->CurrentViewKind(), View::None);
    EXPECT_EQ(form->CurrentView(), nullptr);

    Click("btnPlues");
    ASSERT_EQ(form->CurrentViewKind(), View::Plu);
    QPointer<TPluListFrame> plu = form->PluView();
    ASSERT_TRUE(plu);
    EXPECT_EQ(plu->objectName(), "PluListFrame");
    EXPECT_TRUE(plu->Table().IsOpen());
    EXPECT_TRUE(plu->isVisible());
    EXPECT_TRUE(Child<QToolButton>("btnPlues")->isChecked());
    QCoreApplication::processEvents();
    // The view is laid over the main panel and takes its exact geometry once layout has run.
    EXPECT_EQ(plu->geometry(), Child<QWidget>("pnlMainPanel")->geometry());

    // Plues again: the same view, back in its PLU list mode, not reloaded.
    TPluRow row;
    // A row added to the view's table makes its list hold changes that have not been kept.
    row.SetInt(TPluField::NUMB, 5);
    plu->Table().AppendRow(row);
    plu->ShowAlteTaxeMode();
    Click("btnPlues");
    EXPECT_EQ(form->PluView(), plu.data());
    EXPECT_TRUE(plu->InPluListMode());
    EXPECT_EQ(plu->Table().Count(), 1);

    // Set by hand before the settings view opens, so that the spin box below shows whether the
    // view loaded the settings when it was created.
    Set_ComPort = 7;
    // The row typed in is lost with the view: the user agrees.
    answerer.Add(ModalAnswerer::Press("btnYes"));
    Click("btnSettings");
    ASSERT_EQ(form->CurrentViewKind(), View::EcrSettings);
    // The PLU view has been destroyed, which the QPointer reports as null.
    EXPECT_TRUE(plu.isNull());
    QPointer<TEcrSettingsFrame> settings = form->EcrSettingsView();
    EXPECT_EQ(settings->objectName(), "EcrSettingsFrame");
    auto* port = settings->findChild<QSpinBox*>("EcrPortSpin");
    EXPECT_EQ(port->value(), 7) << "the settings are loaded";
    EXPECT_TRUE(settings->isVisible());
    // Settings again: the same view with the user's unsaved edit, not reloaded.
    port->setValue(9);
    Click("btnSettings");
    EXPECT_EQ(form->EcrSettingsView(), settings.data());
    EXPECT_EQ(port->value(), 9);
    EXPECT_TRUE(Child<QToolButton>("btnSettings")->isChecked());

    Click("btnEcrSettings");
    ASSERT_EQ(form->CurrentViewKind(), View::EcrParams);
    // Leaving a view destroys it, so each switch builds the next view anew, as the following lines
    // show.
    EXPECT_TRUE(settings.isNull());
    QPointer<TEcrParamsFrame> params = form->EcrParamsView();
    EXPECT_EQ(params->objectName(), "EcrParamsFrame");
    Click("btnEcrSettings");
    EXPECT_EQ(form->EcrParamsView(), params.data());

    // Back to Plues: a fresh PLU view.
    Click("btnPlues");
    EXPECT_TRUE(params.isNull());
    ASSERT_TRUE(form->PluView());
    EXPECT_TRUE(form->PluView()->Table().IsOpen());
    // A newly built PLU view opens its table empty; the row added earlier went with the destroyed
    // view.
    EXPECT_EQ(form->PluView()->Table().Count(), 0);
    // Closing empties the content area and releases the navigation button;
    // closing again finds nothing to close.
    QPointer<TPluListFrame> last = form->PluView();
    // Closing a view destroys it and releases the navigation button; a second call has nothing to
    // close and leaves the kind at None.
    form->CloseCurrentView();
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(form->CurrentViewKind(), View::None);
    EXPECT_FALSE(Child<QToolButton>("btnPlues")->isChecked());
    form->CloseCurrentView();
    EXPECT_EQ(form->CurrentViewKind(), View::None);
    EXPECT_EQ(answerer.Unexpected(), 0);
}

TEST_F(MainForm, LeavingAPluListWithUnkeptChangesAsksFirst)
{
    Create();
    form->show();
    Click("btnPlues");
    ASSERT_TRUE(form->PluView());
    TPluRow row;
    row.SetInt(TPluField::NUMB, 5);
    form->PluView()->Table().AppendRow(row);
    // The box shows the message converted from its code page, with its CRLF line breaks shown as
    // LF, so the expected text is built the same way.
    const QString question = FromCp(S_DiscardPluChanges).replace("\r\n", "\n");

    // No, or the box closed: the view and its list stay, the window stays open.
    for (const ModalAnswerer::Answer& stay : {ModalAnswerer::Press("btnNo"), ModalAnswerer::Close()}) {
        const std::size_t met = answerer.Boxes().size();
        answerer.Add(stay);
        Click("btnSettings");
        EXPECT_EQ(form->CurrentViewKind(), View::Plu);
        EXPECT_TRUE(Child<QToolButton>("btnPlues")->isChecked());
        EXPECT_FALSE(Child<QToolButton>("btnSettings")->isChecked());
        answerer.Add(stay);
        // close() returns false because the window refuses to close while the question is not
        // answered with Yes.
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        ASSERT_EQ(answerer.Boxes().size(), met + 2);
        EXPECT_EQ(answerer.Boxes()[met].text, question);
        EXPECT_EQ(answerer.Boxes()[met + 1].text, question);
        ASSERT_TRUE(form->PluView());
        EXPECT_EQ(form->PluView()->Table().Count(), 1);
    }

    // Yes: on to the other view (the question comes before the register is
    // asked for its information, whose failure box follows); an empty list
    // then closes without a question.
    answerer.Add(ModalAnswerer::Press("btnYes"));
    answerer.Add(ModalAnswerer::Press("btnOk"));
    Click("btnEcrSettings");
    EXPECT_EQ(form->CurrentViewKind(), View::EcrParams);
    Click("btnPlues");
    const std::size_t met = answerer.Boxes().size();
    // A new view starts with an empty list, so one more row is needed for the closing question to
    // be asked.
    form->PluView()->Table().AppendRow(row);
    answerer.Add(ModalAnswerer::Press("btnYes"));
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(answerer.Boxes().size(), met + 1);
    EXPECT_EQ(answerer.Boxes()[met].text, question);
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_TRUE(answerer.Failures().isEmpty()) << answerer.Failures().join(" | ").toStdString();
}

TEST_F(MainForm, ViewsAreTranslatedWhenCreated)
{
    // The language is set at start, so each view takes its own section's captions as soon as it is
    // built.
    dir.Write("morvane-tessel.ini", "[PROGRAMSETTINGS]\r\nSet_LanguageFile=L.lng\r\n");
    dir.Write("L.lng", "[EcrSettingsFrame]\r\nTitleLabel=Port\r\n"
                       "[EcrParamsFrame]\r\nTitleLabel=Params\r\n");
    Create();
    Click("btnSettings");
    EXPECT_EQ(form->EcrSettingsView()->findChild<QLabel*>("TitleLabel")->text(), "Port");
    Click("btnEcrSettings");
    EXPECT_EQ(form->EcrParamsView()->findChild<QLabel*>("TitleLabel")->text(), "Params");
}

// Every window of the program translated through the shipped Bulgarian file,
// the way the program translates it: the views as the main window places
// them, the dialogs as they show, the box as it is built. Nothing may be
// missing from the file (a missing caption would be written back), each
// window shows one of its texts, and the dialogs belong to the main window.
TEST_F(MainForm, TheShippedBulgarianFileCoversEveryWindow)
{
    // BULGARIAN_LNG names the shipped file. It is copied unchanged into the test folder, and that
    // copy is compared with it after each window.
    std::string shipped;
    ASSERT_TRUE(ReadWholeFile(BULGARIAN_LNG, shipped));
    dir.Write("Bulgarian.lng", shipped);
    dir.Write("morvane-tessel.ini", "[PROGRAMSETTINGS]\r\nSet_LanguageFile=Bulgarian.lng\r\n");
    Create();
    form->show();
    // Opens a view through its navigation button and returns the view the window placed.
    const auto view = [this](const char* button) {
        Click(button);
        return form->CurrentView();
    };
    // Showing and hiding a dialog runs the translation it does when shown, without leaving it on
    // screen.
    const auto shown = [](QDialog& dialog) {
        dialog.show();
        dialog.hide();
        return &dialog;
    };
    std::unique_ptr<TMyMessageForm> box;
    // The dialogs built with new get the window as parent, so they are destroyed along with it.
    const struct {
        const char* window;
        std::function<QWidget*()> open;
        const char* control; // null: the window title
        const char* caption;
        bool dialog;
    } windows[] = {
        {"MainForm", [&] { return form.get(); }, "btnSettings", "Настройки", false},
        {"PluListFrame", [&] { return view("btnPlues"); }, "btnDeletePlu", "Изтриване на артикул", false},
        {"SearchForm", [&] { return shown(SearchForm()); }, "btnCancel", "Отказ", true},
        {"ColListForm", [&] { return shown(ColListForm()); }, "btnSelectAll", "Избери всички", true},
        {"EditPluForm", [&] { return shown(EditPluForm()); }, "chkFlag8", "Артикулът е изтрит", true},
        {"MultiPluForm", [&] { return shown(MultiPluForm()); }, "rbBarcodeEmpty", "Празен баркод", true},
        {"EcrParamsFrame", [&] { return view("btnEcrSettings"); }, "btnOperators", "Имена и пароли на касиерите",
         false},
        {"EcrAdvLinesDlg", [&] { return shown(*new TEcrAdvLinesDlg(form.get())); }, nullptr,
         "Рекламни редове в бона", true},
        {"EcrOperatorsDlgUnit", [&] { return shown(*new TEcrOperatorsDlgUnit(form.get())); }, "btnAdd", "Добави",
         true},
        {"EcrSettingsFrame", [&] { return view("btnSettings"); }, "btnSave", "Приложи и запиши настройките", false},
        {"MyMessageForm",
         [&] {
             // The message box is kept in box so that it outlives the lambda; its text is empty
             // because only its button caption is checked.
             box = std::make_unique<TMyMessageForm>("", mtConfirmation, mbYes | mbCancel, form.get());
             return box.get();
         },
         "btnCancel", "От&каз", true},
    };
    // Each window is checked by name and by one caption: a button's text, or the window title when
    // control is null. Dialogs must belong to the main window.
    for (const auto& w : windows) {
        QWidget* window = w.open();
        ASSERT_TRUE(window) << w.window;
        EXPECT_EQ(window->objectName(), w.window);
        const QString caption = w.control ? window->findChild<QAbstractButton*>(w.control)->text() : window->windowTitle();
        EXPECT_EQ(caption, QString::fromUtf8(w.caption)) << w.window;
        if (w.dialog) {
            EXPECT_EQ(window->parentWidget(), form.get()) << w.window;
        }
        // The copy must match the shipped file byte for byte, because a caption missing from the
        // file would be written back into it.
        EXPECT_EQ(dir.Read("Bulgarian.lng"), shipped) << w.window << ": a caption was missing and got written back";
    }
    // Opening the register's views met the no-register box.
    EXPECT_GE(answerer.Boxes().size(), 1u);
}

// A click on "Search in:" that the toolkit delivers while the main window
// is still setting the PLU view up (queued while the no-register box
// closed) finds the table not yet opened: nothing happens.
TEST_F(MainForm, ASearchClickBeforeThePluViewOpenedItsTableDoesNothing)
{
    Create();
    form->show();
    std::optional<bool> openAtClick;
    // The search button exists only once the PLU view does, so the click puts itself back on the
    // event queue until the button is there. It records whether the table was open at the moment
    // of the click.
    std::function<void()> clickSearch = [&] {
        auto* search = form->findChild<QPushButton*>("btnSearch");
        if (!search) {
            QMetaObject::invokeMethod(form.get(), clickSearch, Qt::QueuedConnection);
            return;
        }
        openAtClick = form->PluView()->Table().IsOpen();
        search->click();
    };
    // The first box is the failed register query. While it is up the click is queued, then Ok is
    // pressed, so the click is delivered before the window has opened the view's table.
    answerer.Add(ModalAnswerer::Do([&](QWidget* box) {
        QMetaObject::invokeMethod(form.get(), clickSearch, Qt::QueuedConnection);
        box->findChild<QPushButton*>("btnOk")->click();
    }));
    // A search dialog or an error box would be one box too many: closed.
    answerer.AnswerRestWith(ModalAnswerer::Close());
    Click("btnPlues");
    // The click must have come while the table was still closed; otherwise the test shows nothing.
    ASSERT_EQ(openAtClick, std::optional<bool>(false)) << "the click came when the table was open";
    ASSERT_EQ(answerer.Boxes().size(), 1u) << answerer.Texts().join(" | ").toStdString();
    EXPECT_TRUE(answerer.Texts()[0].startsWith("GetDevInfo failed! -> ")) << answerer.Texts()[0].toStdString();
    // Once setup finishes the table is open, so the early click did not disturb it.
    EXPECT_TRUE(form->PluView()->Table().IsOpen());
}

// A view that is busy with the register switches the navigation column off
// through its signal; the main window connects it when it places the view.
TEST_F(MainForm, ABusyViewSwitchesTheNavigationOff)
{
    Create();
    form->show();
    QWidget* navigation = Child<QWidget>("pnlMenu");
    Click("btnPlues");
    // The signal is emitted by hand; the window must have connected it when it placed the view.
    emit form->PluView()->BusyChanged(true);
    EXPECT_FALSE(navigation->isEnabled());
    emit form->PluView()->BusyChanged(false);
    EXPECT_TRUE(navigation->isEnabled());
    Click("btnEcrSettings");
    emit form->EcrParamsView()->BusyChanged(true);
    EXPECT_FALSE(navigation->isEnabled());
    emit form->EcrParamsView()->BusyChanged(false);
    EXPECT_TRUE(navigation->isEnabled());
}

TEST_F(MainForm, AnErrorInAButtonHandlerIsShownAndTheWindowGoesOn)
{
    // Without a language the views write Default.lng; a folder of that name
    // cannot be written.
    mkdir(dir.File("Default.lng").c_str(), 0700);
    Create();
    form->show();
    Set_ComPort = 7;
    Click("btnSettings");
    // WaitForBoxes waits until one box has been raised before the checks go on.
    ASSERT_TRUE(answerer.WaitForBoxes(1));
    const std::string unable = "Unable to write to " + dir.File("Default.lng");
    EXPECT_EQ(answerer.Texts(), QStringList{QString::fromStdString(unable)});
    // The handler stopped at the translation: the view is there but was
    // neither filled nor is anything after it run.
    ASSERT_EQ(form->CurrentViewKind(), View::EcrSettings);
    // The spin box shows 1 and not 7: the handler stopped at the translation, before the settings
    // were loaded into the view.
    EXPECT_EQ(form->EcrSettingsView()->findChild<QSpinBox*>("EcrPortSpin")->value(), 1);

    // The next click works as ever (and fails the same way).
    Click("btnPlues");
    ASSERT_EQ(form->CurrentViewKind(), View::Plu);
    EXPECT_FALSE(form->PluView()->Table().IsOpen());
    const QStringList texts = answerer.Texts();
    // The three boxes come in order: the failed translation of the settings view, then the failed
    // register query, then the failed translation of the PLU view. For the PLU view the register
    // is therefore queried before it is translated.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[1].startsWith("GetDevInfo failed! -> ")) << texts[1].toStdString();
    EXPECT_EQ(texts[2], QString::fromStdString(unable));
    EXPECT_EQ(answerer.Unexpected(), 0);
}

// Rounds the screen's logical dots per inch the same way as the stored PixelsPerInch value.
int CurrentPixelsPerInch(const QWidget& w)
{
    return qRound(w.screen()->logicalDotsPerInchY());
}

TEST_F(MainForm, PlacementIsWrittenOnCloseAndRestored)
{
    Create();
    form->show();
    // A placement of 100,120 at 700 by 400. closing writes it as left, top, right and bottom:
    // 100+700=800 and 120+400=520.
    form->setGeometry(100, 120, 700, 400);
    form->close();
    {
        const TIniFile ini(dir.File("morvane-tessel.ini"));
        EXPECT_EQ(ini.ReadSection(kMainSection),
                  (std::vector<std::string>{"Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos",
                                            "NormPos"}));
        EXPECT_EQ(ini.ReadString(kMainSection, "NormPos", ""), "100,120,800,520");
        // ShowCmd 1 stands for the window shown normally, neither maximised nor minimised.
        EXPECT_EQ(ini.ReadInteger(kMainSection, "ShowCmd", 0), 1);
        EXPECT_EQ(ini.ReadInteger(kMainSection, "PixelsPerInch", 0), CurrentPixelsPerInch(*form));
        // Only the main window's position: no other section is written.
        EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{kMainSection});
    }
    form.reset();
    Create();
    form->show();
    // The next window built from the same file comes back at the stored placement.
    EXPECT_EQ(form->geometry(), QRect(100, 120, 700, 400));
}

TEST_F(MainForm, PlacementIsIgnoredAtOtherResolutionOrWhenEmpty)
{
    // The three cases are a placement stored at another resolution (24 more dots per inch), a
    // rectangle whose left edge (800) lies right of its right edge (100), and text that is no
    // rectangle.
    const int ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    const struct {
        int ppi;
        const char* normPos;
    } cases[] = {{ppi + 24, "100,120,800,520"}, {ppi, "800,120,100,520"}, {ppi, "junk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normPos);
        dir.Write("morvane-tessel.ini", "[MAIN]\r\nPixelsPerInch=" + std::to_string(c.ppi) +
                                            "\r\nNormPos=" + c.normPos + "\r\n");
        Create();
        form->show();
        // In each case the window keeps its design size and does not move to the stored corner.
        EXPECT_EQ(form->size(), QSize(919, 504));
        EXPECT_NE(form->pos(), QPoint(100, 120));
        form.reset();
    }
}

TEST_F(MainForm, PlacementIsWrittenAtDestructionWhenNotClosed)
{
    Create();
    form->show();
    // Destroying a window that was shown but never closed still writes its placement.
    form.reset();
    const TIniFile ini(dir.File("morvane-tessel.ini"));
    EXPECT_TRUE(ini.ValueExists(kMainSection, "NormPos"));
}

// --- DrawMenuItem ------------------------------------------------------------

QImage Paint(const QString& caption, const QString& shortcut, bool selected)
{
    // The red fill shows any pixel DrawMenuItem leaves unpainted, since red is neither the white
    // face nor black ink.
    QImage image(200, 22, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    DrawMenuItem(painter, image.rect(), caption, shortcut, selected);
    return image;
}

bool IsWhite(QRgb c)
{
    return c == qRgb(255, 255, 255);
}

// Columns that hold anything but the white face, between two rows.
std::pair<int, int> InkColumns(const QImage& image, int fromRow, int toRow)
{
    int first = image.width(), last = -1;
    for (int y = fromRow; y <= toRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!IsWhite(image.pixel(x, y))) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(DrawMenuItem, SeparatorIsOneBlackLineWhateverItsState)
{
    for (bool selected : {false, true}) {
        // The separator is drawn whatever the shortcut or the state. In a 22-pixel-high item it is
        // the single black row 11 (22/2), and no blue frame is drawn even when the item is
        // selected.
        const QImage image = Paint("-", "Ctrl+S", selected);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb expected = y == 11 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y << " selected " << selected;
            }
    }
}

TEST(DrawMenuItem, SelectedItemHasABlueFrame)
{
    // The frame is one pixel wide on each of the four edges of the 200 by 22 item.
    const QImage selected = Paint("Save all to ECR", "", true);
    const QRgb blue = qRgb(0, 0, 255);
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(selected.pixel(x, 0), blue) << x;
        EXPECT_EQ(selected.pixel(x, 21), blue) << x;
    }
    for (int y = 0; y < 22; ++y) {
        EXPECT_EQ(selected.pixel(0, y), blue) << y;
        EXPECT_EQ(selected.pixel(199, y), blue) << y;
    }
    const QImage plain = Paint("Save all to ECR", "", false);
    EXPECT_TRUE(IsWhite(plain.pixel(0, 0)));
    EXPECT_TRUE(IsWhite(plain.pixel(199, 21)));
    EXPECT_TRUE(IsWhite(plain.pixel(100, 0)));
}

TEST(DrawMenuItem, CaptionAtTheLeftShortcutAtTheRight)
{
    const QImage caption = Paint("Load", "", false);
    // Rows 0 and 21 are left out so that only the text counts. The caption starts 4 to 6 pixels
    // from the left and ends well before the middle.
    const auto [first, last] = InkColumns(caption, 1, 20);
    EXPECT_GE(first, 4);
    EXPECT_LE(first, 6);
    EXPECT_LT(last, 100);

    // A shortcut leaves the caption where it was and is drawn against the right edge.
    const QImage both = Paint("Load", "F5", false);
    const auto [from, to] = InkColumns(both, 1, 20);
    EXPECT_EQ(from, first);
    // "(F5)" ends 3 px before the right edge.
    EXPECT_LE(to, 196);
    EXPECT_GE(to, 190);
}

TEST_F(MainForm, MenusOfTheWindowPaintTheirItemsWithDrawMenuItem)
{
    // A menu of a view lives under the window and its style sheet.
    Create();
    // The menu is a child of the window, so the window's style sheet reaches it.
    QMenu menu(form.get());
    menu.addAction("Save to file");
    menu.addSeparator();
    menu.addAction("Load from file");
    UseOwnerDrawnMenu(&menu);
    menu.adjustSize();
    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect separator = menu.actionGeometry(menu.actions()[1]);
    // The middle row of the separator's own rectangle, which matches the black row of the
    // separator test above.
    const int y = separator.top() + separator.height() / 2;
    int black = 0;
    for (int x = separator.left(); x <= separator.right(); ++x)
        black += image.pixel(x, y) == qRgb(0, 0, 0);
    // Every pixel of that row must be black, so the separator fills the item's whole width.
    EXPECT_EQ(black, separator.width());
}


// --- The language picked in the program; the first screen ---------------------

TEST_F(MainForm, APickedLanguageAppliesAtOnceAndIsKeptForTheNextStart)
{
    std::string shipped;
    ASSERT_TRUE(ReadWholeFile(BULGARIAN_LNG, shipped));
    dir.Write("Bulgarian.lng", shipped);
    Create();
    form->show();
    Click("btnPlues");
    TPluListFrame* plu = form->PluView();
    ASSERT_TRUE(plu);
    // A click on the name column sets what the search button searches by, and its translated
    // caption below still names that field.
    plu->PluesGridCellClick(TPluGridModel::ColumnOfField(TPluField::NAME));
    const std::size_t met = answerer.Boxes().size();

    // The language is applied at once, without a box and without destroying the open view or its
    // list.
    Pick("Bulgarian");
    EXPECT_EQ(Child<QToolButton>("btnPlues")->text(), QString::fromUtf8("Артикули"));
    EXPECT_EQ(Child<QLabel>("lblLanguageLabel")->text(), QString::fromUtf8("Език:"));
    ASSERT_EQ(form->PluView(), plu) << "the view and its list stay";
    EXPECT_EQ(plu->findChild<QPushButton*>("btnDeletePlu")->text(), QString::fromUtf8("Изтриване на артикул"));
    EXPECT_EQ(plu->PluesGrid()->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Номер"));
    EXPECT_EQ(plu->findChild<QPushButton*>("btnSearch")->text(), QString::fromUtf8("Търсене по \"PLU Name\""));
    EXPECT_EQ(plu->findChild<QPushButton*>("btnAddPlu")->toolTip(), QString::fromUtf8("Нов артикул (Ins)"));
    EXPECT_EQ(S_ECR, "\xc5\xca\xc0\xd4\xcf");
    // A window shown from now on comes up in the language too.
    SearchForm().show();
    SearchForm().hide();
    EXPECT_EQ(SearchForm().findChild<QPushButton*>("btnCancel")->text(), QString::fromUtf8("Отказ"));
    EXPECT_EQ(Setting(kProgramSection, "Set_LanguageFile"), "Bulgarian.lng");
    EXPECT_EQ(dir.Read("Bulgarian.lng"), shipped) << "a text was missing and got written back";
    EXPECT_EQ(answerer.Boxes().size(), met) << "no box";

    // The program's own texts: from the next start on, which a box says; the
    // windows stay as they are until then. Back to Bulgarian: nothing to say.
    Pick("*default*");
    ASSERT_EQ(answerer.Boxes().size(), met + 1);
    EXPECT_EQ(answerer.Boxes().back().text,
              QString::fromUtf8("Езикът ще се смени при следващото стартиране на програмата."));
    EXPECT_EQ(Setting(kProgramSection, "Set_LanguageFile"), "");
    EXPECT_EQ(Child<QToolButton>("btnPlues")->text(), QString::fromUtf8("Артикули"));
    // Picking a file again raises no box, and picking the built-in texts again raises the box
    // again.
    Pick("Bulgarian");
    EXPECT_EQ(answerer.Boxes().size(), met + 1);
    EXPECT_EQ(Setting(kProgramSection, "Set_LanguageFile"), "Bulgarian.lng");
    Pick("*default*");
    EXPECT_EQ(answerer.Boxes().size(), met + 2);

    // The next start.
    form.reset();
    RestoreBuiltInMessages();
    ResetSettingsToDefaults();
    Create();
    EXPECT_EQ(Combo()->currentText(), "*default*");
    EXPECT_EQ(Child<QToolButton>("btnPlues")->text(), "Plues");
    EXPECT_EQ(S_ECR, "ECR");
    EXPECT_EQ(answerer.Unexpected(), 0);
}

// A settings file that cannot be written: the box says so, and the language
// applies for this run all the same.
TEST_F(MainForm, APickedLanguageThatCannotBeKeptSaysSo)
{
    dir.Write("L.lng", "[MainForm]\r\nbtnSettings=Options\r\n");
    dir.Write("morvane-tessel.ini", "[MAIN]\r\n");
    // The settings file is made read-only so that storing the pick fails.
    ASSERT_EQ(chmod(dir.File("morvane-tessel.ini").c_str(), 0444), 0);
    Create();
    Pick("L");
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    // The failure is reported in one box, yet the captions change for this run and the file keeps
    // its content.
    EXPECT_TRUE(answerer.Texts()[0].startsWith("Error saving the settings\nUnable to write to "))
        << answerer.Texts()[0].toStdString();
    EXPECT_EQ(Child<QToolButton>("btnSettings")->text(), "Options");
    EXPECT_EQ(dir.Read("morvane-tessel.ini"), "[MAIN]\r\n");
}

// The first screen is the view the user was in last, the PLU view at the
// first start; no register is asked, so its absence shows no box.
TEST_F(MainForm, TheFirstScreenIsTheViewLeftLast)
{
    const struct {
        // The window decides the first screen from Set_LastView alone, without asking the
        // register, so no box may appear. Any stored value other than the two register views leads
        // to the PLU view.
        const char* stored; // Set_LastView in the file; null: no settings file
        View view;
    } cases[] = {
        {nullptr, View::Plu},
        {"EcrParamsFrame", View::EcrParams},
        {"EcrSettingsFrame", View::EcrSettings},
        {"PluListFrame", View::Plu},
        {"Elsewhere", View::Plu},
    };
    for (const auto& c : cases) {
        const std::string label = c.stored ? c.stored : "(first start)";
        // Removing the file makes the null case a first start without any settings file.
        std::remove(dir.File("morvane-tessel.ini").c_str());
        if (c.stored)
            dir.Write("morvane-tessel.ini", std::string("[VIEWSETTINGS]\r\nSet_LastView=") + c.stored + "\r\n");
        ResetSettingsToDefaults();
        // Set to zero first, so the 30000 checked below must come from opening the PLU view.
        MaxPluNumber = 0;
        const std::size_t met = answerer.Boxes().size();
        Create();
        form->show();
        // The first view is opened by an explicit call, after the window is shown.
        form->OpenFirstView();
        EXPECT_EQ(form->CurrentViewKind(), c.view) << label;
        EXPECT_EQ(answerer.Boxes().size(), met) << label << ": " << answerer.Texts().join(" | ").toStdString();
        if (c.view == View::Plu) {
            EXPECT_TRUE(form->PluView()->Table().IsOpen()) << label;
            // The send check has its limits although no info was read.
            EXPECT_EQ(MaxPluNumber, 30000) << label;
        }
        form.reset();
    }

    // The view the user goes to is the next start's first screen.
    Create();
    form->show();
    form->OpenFirstView();
    Click("btnSettings");
    // Moving to a view stores it at once, so the next start opens the same view.
    EXPECT_EQ(Setting(kViewSection, "Set_LastView"), "EcrSettingsFrame");
    form.reset();
    ResetSettingsToDefaults();
    Create();
    form->OpenFirstView();
    EXPECT_EQ(form->CurrentViewKind(), View::EcrSettings);
    EXPECT_EQ(answerer.Unexpected(), 0);
}

} // namespace
