/*
 * Drives the ECR communication settings frame headless through its named child widgets and checks
 * how values move between the controls, the global Set_ settings, the ini file and the device
 * object when the frame loads, is edited, tests, saves and searches for registers. The fixture
 * supplies a temporary folder whose dosdevices/com4 link leads to a simulator, and each test first
 * calls LoadSettingsIntoView so the controls mirror the globals. ModalAnswerer scripts every modal
 * box an action opens and records its window, title, text and buttons, so the assertions after a
 * click read what the user would have seen.
 */
#include "EcrViewsFixture.h"

#include "core/base/IniFile.h"
#include "core/device/EcrDeviceUnit.h"
#include "core/link/MyCPort.h"
#include "gui/ecrviews/EcrParamsUnit.h"
#include "gui/ecrviews/EcrSettingsUnit.h"
#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every accessor searches the frame by object name on each call; Info and AddressLine dereference
// the result directly, so a renamed widget makes them crash instead of failing an expectation.
class SettingsView : public EcrViewsTest {
protected:
    template <class T> T* Child(const char* name) { return view.findChild<T*>(name); }
    QSpinBox* Port() { return Child<QSpinBox>("EcrPortSpin"); }
    QPushButton* Save() { return Child<QPushButton>("btnSave"); }
    QString Info() { return Child<QLabel>("InfoLabel")->text(); }
    QLineEdit* Address() { return Child<QLineEdit>("edtEcrAddress"); }
    QString AddressLine() { return Child<QPlainTextEdit>("AddressDeviceEdit")->toPlainText(); }
    QPushButton* Find() { return Child<QPushButton>("btnFindRegister"); }
    QPushButton* TestButton() { return Child<QPushButton>("btnTestConnection"); }

    // A fresh frame for each test; it is the parent every accessor searches.
    TEcrSettingsFrame view;
};

} // namespace

TEST_F(SettingsView, LoadingFillsTheControlsAndLeavesSaveDisabled)
{
    Set_ComPort = 17;
    Set_EcrNumb = 3;
    Set_OneECR = true;
    // Save is enabled and the info text set beforehand, so the expectations below show that
    // loading resets both rather than that they start that way.
    Save()->setEnabled(true);
    Child<QLabel>("InfoLabel")->setText("old");
    view.LoadSettingsIntoView();
    EXPECT_EQ(Port()->value(), 17);
    EXPECT_EQ(Child<QSpinBox>("EcrNumbSpin")->value(), 3);
    EXPECT_TRUE(Child<QCheckBox>("OneEcrCheckBox")->isChecked());
    EXPECT_FALSE(Save()->isEnabled()) << "the value changes of the load do not count as edits";
    EXPECT_EQ(Info(), "");

    // Every edit, and only an edit, enables saving.
    Port()->setValue(18);
    EXPECT_TRUE(Save()->isEnabled());
    // Reloading between edits turns Save off again, so each of the three edits is shown to enable
    // it on its own.
    view.LoadSettingsIntoView();
    Child<QSpinBox>("EcrNumbSpin")->setValue(4);
    EXPECT_TRUE(Save()->isEnabled());
    view.LoadSettingsIntoView();
    Child<QCheckBox>("OneEcrCheckBox")->click();
    EXPECT_TRUE(Save()->isEnabled());

    EXPECT_EQ(Port()->minimum(), 1);
    EXPECT_EQ(Port()->maximum(), 255);
    // isVisible is false for any widget whose window was never shown, so the frame must be shown
    // before the visibility checks mean anything.
    view.show();
    // These controls stay hidden even though Set_OneECR was loaded as true.
    for (const char* hidden : {"OneEcrCheckBox", "OneEcrLabel", "EcrNumbSpin", "EcrNumbLabel", "EcrNumbLabel1"})
        EXPECT_FALSE(Child<QWidget>(hidden)->isVisible()) << hidden;
    for (const char* shown : {"TitleLabel", "EcrPortSpin", "PortLabel", "btnTestConnection", "InfoLabel", "btnSave"})
        EXPECT_TRUE(Child<QWidget>(shown)->isVisible()) << shown;
    EXPECT_EQ(Child<QPushButton>("btnSave")->text(), "Appply and Save settings");
    EXPECT_EQ(Child<QLabel>("PortLabel")->text(), "Serial inteface (COM).");
}

TEST_F(SettingsView, TheTestedPortServesLaterOperationsWithoutBeingSaved)
{
    // The ini holds port 9, which is what the frame loads, and COM9's link is then pointed at a
    // missing device, so the first test is bound to fail in OpenDevice.
    dir.Write("morvane-tessel.ini", "[ECRSETTINGS]\r\nSet_ComPort=9\r\n");
    LoadProgramSettings();
    LinkAbsentPort(dir, 9);
    view.LoadSettingsIntoView();
    ASSERT_EQ(Port()->value(), 9);
    {
        ModalAnswerer answerer({ModalAnswerer::Press("btnOk")});
        Child<QPushButton>("btnTestConnection")->click();
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_TRUE(answerer.Texts()[0].startsWith("GetDevInfo failed! -> OpenDevice -> "))
            << answerer.Texts()[0].toStdString();
        EXPECT_EQ(Info(), "") << "a failed test leaves the line empty";
    }

    // These simulator values come back as the model, SN and FM numbers in the success box and the
    // info line.
    sim.SetInfo("MOD", "T-200");
    sim.SetInfo("FDIN", "SN77");
    sim.SetInfo("FMIN", "FM88");
    // COM4 is where the fixture's simulator answers.
    Port()->setValue(4);
    {
        ModalAnswerer answerer({ModalAnswerer::Press("btnOk")});
        Child<QPushButton>("btnTestConnection")->click();
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_EQ(answerer.Texts()[0], "Succesful connection with ECR:  \nModel: T-200\nSN Number: SN77\nFM Number: FM88");
        EXPECT_EQ(answerer.Boxes()[0].buttons, QStringList{"btnOk"});
    }
    // The info line keeps SN and FM on one line separated by two spaces, while the box above puts
    // each on its own line.
    EXPECT_EQ(Info(), "Succesful connection with ECR:  \nModel: T-200\nSN Number: SN77  FM Number: FM88");
    // Testing applies the spin's value to both the global and the device object, while the ini
    // below keeps the loaded 9.
    EXPECT_EQ(Set_ComPort, 4);
    EXPECT_EQ(EcrDevice.PortNumber, 4);
    EXPECT_EQ(TIniFile(dir.File("morvane-tessel.ini")).ReadInteger(kEcrSection, "Set_ComPort", 0), 9)
        << "testing does not save";
    // The port was edited from 9 to 4 and not saved, so Save stays on.
    EXPECT_TRUE(Save()->isEnabled());

    // A later register command reaches the tested register.
    TEcrParamsFrame params;
    ModalAnswerer dialogs({ModalAnswerer::Press("btnCancel")});
    params.findChild<QPushButton*>("btnOperators")->click();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].window, "EcrOperatorsDlgUnit");
}

TEST_F(SettingsView, SavingWritesThePortTheLinkSpeedAndTheHiddenValuesAsLoaded)
{
    // Speed 9600, register number 12, the single-register flag and a foreign section are all
    // present so the save can be seen to rewrite only what it owns.
    dir.Write("morvane-tessel.ini", "[ECRSETTINGS]\r\nSet_EcrNumb=12\r\nSet_ComPort=2\r\nSet_OneECR=1\r\n"
                                    "Set_EcrSpeed=9600\r\n[Other]\r\nKeep=yes\r\n");
    LoadProgramSettings();
    view.LoadSettingsIntoView();
    Port()->setValue(4);
    ModalAnswerer answerer;
    Save()->click();
    // A successful save opens no box and turns Save off.
    EXPECT_EQ(answerer.Boxes().size(), 0u);
    EXPECT_FALSE(Save()->isEnabled());
    const TIniFile ini(dir.File("morvane-tessel.ini"));
    EXPECT_EQ(ini.ReadInteger(kEcrSection, "Set_ComPort", 0), 4);
    // The speed is written as 115200 even though the file said 9600, and the global follows.
    EXPECT_EQ(ini.ReadInteger(kEcrSection, "Set_EcrSpeed", 0), 115200);
    EXPECT_EQ(ini.ReadInteger(kEcrSection, "Set_EcrNumb", 0), 12);
    EXPECT_TRUE(ini.ReadBool(kEcrSection, "Set_OneECR", false));
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "yes");
    EXPECT_EQ(Set_EcrSpeed, 115200);
}

TEST_F(SettingsView, AFailedSaveSaysSoAndKeepsTheButtonEnabled)
{
    dir.Write("morvane-tessel.ini", "[ECRSETTINGS]\r\nSet_ComPort=2\r\n");
    // A read-only file makes the write fail while the values still get applied.
    ASSERT_EQ(chmod(dir.File("morvane-tessel.ini").c_str(), 0444), 0);
    LoadProgramSettings();
    view.LoadSettingsIntoView();
    Port()->setValue(4);
    ModalAnswerer answerer({ModalAnswerer::Press("btnOk")});
    Save()->click();
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Texts()[0], "Error saving the settings");
    EXPECT_EQ(answerer.Boxes()[0].buttons, QStringList{"btnOk"});
    EXPECT_TRUE(Save()->isEnabled());
    EXPECT_EQ(Set_ComPort, 4) << "the values are applied all the same";
    // The file is byte for byte what it was.
    EXPECT_EQ(dir.Read("morvane-tessel.ini"), "[ECRSETTINGS]\r\nSet_ComPort=2\r\n");
}

// A disk with no room left: the box adds the system's reason to its text.
TEST_F(SettingsView, AFullDiskIsNamedInTheBox)
{
    const std::string old = "[ECRSETTINGS]\r\nSet_ComPort=2\r\n";
    dir.Write("morvane-tessel.ini", old);
    LoadProgramSettings();
    view.LoadSettingsIntoView();
    Port()->setValue(4);
    ModalAnswerer answerer({ModalAnswerer::Press("btnOk")});
    // The file-size limit is cut to the length of the old contents; the save also writes keys such
    // as Set_EcrSpeed, so its output exceeds the limit. Crossing the limit raises SIGXFSZ, which
    // ends the process by default, so it is ignored and the write fails with EFBIG, reported as
    // "File too large".
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    full.rlim_cur = old.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    Save()->click();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Texts()[0].toStdString(),
              "Error saving the settings\nUnable to write to " + dir.File("morvane-tessel.ini") + ": File too large");
    EXPECT_TRUE(Save()->isEnabled());
    // The old contents survive the failed write.
    EXPECT_EQ(dir.Read("morvane-tessel.ini"), old);
}

TEST_F(SettingsView, TheLineUnderThePortTellsWhereTheNumberLeads)
{
    LinkAbsentPort(dir, 9);
    const auto line = [&] { return Child<QPlainTextEdit>("PortDeviceEdit")->toPlainText(); };
    const QString arrow = Utf8(" \u2192 ");
    const QString links = QString::fromStdString(dir.File("dosdevices/"));
    view.LoadSettingsIntoView();
    // COM4 goes through its dosdevices link to the simulator's device, which is open-able and
    // shown as ready.
    EXPECT_EQ(line(), "COM4" + arrow + links + "com4\n" + arrow.trimmed() + " " +
                          QString::fromStdString(sim.DevicePath()) + " (ready)");
    // COM9 is the link LinkAbsentPort aimed at a missing file.
    Port()->setValue(9);
    EXPECT_EQ(line(), "COM9" + arrow + links + "com9\n" + arrow.trimmed() + " " +
                          QString::fromStdString(dir.File("absent-port")) + " (the link leads nowhere)");
    // With no dosdevices link for COM200 the line falls back to a serial device numbered one
    // lower, ttyS199.
    Port()->setValue(200);
    EXPECT_EQ(line(), "COM200" + arrow + "/dev/ttyS199 (no such device)");
    EXPECT_TRUE(Child<QPlainTextEdit>("PortDeviceEdit")->isReadOnly());

    // Texts of the catalogue: a language file translates them.
    S_PortMissing = "\xED\xFF\xEC\xE0";  // "няма" in the code page
    // Changing the port redraws the line, which picks up the new catalogue text without a reload;
    // the expectation holds its UTF-8 form.
    Port()->setValue(201);
    EXPECT_EQ(line(), "COM201" + arrow + "/dev/ttyS200 (" + Utf8("няма") + ")");
}

namespace {

// A local TCP port: listening (something answers there) or, once closed, a
// port where the connection is refused.
class LocalTcpPort {
public:
    // The zeroed address leaves sin_port at 0, so bind lets the kernel choose a free loopback port
    // and getsockname reads it back; port_ stays 0 if either call fails. A refusing port is made
    // by closing the socket at once, leaving a port nothing listens on.
    explicit LocalTcpPort(bool listen)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
        // Nothing ever accepts; the kernel completes connections itself while the backlog of 4 has
        // room, which is enough for the port to answer.
        if (listen)
            ::listen(fd_, 4);
        else
            Close();
    }
    ~LocalTcpPort() { Close(); }
    QString Address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }

private:
    // Setting fd_ to -1 makes a second call, from the destructor after a refusing constructor, do
    // nothing.
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

TEST_F(SettingsView, TheNetworkAddressIsLoadedSavedAndRefusedWhenMalformed)
{
    // The ini's address is what the field loads, and loading it must not count as an edit.
    dir.Write("morvane-tessel.ini", "[ECRSETTINGS]\r\nSet_ComPort=2\r\nSet_EcrAddress=tcp://10.1.2.3:4001\r\n");
    LoadProgramSettings();
    view.LoadSettingsIntoView();
    EXPECT_EQ(Address()->text(), "tcp://10.1.2.3:4001");
    EXPECT_FALSE(Save()->isEnabled());
    EXPECT_EQ(Child<QLabel>("AddressLabel")->text(),
              "Network address, used instead of the port when given (tcp://HOST:PORT or rfc2217://HOST:PORT).");
    EXPECT_EQ(Find()->text(), "Find register");

    Child<QLabel>("InfoLabel")->setText("from before");
    // Typing after selectAll replaces the loaded address entirely.
    Address()->selectAll();
    Type(Address(), "tcp://shop-box");
    EXPECT_TRUE(Save()->isEnabled());
    EXPECT_EQ(Info(), "") << "an edit of the address clears what the register said before";
    // The line under the field shows the parse error as soon as the text is malformed, before any
    // save.
    EXPECT_EQ(AddressLine(), "tcp://shop-box (The address has no port number: tcp://shop-box)");
    {
        ModalAnswerer answerer({ModalAnswerer::Press("btnOk")});
        Save()->click();
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_EQ(answerer.Texts()[0],
                  "The network address is not valid:\nThe address has no port number: tcp://shop-box");
    }
    EXPECT_TRUE(Save()->isEnabled());
    // The refused save left the ini's address as it was.
    EXPECT_EQ(TIniFile(dir.File("morvane-tessel.ini")).ReadString(kEcrSection, "Set_EcrAddress", ""),
              "tcp://10.1.2.3:4001");

    Type(Address(), ":4002 ");
    ModalAnswerer none;
    Save()->click();
    EXPECT_EQ(none.Boxes().size(), 0u);
    EXPECT_FALSE(Save()->isEnabled());
    EXPECT_EQ(Set_EcrAddress, "tcp://shop-box:4002");
    EXPECT_EQ(TIniFile(dir.File("morvane-tessel.ini")).ReadString(kEcrSection, "Set_EcrAddress", ""),
              "tcp://shop-box:4002");

    // Emptied, the port is used again.
    Address()->clear();
    // Save is enabled by hand, so the click takes effect whatever clear() did to the button.
    Save()->setEnabled(true);
    Save()->click();
    EXPECT_EQ(TIniFile(dir.File("morvane-tessel.ini")).ReadString(kEcrSection, "Set_EcrAddress", "x"), "");
    // isVisibleTo checks against the frame without it ever being shown; an empty address hides the
    // line.
    EXPECT_FALSE(Child<QPlainTextEdit>("AddressDeviceEdit")->isVisibleTo(&view));
}

TEST_F(SettingsView, TheLineUnderTheAddressSaysWhetherItAnswers)
{
    const LocalTcpPort listening(true);
    const LocalTcpPort refusing(false);
    view.LoadSettingsIntoView();
    Address()->setText(listening.Address());
    // The address is probed in the background: right after setText the line says it is looking,
    // and the waits below give the probe up to ten seconds.
    EXPECT_EQ(AddressLine(), listening.Address() + " (looking...)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !AddressLine().endsWith("(looking...)"); }, 10000));
    // section(':', -1) takes the text after the last colon, which is the port number LocalTcpPort
    // chose.
    EXPECT_EQ(AddressLine(), listening.Address() + Utf8(" \u2192 127.0.0.1 port ") +
                                 listening.Address().section(':', -1) + " (raw TCP) (answers)");

    Address()->setText(refusing.Address());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !AddressLine().endsWith("(looking...)"); }, 10000));
    EXPECT_EQ(AddressLine(), refusing.Address() + " (Connection refused by 127.0.0.1 port " +
                                 refusing.Address().section(':', -1) + ": no server listens there)");
}

TEST_F(SettingsView, TestConnectionGoesToTheAddressAndKeepsItsButtonsOffWhileItRuns)
{
    const LocalTcpPort refusing(false);
    view.LoadSettingsIntoView();
    Address()->setText(refusing.Address());
    bool offMeanwhile = false;
    {
        // The callback runs while the result box is open, which is still inside the test, so it
        // samples both buttons mid-run before pressing OK.
        ModalAnswerer answerer({ModalAnswerer::Do([&](QWidget* box) {
            offMeanwhile = !TestButton()->isEnabled() && !Find()->isEnabled();
            box->findChild<QPushButton*>("btnOk")->click();
        })});
        TestButton()->click();
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_TRUE(answerer.Texts()[0].startsWith("GetDevInfo failed! -> OpenDevice -> "));
        EXPECT_TRUE(answerer.Texts()[0].contains("Connection refused by 127.0.0.1")) << answerer.Texts()[0].toStdString();
    }
    EXPECT_TRUE(offMeanwhile) << "both buttons that reach the register are off while the test runs";
    EXPECT_TRUE(TestButton()->isEnabled());
    EXPECT_TRUE(Find()->isEnabled());
    // With an address given, the device path is the address itself; emptied, it goes back to an
    // empty path and the port is used.
    EXPECT_EQ(EcrDevice.DevicePath, refusing.Address().toStdString());

    // Back to the port: the simulator answers; another port clears what it said.
    Address()->clear();
    {
        ModalAnswerer answerer({ModalAnswerer::Do([&](QWidget* box) {
            offMeanwhile = !TestButton()->isEnabled();
            box->findChild<QPushButton*>("btnOk")->click();
        })});
        TestButton()->click();
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_TRUE(answerer.Texts()[0].startsWith("Succesful connection with ECR:")) << answerer.Texts()[0].toStdString();
    }
    EXPECT_TRUE(offMeanwhile);
    EXPECT_EQ(EcrDevice.DevicePath, "");
    EXPECT_NE(Info(), "");
    Port()->setValue(5);
    // The info shown came from the register on COM4, so moving to another port clears it.
    EXPECT_EQ(Info(), "") << "the register information belonged to COM4";
}

TEST_F(SettingsView, FindRegisterListsWhatAnsweredAndFillsThePortOfTheOnePicked)
{
    // Besides the simulator on COM4: a second one on a device no port
    // number leads to yet, and a port this process holds.
    std::filesystem::create_directories(dir.File("dev"));
    // This simulator sits in the scanned serial folder with no COMn link leading to it yet.
    ecrsim::TEcrSim usb;
    ASSERT_TRUE(usb.Start());
    usb.SetInfo("MOD", "USB-ECR");
    usb.SetInfo("FDIN", "SN-USB");
    usb.SetInfo("FMIN", "FM-USB");
    ASSERT_TRUE(usb.LinkAs(dir.File("dev/ttyUSB0")));
    ecrsim::TEcrSim held;
    ASSERT_TRUE(held.Start());
    // The third simulator is linked as COM6 and opened by holder, so the search meets it busy.
    ASSERT_TRUE(held.LinkAs(dir.File("dosdevices/com6")));
    TComPort holder;
    holder.SetPort(held.DevicePath());
    holder.Open();
    // The search scans the temporary dev folder instead of the system one.
    view.SetSerialDeviceFolder(dir.File("dev/"));
    view.LoadSettingsIntoView();

    // Builds the answer for the result dialog: it copies every row, cells joined by '|', into
    // rows, selects the row whose third column is the given model, then presses OK. model is
    // copied because the answer runs after pick has returned.
    const auto pick = [&](const QString& model, QStringList& rows) {
        return ModalAnswerer::Do([&, model](QWidget* dialog) {
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor ends with the search";
            auto* list = dialog->findChild<QTreeWidget*>("lvRegisters");
            rows.clear();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = list->topLevelItem(i);
                QStringList cells;
                for (int c = 0; c < list->columnCount(); ++c)
                    cells << item->text(c);
                rows << cells.join('|');
                if (item->text(2) == model)
                    list->setCurrentItem(list->topLevelItem(i));
            }
            dialog->findChild<QPushButton*>("btnOk")->click();
        });
    };

    QStringList rows;
    {
        ModalAnswerer answerer({pick("USB-ECR", rows)});
        // The click returns while the search still runs in the background, which is why the busy
        // state is visible here and the dialog has to be waited for.
        Find()->click();
        EXPECT_TRUE(view.Finding());
        EXPECT_FALSE(Find()->isEnabled());
        EXPECT_FALSE(TestButton()->isEnabled());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The count starts at zero of the three places that appear in the rows expected below.
        EXPECT_TRUE(Info().startsWith("Looking for registers: 0/3")) << Info().toStdString();
        ASSERT_TRUE(answerer.WaitForBoxes(1));
        EXPECT_EQ(answerer.Boxes()[0].window, "FindRegisterDlg");
        EXPECT_EQ(answerer.Boxes()[0].title, "Registers found");
    }
    // The dialog lists resolved device paths, so the expectations resolve every symlink the same
    // way.
    const QString real4 = QString::fromStdString(std::filesystem::canonical(sim.DevicePath()).string());
    const QString realUsb = QString::fromStdString(std::filesystem::canonical(usb.DevicePath()).string());
    const QString realHeld = QString::fromStdString(std::filesystem::canonical(held.DevicePath()).string());
    // Ported devices come first in port order; the busy one has no serial numbers, and the
    // unnumbered device leaves the port column empty.
    EXPECT_EQ(rows, (QStringList{"COM4|" + real4 + "|SIM-ECR|SM00001234|FM00005678",
                                 "COM6|" + realHeld + "|busy: another program holds the port||",
                                 "|" + realUsb + "|USB-ECR|SN-USB|FM-USB"}));
    // The device had no number: the first free one now leads to it.
    EXPECT_EQ(Port()->value(), 1);
    // The new com1 link leads to the resolved USB device.
    EXPECT_EQ(std::filesystem::read_symlink(dir.File("dosdevices/com1")).string(), realUsb.toStdString());
    EXPECT_EQ(Info(), "Model: USB-ECR\nSN Number: SN-USB  FM Number: FM-USB\n"
                      "The register's device now has the port number 1");
    EXPECT_TRUE(Save()->isEnabled());
    EXPECT_TRUE(Find()->isEnabled());
    EXPECT_FALSE(view.Finding());

    // With an address in the field, the register on a port is picked: the
    // address gives way to the port.
    Address()->setText("tcp://127.0.0.1:1");
    {
        ModalAnswerer answerer({pick("SIM-ECR", rows)});
        Find()->click();
        ASSERT_TRUE(answerer.WaitForBoxes(1));
    }
    EXPECT_EQ(rows.size(), 3) << "the address refused the connection and is not listed";
    EXPECT_EQ(Port()->value(), 4);
    // Picking a ported register clears the address field.
    EXPECT_EQ(Address()->text(), "");
    EXPECT_TRUE(Info().startsWith("Model: SIM-ECR\nSN Number: SM00001234")) << Info().toStdString();
}

TEST_F(SettingsView, FindRegisterSaysSoWhenNothingAnswers)
{
    std::filesystem::create_directories(dir.File("dev"));
    // With COM4's link removed and the dev folder empty, nothing is left to probe.
    ASSERT_EQ(::unlink(dir.File("dosdevices/com4").c_str()), 0);
    view.SetSerialDeviceFolder(dir.File("dev/"));
    view.LoadSettingsIntoView();
    ModalAnswerer answerer({ModalAnswerer::Press("btnOk")});
    Find()->click();
    ASSERT_TRUE(answerer.WaitForBoxes(1));
    EXPECT_EQ(answerer.Texts()[0], "No register answered. Places probed: 0");
    EXPECT_EQ(Port()->value(), 4);
    // A search that found nothing changes no setting, so Save stays off.
    EXPECT_FALSE(Save()->isEnabled());
    // The Find button is turned back on after the box closes, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Find()->isEnabled(); }, 1000));
}
