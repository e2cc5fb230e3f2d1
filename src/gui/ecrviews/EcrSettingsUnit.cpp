/*
 * Edits the connection to one register (COM port, register number, one-register flag, network
 * address) and keeps a named list of registers. An edit to any of these fields enables Save. A
 * port change re-describes the port device. Address typing is parsed at once and looked up on a
 * worker thread after a 500 ms pause. Test connection and the search reach the register. The
 * search probes candidates on a thread, sends its progress through a relay object, and at the end
 * either puts a found register in the fields or opens it for the list. The list lives in
 * registers_, which changes only after a successful write.
 */
#include "gui/ecrviews/EcrSettingsUnit.h"

#include "core/app/ConstUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/app/NetDevice.h"
#include "core/app/PortDevice.h"
#include "core/base/IniFile.h"
#include "core/base/ProgramDirs.h"
#include "core/device/EcrFinder.h"
#include "core/link/NetAddress.h"
#include "gui/app/Application.h"
#include "gui/app/EcrHelpers.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "gui/app/MyMessageUnit.h"
#include "gui/ecrviews/FindRegisterUnit.h"
#include "gui/ecrviews/RegisterEditUnit.h"
#include "gui/ecrviews/ViewLook.h"
#include "ui_EcrSettingsUnit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

// Typing goes on for a while; the address is looked up once it pauses.
constexpr int kAddressPauseMs = 500;

// Converts from the code page and turns each CRLF into one LF, so a label breaks once per line.
QString LabelText(const std::string& crlfText)
{
    QString q = FromCp(crlfText);
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return q;
}

// Paths are file-system bytes, so they are decoded with Qt's file-name encoding and not with the
// message code page.
QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A read-only line under a field: room for two lines, so that a long path
// wraps instead of hiding the state.
void PrepareStateLine(QPlainTextEdit* line)
{
    line->document()->setDocumentMargin(0);
    // Two line spacings plus 4 pixels of slack: a spacing of 16 gives a fixed height of 36.
    line->setFixedHeight(2 * line->fontMetrics().lineSpacing() + 4);
}

void ShowState(QPlainTextEdit* line, const QString& text, bool good)
{
    line->setPlainText(text);
    line->setToolTip(text);
    // Green when good and red otherwise; the transparent background keeps the card's colour behind
    // the text.
    line->setStyleSheet(QStringLiteral("background: transparent; color: %1;")
                            .arg(good ? QStringLiteral("#1f6f2a") : QStringLiteral("#a12a1f")));
}

// Disables the buttons that reach the register for as long as it lives.
class TRegisterButtonsOff {
public:
    // Disabling in the constructor and enabling in the destructor brings the buttons back on every
    // way out of the scope, early returns included.
    explicit TRegisterButtonsOff(std::initializer_list<QWidget*> buttons) : buttons_(buttons)
    {
        for (QWidget* b : buttons_)
            b->setEnabled(false);
    }
    ~TRegisterButtonsOff()
    {
        for (QWidget* b : buttons_)
            b->setEnabled(true);
    }
    // Copying is deleted so that no second destructor could re-enable the buttons while the first
    // guard is still alive.
    TRegisterButtonsOff(const TRegisterButtonsOff&) = delete;
    TRegisterButtonsOff& operator=(const TRegisterButtonsOff&) = delete;

private:
    std::vector<QWidget*> buttons_;
};

// Runs work on a thread of its own, then done on the GUI thread; done is
// dropped when context is gone by then. The thread's objects outlive the
// view if need be and are freed once the work has ended.
template <class Work, class Done>
void RunOffGuiThread(QObject* context, Work work, Done done)
{
    QThread* thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, context, std::move(done));
    // The QThread object deletes itself only after finished, so it is never destroyed while its
    // work runs.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace

TEcrSettingsFrame::TEcrSettingsFrame(QWidget* parent)
    : QWidget(parent), ui_(new Ui::TEcrSettingsFrame)
{
    ui_->setupUi(this);
    MarkLanguageWindow(this);
    ApplyViewLook(this, ui_->pnlSettings);
    // The register list is a second card of the same look.
    setStyleSheet(styleSheet() + QStringLiteral("#pnlRegisters { background: #ffffff; border: 1px solid #c9d3df;"
                                                " border-radius: 8px; } #pnlRegisters QLabel#lblRegisterList"
                                                " { color: #22364d; }"));
    MarkLanguageWindow(ui_->pnlRegisters);
    // The address and the search are ours, not the language files': their
    // captions are the catalogue's.
    MarkLanguageWindow(ui_->pnlAddress);
    MarkLanguageWindow(ui_->btnFindRegister);
    // Captions come from the catalogue now, and changeEvent sets them again on each language
    // change.
    SetOwnCaptions();

    // LoadSettingsIntoView turns Save off again after it fills the fields, because these signals
    // fire on programmatic changes too.
    const auto enableSave = [this] { ui_->btnSave->setEnabled(true); };
    connect(ui_->EcrPortSpin, &QSpinBox::valueChanged, this, enableSave);
    connect(ui_->EcrNumbSpin, &QSpinBox::valueChanged, this, enableSave);
    connect(ui_->OneEcrCheckBox, &QCheckBox::clicked, this, enableSave);
    // textEdited fires only for user typing, so setText in LoadSettingsIntoView or UseRegister
    // neither enables Save nor clears the info line through this connection; textChanged below
    // fires in both cases, so the address state line always follows the text.
    connect(ui_->edtEcrAddress, &QLineEdit::textEdited, this, enableSave);
    // What was read from the register before belongs to the port it came
    // through, not to the one chosen now.
    connect(ui_->EcrPortSpin, &QSpinBox::valueChanged, this, [this] {
        ui_->InfoLabel->clear();
        UpdatePortDevice();
    });
    connect(ui_->edtEcrAddress, &QLineEdit::textEdited, this, [this] { ui_->InfoLabel->clear(); });
    connect(ui_->edtEcrAddress, &QLineEdit::textChanged, this, [this] { UpdateAddressDevice(); });
    // UpdateAddressDevice restarts this one-shot timer on each change, so LookUpAddress runs 500
    // ms after the last keystroke.
    addressPause_.setSingleShot(true);
    addressPause_.setInterval(kAddressPauseMs);
    connect(&addressPause_, &QTimer::timeout, this, [this] { LookUpAddress(); });
    connect(ui_->btnTestConnection, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnTestConnectionClick(); }); });
    connect(ui_->btnSave, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnSaveClick(); }); });
    connect(ui_->btnFindRegister, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnFindRegisterClick(); }); });
    connect(ui_->btnAddRegister, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnAddRegisterClick(); }); });
    connect(ui_->btnEditRegister, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnEditRegisterClick(); }); });
    connect(ui_->btnRemoveRegister, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnRemoveRegisterClick(); }); });
    // Activating an item, by double-click or Enter, opens it the same way Edit does.
    connect(ui_->lvRegisterList, &QTreeWidget::itemActivated, this,
            [this] { RunHandler([this] { btnEditRegisterClick(); }); });
    connect(ui_->lvRegisterList, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool selected = SelectedRegister() >= 0;
        ui_->btnEditRegister->setEnabled(selected);
        ui_->btnRemoveRegister->setEnabled(selected);
    });
    // In the list, Insert adds and Delete removes, as in the article list.
    const auto listKey = [this](QKeySequence key, QPushButton* button) {
        auto* action = new QAction(ui_->lvRegisterList);
        action->setShortcut(key);
        // WidgetShortcut fires the keys only while the list has focus.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, button, [button] {
            // A disabled button ignores its key, so Delete with nothing selected does nothing.
            if (button->isEnabled())
                button->click();
        });
        ui_->lvRegisterList->addAction(action);
    };
    listKey(QKeySequence(Qt::Key_Insert), ui_->btnAddRegister);
    listKey(QKeySequence(Qt::Key_Delete), ui_->btnRemoveRegister);
    ui_->lvRegisterList->header()->setStretchLastSection(true);
    // -1 selects nothing, which leaves Edit and Remove disabled at the start.
    ShowRegisterList(-1);
    // Heights are fixed before the first text is shown.
    PrepareStateLine(ui_->PortDeviceEdit);
    PrepareStateLine(ui_->AddressDeviceEdit);
    UpdatePortDevice();
    UpdateAddressDevice();
}

TEcrSettingsFrame::~TEcrSettingsFrame()
{
    delete ui_;
}

void TEcrSettingsFrame::SetOwnCaptions()
{
    ui_->AddressLabel->setText(FromCp(S_EcrAddressLabel));
    ui_->btnFindRegister->setText(FromCp(S_FindRegister));
    ui_->lblRegisterList->setText(FromCp(S_RegisterListTitle));
    ui_->lblRegisterListNote->setText(FromCp(S_RegisterListNote));
    ui_->lvRegisterList->setHeaderLabels({FromCp(S_RegisterColName), FromCp(S_RegisterColPlace)});
    ui_->btnAddRegister->setText(FromCp(S_RegisterAdd));
    ui_->btnEditRegister->setText(FromCp(S_RegisterEdit));
    ui_->btnRemoveRegister->setText(FromCp(S_RegisterRemove));
}

void TEcrSettingsFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        SetOwnCaptions();
    // The base class still receives every event after the captions are refreshed.
    QWidget::changeEvent(event);
}

void TEcrSettingsFrame::LoadSettingsIntoView()
{
    // setValue emits valueChanged only when the value differs, which is why UpdatePortDevice is
    // also called explicitly below.
    ui_->EcrPortSpin->setValue(Set_ComPort);
    ui_->OneEcrCheckBox->setChecked(Set_OneECR);
    ui_->EcrNumbSpin->setValue(Set_EcrNumb);
    ui_->edtEcrAddress->setText(FromCp(Set_EcrAddress));
    // After the values: their change notifications enable the button.
    ui_->btnSave->setEnabled(false);
    ui_->InfoLabel->clear();
    UpdatePortDevice();
    registers_ = ReadRegisterList();
    // The first entry is selected when the list has any entries.
    ShowRegisterList(registers_.empty() ? -1 : 0);
}

QString TEcrSettingsFrame::Address() const
{
    // Trimmed, so surrounding spaces reach neither the parse nor the equality checks of the
    // lookup.
    return ui_->edtEcrAddress->text().trimmed();
}

void TEcrSettingsFrame::ApplyViewToSettings()
{
    Set_ComPort = ui_->EcrPortSpin->value();
    Set_EcrNumb = ui_->EcrNumbSpin->value();
    Set_OneECR = ui_->OneEcrCheckBox->isChecked();
    // The speed is fixed at 115200, whatever the view shows.
    Set_EcrSpeed = 115200;
    // An address holds no character outside the code page that a parse
    // would accept; one that does is kept so that its fault is named.
    Set_EcrAddress = ToCp(Address()).value_or(Address().toStdString());
}

void TEcrSettingsFrame::btnTestConnectionClick()
{
    ui_->InfoLabel->clear();
    // The view's unsaved values go into the settings globals first, so the test uses what is shown
    // and not what is saved.
    ApplyViewToSettings();
    // A simulator or adapter may have come or gone since the number was chosen.
    UpdatePortDevice();
    // Both buttons stay off until this method returns, including the early return when the
    // connection fails.
    const TRegisterButtonsOff off{ui_->btnTestConnection, ui_->btnFindRegister};
    if (!ConnectAndReadEcrInfo())
        return;
    const std::string head = S_SuccessConnection + " " + "\r\n" + S_Model + EcrModel + "\r\n" +
                             S_OTNumb + EcrSerialNumber;
    const std::string fm = S_FMNumb + EcrFiscalMemoryNumber;
    // The head's CRLFs become line breaks, and the fiscal memory number follows the serial number
    // on the same line, two spaces apart.
    ui_->InfoLabel->setText(LabelText(head + "  " + fm));
    MyMessageDlg(head + "\r\n" + fm, mtInformation, mbOK);
}

void TEcrSettingsFrame::btnSaveClick()
{
    // A mistyped address would fail every later operation: it is named now
    // and nothing is saved.
    const std::string address = ToCp(Address()).value_or(Address().toStdString());
    std::string problem;
    // An empty address is allowed, because the port is used then; it skips the parse.
    if (!address.empty() && !ParseNetworkAddress(address, &problem)) {
        MyMessageDlg(S_InvalidEcrAddress + "\r\n" + problem, mtWarning, mbOK);
        return;
    }
    ApplyViewToSettings();
    // Save stays disabled after a successful write until the next edit.
    if (WriteEcrSettings()) {
        ui_->btnSave->setEnabled(false);
        return;
    }
    // A full disk or a quota is worth a line of its own: the user learns
    // what to free. A file that may not be written says no more than before.
    std::string text = S_Error_SaveSettings;
    // The specific error is appended only when it differs from the generic cannot-write text for
    // the settings file.
    if (SettingsError() != UnableToWriteText(SettingsFileName()))
        text += "\r\n" + SettingsError();
    MyMessageDlg(text, mtWarning, mbOK);
}

void TEcrSettingsFrame::UpdatePortDevice()
{
    const TPortDevice device = DescribePortDevice(ui_->EcrPortSpin->value());
    const QString arrow = QStringLiteral(" \u2192 ");
    // For port 3 with device path P and link target T, the line reads "COM3 → P", then a new line
    // "→ T", then " (state text)".
    QString line = QStringLiteral("COM%1").arg(device.Port);
    if (!device.Path.empty())
        line += arrow + PathText(device.Path);
    // The link's target on a line of its own, so that a long path breaks
    // at the arrow and not inside a name.
    if (!device.LinkTarget.empty())
        line += QLatin1Char('\n') + arrow.trimmed() + QLatin1Char(' ') + PathText(device.LinkTarget);
    line += QStringLiteral(" (") + FromCp(PortDeviceStateText(device)) + QLatin1Char(')');
    // Green only for the Ready state.
    ShowState(ui_->PortDeviceEdit, line, device.State == TPortDeviceState::Ready);
}

void TEcrSettingsFrame::UpdateAddressDevice()
{
    const QString address = Address();
    QPlainTextEdit* line = ui_->AddressDeviceEdit;
    // Clearing lookingUp_ makes a lookup still running drop its result, because its completion
    // compares lookingUp_ with its own address.
    lookingUp_.clear();
    addressPause_.stop();
    // An empty address hides the line and leaves no timer running.
    line->setVisible(!address.isEmpty());
    if (address.isEmpty())
        return;
    std::string problem;
    // A parse fault shows in red at once, and no lookup is started.
    if (!ParseNetworkAddress(ToCp(address).value_or(address.toStdString()), &problem)) {
        ShowState(line, address + QStringLiteral(" (") + FromCp(problem) + QLatin1Char(')'), false);
        return;
    }
    ShowState(line, address + QStringLiteral(" (") + FromCp(S_AddressChecking) + QLatin1Char(')'), true);
    addressPause_.start();
}

void TEcrSettingsFrame::LookUpAddress()
{
    const QString address = Address();
    if (address.isEmpty())
        return;
    // Recorded so the completion can tell whether this lookup is still the current one.
    lookingUp_ = address;
    const std::string bytes = ToCp(address).value_or(address.toStdString());
    // Shared between the worker, which writes it, and the completion, which reads it only after
    // the thread has finished, so the two never overlap.
    auto device = std::make_shared<TNetDevice>();
    RunOffGuiThread(
        this, [bytes, device] { *device = DescribeNetDevice(bytes); },
        [this, address, device] {
            // The result is dropped when a later edit has cleared or replaced lookingUp_, or when
            // the text no longer matches.
            if (lookingUp_ != address || Address() != address)
                return;
            lookingUp_.clear();
            QString text = address;
            if (!device->Leads.empty())
                text += QStringLiteral(" \u2192 ") + FromCp(device->Leads);
            text += QStringLiteral(" (") + FromCp(NetDeviceStateText(*device)) + QLatin1Char(')');
            // Green only when the device answered.
            ShowState(ui_->AddressDeviceEdit, text, device->Answers);
        });
}

void TEcrSettingsFrame::btnFindRegisterClick()
{
    // finding_ stops a second search while one runs, for example one started from a queued click.
    if (finding_)
        return;
    // An address the code page cannot hold becomes empty, and only a network address is passed to
    // FindCandidates.
    const std::string address = ToCp(Address()).value_or(std::string());
    const std::vector<TFindCandidate> candidates =
        FindCandidates(IsNetworkAddress(address) ? address : std::string(), serialDeviceFolder_);
    const int total = static_cast<int>(candidates.size());
    finding_ = true;
    ui_->btnFindRegister->setEnabled(false);
    ui_->btnTestConnection->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowFindProgress(0, total);

    // The probes report from their threads; what they say reaches the view
    // on the GUI thread through relay, which lives until the search ended.
    auto results = std::make_shared<std::vector<TProbeResult>>();
    // The relay has no parent and is not the view, so the completion, whose context it is, still
    // restores the cursor after the view is gone.
    auto* relay = new QObject;
    // The QPointer becomes null when the view is destroyed, so progress and the final result are
    // skipped then.
    const QPointer<TEcrSettingsFrame> view(this);
    RunOffGuiThread(
        relay,
        [candidates, results, relay, view] {
            *results = FindRegisters(candidates, [relay, view](const TProbeResult&, int done, int all) {
                // Queued onto the relay's thread, which is the GUI thread, because the probes
                // report from their own threads.
                QMetaObject::invokeMethod(relay, [view, done, all] {
                    if (view)
                        view->ShowFindProgress(done, all);
                }, Qt::QueuedConnection);
            });
        },
        [results, relay, view, total] {
            QApplication::restoreOverrideCursor();
            relay->deleteLater();
            if (view)
                RunHandler([&] { view->FindFinished(*results, total); });
        });
}

void TEcrSettingsFrame::ShowFindProgress(int done, int total)
{
    // Once FindFinished has reset finding_, a progress call still queued cannot overwrite the
    // cleared line. A typical text is the catalogue prefix followed by "3/12".
    if (finding_)
        ui_->InfoLabel->setText(FromCp(S_FindingRegisters) + QStringLiteral("%1/%2").arg(done).arg(total));
}

void TEcrSettingsFrame::FindFinished(const std::vector<TProbeResult>& results, int probed)
{
    finding_ = false;
    ui_->btnFindRegister->setEnabled(true);
    ui_->btnTestConnection->setEnabled(true);
    ui_->InfoLabel->clear();
    std::vector<TProbeResult> listed;
    bool found = false;
    // Only listed results are kept, and a single one in the Found state is enough to open the
    // dialog.
    for (const TProbeResult& r : results) {
        if (!IsListed(r))
            continue;
        listed.push_back(r);
        found = found || r.State == TProbeState::Found;
    }
    if (!found) {
        std::string text = S_FindNoRegister + std::to_string(probed);
        for (const TProbeResult& r : listed)
            text += "\r\n" + (r.Candidate.Port > 0 ? "COM" + std::to_string(r.Candidate.Port) + " " : std::string()) +
                    r.Candidate.Path + ": " + S_FindPortHeld;
        MyMessageDlg(text, mtInformation, mbOK);
        return;
    }
    TFindRegisterDlg dialog(listed, this);
    const int result = dialog.exec();
    // Without a chosen register nothing happens, whichever button closed the dialog.
    if (!dialog.Chosen())
        return;
    if (result == QDialog::Accepted) {
        UseRegister(*dialog.Chosen());
    } else if (result == TFindRegisterDlg::AddToList) {
        const TProbeResult chosen = *dialog.Chosen();
        TRegisterEntry entry;
        // The serial number tells two registers of one model apart.
        entry.Name = chosen.Info.Model + " " + chosen.Info.SerialNumber;
        // A network path becomes the entry's address; any other path must first be given a COM
        // port.
        if (IsNetworkAddress(chosen.Candidate.Path)) {
            entry.Address = chosen.Candidate.Path;
        } else {
            std::string note;
            entry.ComPort = PortOfFound(chosen, note);
            // PortOfFound has already shown why it failed.
            if (entry.ComPort == 0)
                return;
        }
        // An index of -1 appends the entry after the dialog is accepted.
        EditRegisterEntry(entry, -1);
    }
}

int TEcrSettingsFrame::PortOfFound(const TProbeResult& chosen, std::string& note)
{
    int port = chosen.Candidate.Port;
    // A port of 0 means the candidate has no COM number yet. LinkPortToDevice then returns a new
    // number, or 0 with an error.
    if (port == 0) {
        std::string error;
        port = LinkPortToDevice(chosen.Candidate.Path, error, serialDeviceFolder_);
        if (port == 0) {
            MyMessageDlg(error, mtError, mbOK);
            return 0;
        }
        // The note tells the user which port number was made, and UseRegister appends it to the
        // info line.
        note = "\r\n" + S_PortLinkMade + std::to_string(port);
    }
    return port;
}

void TEcrSettingsFrame::UseRegister(const TProbeResult& chosen)
{
    const std::string& path = chosen.Candidate.Path;
    std::string note;
    if (IsNetworkAddress(path)) {
        ui_->edtEcrAddress->setText(FromCp(path));
    } else {
        const int port = PortOfFound(chosen, note);
        if (port == 0)
            return;
        // An address would still take the place of the port.
        ui_->edtEcrAddress->clear();
        // valueChanged clears the info line here, which is why that line is filled last. The
        // explicit UpdatePortDevice covers a value that did not change and so emitted no signal.
        ui_->EcrPortSpin->setValue(port);
        UpdatePortDevice();
    }
    ui_->btnSave->setEnabled(true);
    ui_->InfoLabel->setText(LabelText(S_Model + chosen.Info.Model + "\r\n" + S_OTNumb + chosen.Info.SerialNumber +
                                      "  " + S_FMNumb + chosen.Info.FiscalMemoryNumber + note));
}

// --- The register list ----------------------------------------------------------

int TEcrSettingsFrame::SelectedRegister() const
{
    const QList<QTreeWidgetItem*> selected = ui_->lvRegisterList->selectedItems();
    // Returns the index of the first selected top-level item, or -1 when nothing is selected.
    return selected.isEmpty() ? -1 : ui_->lvRegisterList->indexOfTopLevelItem(selected.first());
}

void TEcrSettingsFrame::ShowRegisterList(int select)
{
    QTreeWidget* list = ui_->lvRegisterList;
    // Rebuilt from registers_ in order, so an item's index equals its entry's index.
    list->clear();
    for (const TRegisterEntry& entry : registers_)
        new QTreeWidgetItem(list, {FromCp(entry.Name), FromCp(RegisterPlace(entry))});
    list->resizeColumnToContents(0);
    // An index out of range, such as -1 or one past the end, leaves nothing selected.
    if (select >= 0 && select < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(select));
    const bool selected = SelectedRegister() >= 0;
    ui_->btnEditRegister->setEnabled(selected);
    ui_->btnRemoveRegister->setEnabled(selected);
}

bool TEcrSettingsFrame::SaveRegisterList(std::vector<TRegisterEntry> list, int select)
{
    std::string error;
    if (!WriteRegisterList(list, error)) {
        MyMessageDlg(S_RegisterListNotSaved + "\r\n" + error, mtWarning, mbOK);
        return false;
    }
    // registers_ is replaced only after the write succeeds, so on failure both the memory and the
    // view keep the old list.
    registers_ = std::move(list);
    ShowRegisterList(select);
    return true;
}

void TEcrSettingsFrame::EditRegisterEntry(const TRegisterEntry& entry, int at)
{
    // The dialog is given every entry except the one being edited, so an entry is never compared
    // with itself.
    std::vector<TRegisterEntry> others = registers_;
    if (at >= 0)
        others.erase(others.begin() + at);
    TRegisterEditDlg dialog(entry, others, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<TRegisterEntry> list = registers_;
    if (at >= 0) {
        list[static_cast<std::size_t>(at)] = dialog.Entry();
    } else {
        list.push_back(dialog.Entry());
        // The appended entry is the one selected after the save.
        at = static_cast<int>(list.size()) - 1;
    }
    SaveRegisterList(std::move(list), at);
}

void TEcrSettingsFrame::btnAddRegisterClick()
{
    // A new register starts where the single-register commands point: the
    // one just found or tested is the likeliest to be added.
    TRegisterEntry entry;
    entry.ComPort = ui_->EcrPortSpin->value();
    entry.Address = ToCp(Address()).value_or(std::string());
    // Two entries count as the same register when their RegisterPlace texts are equal.
    const auto reached = [this](const TRegisterEntry& e) {
        return std::any_of(registers_.begin(), registers_.end(),
                           [&e](const TRegisterEntry& r) { return RegisterPlace(r) == RegisterPlace(e); });
    };
    // That one is in the list already: the first port the list leaves free.
    if (reached(entry)) {
        entry.Address.clear();
        // This finds the lowest port whose place no entry already has: with COM1 and COM2 listed
        // it gives 3. If every port up to 254 is taken, the loop stops at 255.
        for (entry.ComPort = 1; entry.ComPort < 255 && reached(entry); ++entry.ComPort) {
        }
    }
    EditRegisterEntry(entry, -1);
}

void TEcrSettingsFrame::btnEditRegisterClick()
{
    const int at = SelectedRegister();
    if (at >= 0)
        EditRegisterEntry(registers_[static_cast<std::size_t>(at)], at);
}

void TEcrSettingsFrame::btnRemoveRegisterClick()
{
    const int at = SelectedRegister();
    if (at < 0)
        return;
    const TRegisterEntry& entry = registers_[static_cast<std::size_t>(at)];
    // No is the default button, so only an explicit Yes removes the entry.
    if (MyMessageDlg(S_ConfirmRemoveRegister + " " + entry.Name + " (" + RegisterPlace(entry) + ")?", mtConfirmation,
                     mbYes | mbNo, mbNo) != mrYes)
        return;
    std::vector<TRegisterEntry> list = registers_;
    list.erase(list.begin() + at);
    // The entry that took the removed one's place is selected. Removing index 2 of 3 selects 1,
    // and removing the only entry gives -1, so nothing is selected.
    const int next = std::min(at, static_cast<int>(list.size()) - 1);
    SaveRegisterList(std::move(list), next);
}
