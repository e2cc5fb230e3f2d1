// "Send changes to all registers" driven headless against three register
// simulators at once, and the register list of the communication settings
// view that it works on.

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/app/RegisterList.h"
#include "core/plu/PluChanges.h"
#include "ecrsim/EcrSim.h"
#include "gui/ecrviews/EcrSettingsUnit.h"
#include "gui/plu/FleetProgressUnit.h"
#include "gui/plu/PluListUnit.h"
#include "support/ModalAnswerer.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

// Lets gtest print failing QString and QStringList values as readable text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }

namespace {

using A = ModalAnswerer;

// One string per top-level row, the chosen columns joined by '|' in the order given; child items
// are not visited.
QStringList TreeRows(const QTreeWidget* tree, std::initializer_list<int> columns)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c : columns)
            cells << tree->topLevelItem(i)->text(c);
        rows << cells.join('|');
    }
    return rows;
}

// Three registers on COM4, COM5 and COM6, all three in the register list;
// COM4 is also the register of the single-register commands.
class FleetView : public ::testing::Test {
protected:
    // The program location is moved into the temporary folder, so settings and the register list
    // written by the tests land there; simulator i is linked as COM(4+i), giving COM4, COM5 and
    // COM6.
    void SetUp() override
    {
        InitProgramLocation(dir.File("morvane-tessel"));
        ResetSettingsToDefaults();
        RestoreBuiltInMessages();
        for (std::size_t i = 0; i < sims.size(); ++i) {
            ASSERT_TRUE(sims[i].Start()) << sims[i].Error();
            ASSERT_TRUE(sims[i].LinkAs(dir.File("dosdevices/com" + std::to_string(4 + i)))) << sims[i].Error();
        }
        Set_ComPort = 4;
        EcrDevice.PortNumber = 4;
        // These bounds feed row validation; a later test's subgroup 11 is invalid because the
        // limit is 10.
        MaxPluNumber = 30000;
        MaxPluSubgroup = 10;
        WriteList({{"Till 1", 4, ""}, {"Till 2", 5, ""}, {"Back office", 6, ""}});
        view = std::make_unique<TPluListFrame>();
        view->resize(900, 500);
        view->show();
        // The PLU view is initialised after it has been shown at a fixed size.
        view->InitPluView();
    }
    // The view goes first; then every simulator's handler is cleared, because handlers capture the
    // finished test's locals and this, and would otherwise be called into dead frames.
    void TearDown() override
    {
        view.reset();
        for (auto& sim : sims)
            sim.SetCommandHandler(nullptr);
    }

    // An ASSERT inside a void helper only returns from the helper, so a failed write does not stop
    // the calling test by itself.
    static void WriteList(const std::vector<TRegisterEntry>& list)
    {
        std::string error;
        ASSERT_TRUE(WriteRegisterList(list, error)) << error;
    }
    // Default price 1.5 and subgroup 1 give a row that passes validation; the flag text is nine
    // zeros.
    static TPluRow Row(int numb, double price = 1.5, int dept = 1)
    {
        TPluRow r;
        r.SetInt(TPluField::NUMB, numb);
        r.SetText(TPluField::NAME, "Item " + std::to_string(numb));
        r.SetText(TPluField::UNIT, "BUC");
        r.SetInt(TPluField::TAX_GROUP, 2);
        r.SetInt(TPluField::PAY_TYPE, 1);
        r.SetInt(TPluField::PLU_GROUP, 1);
        r.SetInt(TPluField::PLU_SUBGROUP, dept);
        r.SetText(TPluField::FLAGS, "000000000");
        r.SetFloat(TPluField::PRICE_SELL, price);
        return r;
    }
    void AddRows(int count)
    {
        for (int n = 1; n <= count; ++n)
            view->Table().AppendRow(Row(n));
    }
    // Positions count from 0, so SetPrice(1, ...) changes the row of PLU 2.
    void SetPrice(int position, double price)
    {
        TPluRow row = view->Table().Row(position);
        row.SetFloat(TPluField::PRICE_SELL, price);
        view->Table().SetRow(position, row);
    }
    template <class T> T* Child(const char* name) { return view->findChild<T*>(name); }
    QString Status() { return Child<QLabel>("StatusLabel")->text(); }
    // PLU numbers of the rows ChangedPluRows reports against what the view knows of COM4's
    // contents, in table order.
    std::vector<int64_t> Marked()
    {
        std::vector<int64_t> numbers;
        for (const TPluRowId id : ChangedPluRows(view->Table(), view->RegisterState()))
            numbers.push_back(view->Table().Row(view->Table().Position(id)).NUMB);
        return numbers;
    }
    // The simulator holds one file per PLU number in this folder.
    std::vector<std::string> PluFiles(std::size_t sim) const { return sims[sim].ListFiles("/sd0/db0"); }

    // What the progress dialog showed once every register had ended.
    struct TRun {
        // Columns 0, 1, 2 and 4 of the progress list; column 3 is left out.
        QStringList rows; // register|place|phase|outcome
        QString title;
        QString report;
        bool commandsOffMeanwhile = false;
        // Texts of every box after the first, which is the progress dialog.
        QStringList boxes; // the message boxes met besides the dialog
        int unexpected = 0;
    };
    // Runs the command; whileRunning gets the dialog as soon as it shows.
    TRun Run(const std::function<void(TFleetProgressDlg*)>& whileRunning = {})
    {
        TRun run;
        ModalAnswerer answerer;
        // Collects the ended state and defers the Close click with a zero timer, so the dialog
        // closes from the event loop after the current slot returns.
        const auto ended = [&run](TFleetProgressDlg* dialog) {
            run.rows = TreeRows(dialog->findChild<QTreeWidget*>("lvFleet"), {0, 1, 2, 4});
            run.title = dialog->findChild<QLabel*>("lblTitle")->text();
            run.report = dialog->findChild<QPlainTextEdit*>("edtReport")->toPlainText();
            QTimer::singleShot(0, dialog->findChild<QPushButton*>("btnClose"), &QPushButton::click);
        };
        // The first box must be the progress dialog; anything else is closed so the run cannot
        // hang on it, and boxes after it get OK.
        answerer.Add(A::Do([&](QWidget* box) {
            auto* dialog = qobject_cast<TFleetProgressDlg*>(box);
            if (!dialog) {
                box->close();
                return;
            }
            answerer.Ignore(box);
            // Sampled as soon as the dialog shows, while the registers are still being served.
            run.commandsOffMeanwhile = !Child<QWidget>("btnAddPlu")->isEnabled() &&
                                       !Child<QWidget>("PluesGrid")->isEnabled() &&
                                       !Child<QWidget>("btnEcrOperations")->isEnabled();
            if (whileRunning)
                whileRunning(dialog);
            // A run may already be over by the time the dialog shows, so results are taken at
            // once; otherwise they wait for RunEnded.
            if (dialog->Ended())
                ended(dialog);
            else
                QObject::connect(dialog, &TFleetProgressDlg::RunEnded, dialog, [dialog, ended] { ended(dialog); });
        }));
        answerer.AnswerRestWith(A::Press("btnOk"));
        // trigger returns only after the modal dialog has closed, so the results are complete
        // below.
        Child<QAction>("NSendChangesToAllECR")->trigger();
        for (std::size_t i = 1; i < answerer.Boxes().size(); ++i)
            run.boxes << answerer.Boxes()[i].text;
        run.unexpected = answerer.Unexpected();
        return run;
    }

    TempDir dir;
    std::array<ecrsim::TEcrSim, 3> sims;
    std::unique_ptr<TPluListFrame> view;
};

} // namespace

TEST_F(FleetView, TheSameChangesReachEveryRegisterAndOnlyTheRowsThatDiffer)
{
    AddRows(3);
    // What COM4 holds is known (nothing yet): the marks are about it.
    {
        // Comparing with COM4, which holds nothing yet, marks all three rows.
        A answerer({A::Press("btnOk")});
        Child<QAction>("NCompareWithECR")->trigger();
    }
    EXPECT_EQ(Marked(), (std::vector<int64_t>{1, 2, 3}));

    TRun run = Run();
    EXPECT_EQ(run.unexpected, 0);
    EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join(" | ").toStdString();
    EXPECT_TRUE(run.commandsOffMeanwhile);
    EXPECT_EQ(run.rows, (QStringList{"Till 1|COM4|done|3 sent, 3 verified", "Till 2|COM5|done|3 sent, 3 verified",
                                     "Back office|COM6|done|3 sent, 3 verified"}));
    EXPECT_EQ(run.title, "Every register holds the changes.");
    for (std::size_t i = 0; i < sims.size(); ++i) {
        EXPECT_EQ(PluFiles(i), (std::vector<std::string>{"1", "2", "3"})) << i;
        for (const char* n : {"1", "2", "3"})
            EXPECT_EQ(sims[i].GetFile(std::string("/sd0/db0/") + n), sims[0].GetFile(std::string("/sd0/db0/") + n));
    }
    // The status begins with the elapsed time, hence only its prefix is checked.
    EXPECT_TRUE(Status().startsWith("Operation completed succesfully. (00:00:")) << Status().toStdString();
    EXPECT_TRUE(Status().endsWith(QStringLiteral(" \u2014 3 of 3 registers hold the changes"))) << Status().toStdString();
    // COM4 is in the list: its read-back rows took the marks away.
    EXPECT_TRUE(Marked().empty());
    EXPECT_TRUE(Child<QWidget>("btnAddPlu")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("PluesGrid")->isEnabled());

    // Each register is compared on its own: Till 2 still holds item 2.
    const std::string item2 = *sims[1].GetFile("/sd0/db0/2");
    for (auto& sim : sims)
        sim.ClearFiles();
    sims[1].PutFile("/sd0/db0/2", item2);
    run = Run();
    EXPECT_EQ(run.rows, (QStringList{"Till 1|COM4|done|3 sent, 3 verified", "Till 2|COM5|done|2 sent, 2 verified",
                                     "Back office|COM6|done|3 sent, 3 verified"}));
    // A second run finds every register already holding every row.
    run = Run();
    EXPECT_EQ(run.rows, (QStringList{"Till 1|COM4|done|nothing to send", "Till 2|COM5|done|nothing to send",
                                     "Back office|COM6|done|nothing to send"}));
    EXPECT_EQ(run.title, "Every register holds the changes.");

    // A price changed: only that row travels, to every register.
    SetPrice(1, 2.75);
    EXPECT_EQ(Marked(), (std::vector<int64_t>{2}));
    run = Run();
    EXPECT_EQ(run.rows, (QStringList{"Till 1|COM4|done|1 sent, 1 verified", "Till 2|COM5|done|1 sent, 1 verified",
                                     "Back office|COM6|done|1 sent, 1 verified"}));
    EXPECT_EQ(run.report, "Till 1 (COM4): done, 1 sent, 1 verified\n"
                          "Till 2 (COM5): done, 1 sent, 1 verified\n"
                          "Back office (COM6): done, 1 sent, 1 verified\n");
    for (auto& sim : sims)
        EXPECT_NE(sim.GetFile("/sd0/db0/2")->find("2.75"), std::string::npos) << *sim.GetFile("/sd0/db0/2");
    EXPECT_TRUE(Marked().empty());

    // COM4 out of the list: its marks stay as they were.
    WriteList({{"Till 2", 5, ""}, {"Back office", 6, ""}});
    SetPrice(2, 3.5);
    run = Run();
    EXPECT_EQ(run.rows, (QStringList{"Till 2|COM5|done|1 sent, 1 verified", "Back office|COM6|done|1 sent, 1 verified"}));
    EXPECT_EQ(Marked(), (std::vector<int64_t>{3}));
    EXPECT_EQ(sims[0].GetFile("/sd0/db0/3")->find("3.5"), std::string::npos);
}

TEST_F(FleetView, ARegisterThatStopsAnsweringFailsAloneWhileTheOthersFinish)
{
    AddRows(4);
    // Returning nullopt lets the simulator handle the line itself; the handler only makes COM5 go
    // silent once it is asked to store item 2.
    sims[1].SetCommandHandler([this](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
        if (line == "put /sd0/db0/2")
            sims[1].GoSilent(0);
        return std::nullopt;
    });
    const TRun run = Run();
    EXPECT_EQ(run.unexpected, 0);
    EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join(" | ").toStdString();
    ASSERT_EQ(run.rows.size(), 3);
    EXPECT_EQ(run.rows[0], "Till 1|COM4|done|4 sent, 4 verified");
    EXPECT_TRUE(run.rows[1].startsWith("Till 2|COM5|failed|")) << run.rows[1].toStdString();
    EXPECT_EQ(run.rows[2], "Back office|COM6|done|4 sent, 4 verified");
    EXPECT_EQ(run.title, "Not every register holds the changes.");
    EXPECT_TRUE(run.report.contains("\nTill 2 (COM5): failed: ")) << run.report.toStdString();
    EXPECT_TRUE(run.report.contains("Timeout")) << run.report.toStdString();
    // Its chain stands once, on its line; its rows say only what became of them.
    EXPECT_EQ(run.report.count("Timeout"), 1) << run.report.toStdString();
    // Items 1 and 2 went out before the silence but were never confirmed; item 3 was in flight and
    // item 4 never started.
    EXPECT_TRUE(run.report.contains("[OpenDevice] (2 sent, 0 verified)\n"
                                    "    PLU 1 \"Item 1\": not read back\n"
                                    "    PLU 2 \"Item 2\": not read back\n"
                                    "    PLU 3 \"Item 3\": not written, the register went away\n"
                                    "    PLU 4 \"Item 4\": not sent, the run stopped before it\n"
                                    "Back office (COM6): done, 4 sent, 4 verified\n"))
        << run.report.toStdString();
    EXPECT_EQ(PluFiles(0), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(PluFiles(2), (std::vector<std::string>{"1", "2", "3", "4"}));
    // COM5 never stored item 3.
    EXPECT_FALSE(sims[1].GetFile("/sd0/db0/3"));
    EXPECT_EQ(Status(), QStringLiteral("Error during an operation \u2014 2 of 3 registers hold the changes"));
    // COM4's rows hold; nothing is known of Till 2 here.
    EXPECT_TRUE(Marked().empty()) << "COM4's read-back rows are remembered";
}

TEST_F(FleetView, AbortStopsEveryRegisterAtItsNextRecord)
{
    AddRows(5);
    // Every register holds its second item's write until Abort has been
    // pressed, so none can be further along when it is.
    std::atomic<int> reached{0};
    // The handlers run on the simulators' threads while the dialog's timer runs on the GUI thread,
    // hence the atomics.
    std::atomic<bool> abortSeen{false};
    for (auto& sim : sims)
        sim.SetCommandHandler([&](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
            if (line == "put /sd0/db0/2") {
                ++reached;
                // Until Abort is seen; the cap only keeps a broken run from hanging.
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!abortSeen && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return std::nullopt;
        });
    const TRun run = Run([&](TFleetProgressDlg* dialog) {
        QObject::connect(dialog, &TFleetProgressDlg::AbortRequested, dialog, [&] { abortSeen = true; });
        // Owned by the dialog, the timer checks every 5 ms and presses Abort once and only once,
        // as soon as any register has reached item 2's write.
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog, poll] {
            if (reached > 0) {
                poll->stop();
                dialog->findChild<QPushButton*>("btnAbort")->click();
            }
        });
        poll->start(5);
    });
    EXPECT_TRUE(abortSeen);
    EXPECT_EQ(run.unexpected, 0);
    ASSERT_EQ(run.rows.size(), 3);
    for (const QString& row : run.rows)
        EXPECT_TRUE(row.split('|')[2] == "aborted") << row.toStdString();
    EXPECT_EQ(run.title, "Operation canceled by user.");
    // No register got as far as item 3.
    for (std::size_t i = 0; i < sims.size(); ++i)
        EXPECT_FALSE(sims[i].GetFile("/sd0/db0/3")) << i;
    // Aborted registers do not count as holding the changes.
    EXPECT_TRUE(Status().startsWith("Operation canceled by user. \u2014 0 of 3")) << Status().toStdString();
    EXPECT_TRUE(Child<QWidget>("btnAddPlu")->isEnabled());
}

TEST_F(FleetView, TheReportNamesTheRowsARegisterRefusedAndTheInvalidOnes)
{
    AddRows(3);
    // Subgroup 11 is over the MaxPluSubgroup of 10 set in SetUp, so every register reports this
    // row as invalid.
    view->Table().AppendRow(Row(4, 1.5, 11)); // department beyond the register's 10
    sims[2].SetCommandHandler([](const std::string& line, const std::string&) -> std::optional<ecrsim::TCommandReply> {
        if (line != "put /sd0/db0/2")
            return std::nullopt;
        ecrsim::TCommandReply reply;
        // A reply carrying only an 'L' part with this text makes Back office refuse item 2 while
        // accepting the rest.
        reply.Parts = {{'L', "Disk full"}};
        return reply;
    });
    const TRun run = Run();
    EXPECT_EQ(run.unexpected, 0);
    ASSERT_EQ(run.rows.size(), 3);
    EXPECT_EQ(run.rows[0], "Till 1|COM4|done|3 sent, 3 verified, 1 invalid");
    EXPECT_EQ(run.rows[2], "Back office|COM6|done|2 sent, 2 verified, 1 refused, 1 invalid");
    EXPECT_EQ(run.title, "Not every register holds the changes.");
    const QString invalid = "    PLU 4 \"Item 4\": Plu Subgroup: 11 (allowed 1 to 10)\n";
    EXPECT_TRUE(run.report.startsWith("Till 1 (COM4): done, 3 sent, 3 verified, 1 invalid\n" + invalid))
        << run.report.toStdString();
    const int office = run.report.indexOf("Back office (COM6): done, 2 sent, 2 verified, 1 refused, 1 invalid\n");
    ASSERT_GE(office, 0) << run.report.toStdString();
    const QString officeRows = run.report.mid(office);
    EXPECT_TRUE(officeRows.contains("\n    PLU 2 \"Item 2\": ")) << officeRows.toStdString();
    EXPECT_TRUE(officeRows.contains("Disk full")) << officeRows.toStdString();
    EXPECT_TRUE(officeRows.contains(invalid)) << officeRows.toStdString();
    // Back office stored items 1 and 3 only; item 2 was refused and item 4 invalid.
    EXPECT_EQ(PluFiles(2), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(PluFiles(1), (std::vector<std::string>{"1", "2", "3"}));
    // Every register lacks the invalid item 4, so none of the three holds all the changes.
    EXPECT_TRUE(Status().startsWith("Error during an operation \u2014 0 of 3")) << Status().toStdString();
}

TEST_F(FleetView, AnEmptyRegisterListSaysWhereToFillItAndSendsNothing)
{
    AddRows(1);
    // An empty list stops the command at a single box before anything is sent.
    WriteList({});
    A answerer({A::Press("btnOk")});
    Child<QAction>("NSendChangesToAllECR")->trigger();
    EXPECT_EQ(answerer.Texts(), QStringList{"The register list is empty: add the shop's registers under Settings."});
    for (std::size_t i = 0; i < sims.size(); ++i)
        EXPECT_TRUE(PluFiles(i).empty());
    EXPECT_EQ(Child<QAction>("NSendChangesToAllECR")->text(), "Send changes to all registers");
}

// --- The register list in the communication settings view ----------------------

namespace {

// Keeps FleetView's simulators and register list and adds a communication settings frame to work
// on them.
class RegisterListView : public FleetView {
protected:
    template <class T> T* Find(const char* name) { return settings.findChild<T*>(name); }
    QStringList Shown() { return TreeRows(Find<QTreeWidget>("lvRegisterList"), {0, 1}); }
    void Select(int row)
    {
        auto* list = Find<QTreeWidget>("lvRegisterList");
        list->setCurrentItem(list->topLevelItem(row));
    }
    // Fills the register dialog and presses OK once the answerer is out of
    // its slot, so that a box OK opens is met like any other.
    static A::Answer Fill(const QString& name, int port, const QString& address)
    {
        return A::Do([=](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("edtRegisterName")->setText(name);
            dialog->findChild<QSpinBox*>("spnRegisterPort")->setValue(port);
            dialog->findChild<QLineEdit*>("edtRegisterAddress")->setText(address);
            QTimer::singleShot(0, dialog->findChild<QPushButton*>("btnOk"), &QPushButton::click);
        });
    }

    TEcrSettingsFrame settings;
};

} // namespace

TEST_F(RegisterListView, EntriesAreAddedEditedAndRemovedAndEachChangeIsSaved)
{
    WriteList({{"Till 1", 4, ""}});
    settings.LoadSettingsIntoView();
    EXPECT_EQ(Shown(), QStringList{"Till 1|COM4"});

    // A new entry starts on the single register's port, or on the first
    // port the list leaves free when that one is taken; Cancel adds nothing.
    int offered = 0;
    {
        A answerer({A::Do([&offered](QWidget* dialog) {
            offered = dialog->findChild<QSpinBox*>("spnRegisterPort")->value();
            dialog->findChild<QPushButton*>("btnCancel")->click();
        })});
        Find<QPushButton>("btnAddRegister")->click();
    }
    // The single register's port 4 is taken by Till 1, so the first free port, 1, is offered.
    EXPECT_EQ(offered, 1) << "COM4 is in the list already";
    EXPECT_EQ(ReadRegisterList().size(), 1u);

    // Refused: no name, a port the list reaches already, a bad address.
    {
        // Each refusal shows a box answered with OK, after which the register dialog is met again
        // with the next fill; only the last, Till 2 on COM5, is valid.
        A answerer({Fill("  ", 5, ""), A::Press("btnOk"), Fill("Till 2", 4, ""), A::Press("btnOk"),
                    Fill("Till 2", 5, "tcp://host"), A::Press("btnOk"), Fill("Till 2", 5, "")});
        Find<QPushButton>("btnAddRegister")->click();
        QStringList texts;
        for (const auto& box : answerer.Boxes())
            if (box.window == QLatin1String("MyMessageForm"))
                texts << box.text;
        ASSERT_EQ(texts.size(), 3) << texts.join(" | ").toStdString();
        EXPECT_EQ(texts[0], "Give the register a name.");
        EXPECT_EQ(texts[1], "The list already reaches COM4: Till 1");
        EXPECT_EQ(texts[2], "The network address is not valid:\nThe address has no port number: tcp://host");
        EXPECT_EQ(answerer.Unexpected(), 0);
    }
    EXPECT_EQ(Shown(), (QStringList{"Till 1|COM4", "Till 2|COM5"}));
    EXPECT_EQ(ReadRegisterList(), (std::vector<TRegisterEntry>{{"Till 1", 4, ""}, {"Till 2", 5, ""}}));

    // Edit (Enter on the row): the address takes the port's place.
    Select(1);
    {
        // Port 5 is still stored, but the list shows the address in its place.
        A answerer({Fill("Back office", 5, "tcp://127.0.0.1:4999")});
        Find<QPushButton>("btnEditRegister")->click();
        EXPECT_EQ(answerer.Unexpected(), 0);
    }
    EXPECT_EQ(Shown(), (QStringList{"Till 1|COM4", "Back office|tcp://127.0.0.1:4999"}));
    EXPECT_EQ(ReadRegisterList()[1], (TRegisterEntry{"Back office", 5, "tcp://127.0.0.1:4999"}));

    // Remove asks; No keeps the entry.
    Select(0);
    // No first, so the entry must survive it; Yes then removes it, and the same question is asked
    // both times.
    for (const char* answer : {"btnNo", "btnYes"}) {
        A answerer({A::Press(answer)});
        Find<QPushButton>("btnRemoveRegister")->click();
        EXPECT_EQ(answerer.Texts(), QStringList{"Remove from the register list: Till 1 (COM4)?"});
    }
    EXPECT_EQ(Shown(), QStringList{"Back office|tcp://127.0.0.1:4999"});
    EXPECT_EQ(ReadRegisterList(), (std::vector<TRegisterEntry>{{"Back office", 5, "tcp://127.0.0.1:4999"}}));
    // A fresh view reads what was saved.
    TEcrSettingsFrame again;
    again.LoadSettingsIntoView();
    EXPECT_EQ(TreeRows(again.findChild<QTreeWidget*>("lvRegisterList"), {0, 1}),
              QStringList{"Back office|tcp://127.0.0.1:4999"});
}

TEST_F(RegisterListView, FindRegisterAddsWhatItFoundToTheList)
{
    WriteList({});
    std::filesystem::create_directories(dir.File("dev"));
    settings.SetSerialDeviceFolder(dir.File("dev/"));
    settings.LoadSettingsIntoView();
    // The distinct serial number lets the answer pick COM5's register from the search results by
    // column 3.
    sims[1].SetInfo("FDIN", "SN-TWO");
    QString prefilled;
    {
        A answerer({A::Do([](QWidget* dialog) {
                        auto* list = dialog->findChild<QTreeWidget*>("lvRegisters");
                        for (int i = 0; i < list->topLevelItemCount(); ++i)
                            if (list->topLevelItem(i)->text(3) == "SN-TWO")
                                list->setCurrentItem(list->topLevelItem(i));
                        // Adding from the search result opens the register dialog as the second
                        // box, prefilled from the chosen register.
                        dialog->findChild<QPushButton*>("btnAddToList")->click();
                    }),
                    A::Do([&prefilled](QWidget* dialog) {
                        prefilled = dialog->findChild<QLineEdit*>("edtRegisterName")->text() + "|" +
                                    QString::number(dialog->findChild<QSpinBox*>("spnRegisterPort")->value());
                        dialog->findChild<QPushButton*>("btnOk")->click();
                    })});
        Find<QPushButton>("btnFindRegister")->click();
        ASSERT_TRUE(answerer.WaitForBoxes(2));
        EXPECT_EQ(answerer.Boxes()[1].window, "RegisterEditDlg");
    }
    // The name joins the model and the serial number; the port is COM5, where that simulator is
    // linked.
    EXPECT_EQ(prefilled, "SIM-ECR SN-TWO|5");
    EXPECT_EQ(ReadRegisterList(), (std::vector<TRegisterEntry>{{"SIM-ECR SN-TWO", 5, ""}}));
    // Adding to the list leaves the single register's port at 4.
    EXPECT_EQ(Find<QSpinBox>("EcrPortSpin")->value(), 4) << "the single register stays";
}
