// The register that stops answering in the middle of the program's long
// transfers ("Save all to ECR", "Send changes to ECR", a restore), driven
// headless against the simulator gone silent: one failure box with the
// façade's chain, one question at most per connection tried, the run ended
// there, and nothing reported as success.

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/backup/BackupFile.h"
#include "core/link/MyCPort.h"
#include "core/plu/PluChanges.h"
#include "ecrsim/EcrSim.h"
#include "gui/ecrviews/EcrParamsUnit.h"
#include "gui/plu/PluListUnit.h"
#include "support/FileDialogAnswer.h"
#include "support/ModalAnswerer.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>
#include <set>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }

namespace {

using A = ModalAnswerer;

const QString kSuccess = QStringLiteral("Operation completed succesfully.");
const QString kFailure = QStringLiteral("Error during an operation");

class RegisterGoneView : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramLocation(dir.File("morvane-tessel"));
        ResetSettingsToDefaults();
        RestoreBuiltInMessages();
        SetComPortFolder(dir.File("dosdevices/"));
        ASSERT_TRUE(sim.Start()) << sim.Error();
        ASSERT_TRUE(sim.LinkAs(dir.File("dosdevices/com7"))) << sim.Error();
        Set_ComPort = 7;
        EcrDevice.PortNumber = 7;
        MaxPluNumber = 30000;
        MaxPluSubgroup = 10;
    }
    void TearDown() override { sim.SetCommandHandler(nullptr); }

    // The register answers the command line given, then nothing more, as one
    // switched off or unplugged right after it.
    void GoSilentAfter(const std::string& commandLine)
    {
        sim.SetCommandHandler([this, commandLine](const std::string& line,
                                                  const std::string&) -> std::optional<ecrsim::TCommandReply> {
            if (line == commandLine) {
                sim.GoSilent(0);
                unlocksBeforeSilence_ = sim.UnlockCount();
            }
            return std::nullopt;
        });
    }
    int ConnectionsTriedAfterSilence() const { return sim.UnlockCount() - unlocksBeforeSilence_; }

    std::set<std::string> PluFiles() const
    {
        const std::vector<std::string> names = sim.ListFiles("/sd0/db0");
        return {names.begin(), names.end()};
    }

    TempDir dir;
    ecrsim::TEcrSim sim;
    int unlocksBeforeSilence_ = 0;
};

class PluViewGone : public RegisterGoneView {
protected:
    void SetUp() override
    {
        RegisterGoneView::SetUp();
        view = std::make_unique<TPluListFrame>();
        view->resize(900, 500);
        view->show();
        view->InitPluView();
    }
    void TearDown() override
    {
        view.reset();
        RegisterGoneView::TearDown();
    }

    template <class T> T* Child(const char* name) { return view->findChild<T*>(name); }
    void Trigger(const char* action) { Child<QAction>(action)->trigger(); }
    QString Status() { return Child<QLabel>("StatusLabel")->text(); }
    bool ViewEnabled() { return Child<QWidget>("btnAddPlu")->isEnabled() && Child<QWidget>("PluesGrid")->isEnabled(); }

    // The numbers of the rows the view still marks as differing from the
    // register.
    std::vector<int64_t> MarkedNumbers()
    {
        std::vector<int64_t> numbers;
        for (const TPluRowId id : ChangedPluRows(view->Table(), view->RegisterState()))
            numbers.push_back(view->Table().Row(view->Table().Position(id)).NUMB);
        return numbers;
    }

    std::unique_ptr<TPluListFrame> view;
};

} // namespace

TEST_F(PluViewGone, SaveAllEndsAtTheFirstConnectionThatDoesNotOpen)
{
    for (int n = 1; n <= 6; ++n) {
        TPluRow row;
        row.SetInt(TPluField::NUMB, n);
        row.SetText(TPluField::NAME, "Item " + std::to_string(n));
        row.SetText(TPluField::UNIT, "BUC");
        row.SetInt(TPluField::TAX_GROUP, 2);
        row.SetInt(TPluField::PAY_TYPE, 1);
        row.SetInt(TPluField::PLU_GROUP, 1);
        row.SetInt(TPluField::PLU_SUBGROUP, 1);
        row.SetText(TPluField::FLAGS, "000000000");
        view->Table().AppendRow(row);
    }
    GoSilentAfter("put /sd0/db0/2");
    A answerer({A::Press("btnAbort"), A::Press("btnOk")});
    Trigger("NSaveAllToECR");
    const QStringList texts = answerer.Texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    // Row 3's tax read found no register: its chain, asked once.
    EXPECT_TRUE(texts[0].startsWith(kFailure + "\nReadAllAlteTaxes failed -> OpenDevice -> ")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("Timeout")) << texts[0].toStdString();
    EXPECT_EQ(answerer.Boxes()[0].buttons, (QStringList{"btnAbort", "btnRetry"}));
    // The closing report is a failure.
    EXPECT_TRUE(texts[1].startsWith(kFailure)) << texts[1].toStdString();
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_EQ(ConnectionsTriedAfterSilence(), 1);
    EXPECT_EQ(PluFiles(), (std::set<std::string>{"1", "2"}));
    EXPECT_TRUE(Status().startsWith(kFailure)) << Status().toStdString();
    EXPECT_TRUE(ViewEnabled());
    EXPECT_EQ(view->Table().Count(), 6) << "the list stays whole";
}

TEST_F(PluViewGone, SendChangesEndsWithTheUnsentRowsStillMarked)
{
    sim.FillSample(6);
    {
        A answerer({A::Press("btnOk")});
        Trigger("NLoadFromECR");
        ASSERT_EQ(answerer.Texts(), QStringList{kSuccess});
    }
    PluTable& table = view->Table();
    for (const int position : {1, 2, 4}) {
        TPluRow row = table.Row(position);
        row.SetFloat(TPluField::PRICE_SELL, row.PRICE_SELL + 1);
        table.SetRow(position, row);
    }
    ASSERT_EQ(MarkedNumbers(), (std::vector<int64_t>{2, 3, 5}));

    // Silent after 3: the write of 5 in flight fails on its time-outs, Retry
    // finds no register to connect to, and Abort ends the run.
    GoSilentAfter("put /sd0/db0/3");
    A answerer({A::Press("btnRetry"), A::Press("btnAbort"), A::Press("btnOk"), A::Press("btnOk")});
    Trigger("NSendChangesToECR");
    const QStringList texts = answerer.Texts();
    ASSERT_EQ(texts.size(), 4) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts[0].startsWith(kFailure + "\nWriteAllPlues failed! -> WritePlu (PLU 5) -> ")) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(kFailure + "\nWriteAllPlues failed! -> OpenDevice -> ")) << texts[1].toStdString();
    // 2 and 3 reached the register, but the silence kept them from being
    // read back: they are not taken for what the register holds.
    EXPECT_EQ(texts[2], kFailure + "\nNot read back from the ECR: 2, 3");
    EXPECT_TRUE(texts[3].startsWith(kFailure)) << texts[3].toStdString();
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_EQ(ConnectionsTriedAfterSilence(), 1);
    EXPECT_EQ(MarkedNumbers(), (std::vector<int64_t>{2, 3, 5}));
    EXPECT_TRUE(Status().startsWith(kFailure)) << Status().toStdString();
    EXPECT_TRUE(Status().contains("2 sent, 0 verified")) << Status().toStdString();
    EXPECT_TRUE(ViewEnabled());
}

TEST_F(RegisterGoneView, RestoreStopsAtTheSilenceAndSaysWhatWasWritten)
{
    sim.FillSample(12);
    TEcrDevice source(7);
    TRegisterBackup backup;
    backup.Time = BackupTimeNow();
    ASSERT_EQ(ReadRegisterContent(source, backup.Content, nullptr), TRunResult::Done) << source.LastError;
    const std::string file = dir.File("shop.json");
    std::string error;
    ASSERT_TRUE(WriteBackupFile(file, backup, error)) << error;
    sim.ClearFiles();

    TEcrParamsFrame params;
    GoSilentAfter("put /sd0/db0/4");
    A answerer({ChooseFileAnswer("RestoreDialog", file), A::Press("btnYes"), A::Press("btnOk")});
    params.findChild<QPushButton*>("btnRestore")->click();
    const QStringList texts = answerer.Texts();
    ASSERT_EQ(texts.size(), 3) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts[2].startsWith("Operation failed:\nWriteAllPlues failed! -> WritePlu (PLU 5) -> ")) << texts[2].toStdString();
    EXPECT_TRUE(texts[2].endsWith("\nThe restore stopped. So far: alte taxes written 3 of 3, PLU items written 4 of "
                                  "12, cashiers written 0 of 3, advertising lines not written"))
        << texts[2].toStdString();
    EXPECT_EQ(answerer.Unexpected(), 0);
    // The write in flight was the last word: no connection after it, no
    // check read of a register that is gone.
    EXPECT_EQ(ConnectionsTriedAfterSilence(), 0);
    EXPECT_TRUE(params.findChild<QPushButton*>("btnRestore")->isEnabled());
}
