#pragma once
// The communication settings view: the port number or the network address
// through which the register is reached, a connection test, the search for
// the register, and saving the section ECRSETTINGS of the settings file.
// The ECR number and the one-ECR flag are kept in hidden controls only so
// that saving writes them back unchanged.
//
// Under the port number a line tells which device the number opens and
// whether this user can use it (core/app/PortDevice.h); under the address a
// line tells where it leads and whether it answers (core/app/NetDevice.h),
// found out off the GUI thread. "Find register" probes every port at once
// (core/device/EcrFinder.h) on a thread of its own and lets the user pick
// one of the registers that answered, or add it to the register list.
//
// Beside the settings, the shop's register list (core/app/RegisterList.h),
// which the commands for all registers work on: every add, edit and remove
// is written to the settings file at once, so the list never waits for
// "Appply and Save settings" and a change that cannot be written is undone.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/app/RegisterList.h"

#include <string>
#include <vector>

struct TProbeResult;

namespace Ui {
class TEcrSettingsFrame;
}

class TEcrSettingsFrame : public QWidget {
    Q_OBJECT
public:
    explicit TEcrSettingsFrame(QWidget* parent = nullptr);
    ~TEcrSettingsFrame() override;

    // Controls := the settings variables; the save button ends disabled and
    // the information line empty.
    void LoadSettingsIntoView();
    // Settings variables := the controls, and the speed 115200 (the link's
    // only speed). Writes nothing to the file.
    void ApplyViewToSettings();

    // Where "Find register" looks for ttyS*, ttyUSB* and ttyACM* devices;
    // tests point it at a folder of their own.
    void SetSerialDeviceFolder(const std::string& folder) { serialDeviceFolder_ = folder; }
    // True while "Find register" is searching.
    bool Finding() const { return finding_; }
    // The register list as the view shows it (and the file holds it).
    const std::vector<TRegisterEntry>& Registers() const { return registers_; }

public slots:
    // The event handlers, run through RunHandler by the buttons.
    void btnTestConnectionClick();
    void btnSaveClick();
    void btnFindRegisterClick();
    void btnAddRegisterClick();
    void btnEditRegisterClick();
    void btnRemoveRegisterClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetOwnCaptions();
    void UpdatePortDevice();
    // The address line: at once what is known without the network, then
    // what the lookup (started after a pause in typing) says.
    void UpdateAddressDevice();
    void LookUpAddress();
    QString Address() const;
    void ShowFindProgress(int done, int total);
    void FindFinished(const std::vector<TProbeResult>& results, int probed);
    void UseRegister(const TProbeResult& chosen);
    // The port number that reaches what the search found: the candidate's,
    // or a dosdevices link made for it now (note then says so); 0 after a
    // failure, which was shown.
    int PortOfFound(const TProbeResult& chosen, std::string& note);
    // The edit dialog for entry (a new one when at is -1); OK puts it in
    // the list at at (or at the end) and saves the list.
    void EditRegisterEntry(const TRegisterEntry& entry, int at);
    // Writes list to the settings file and shows it; a write that fails
    // leaves the list as it was and says why. select: the row to select.
    bool SaveRegisterList(std::vector<TRegisterEntry> list, int select);
    void ShowRegisterList(int select);
    int SelectedRegister() const;

    Ui::TEcrSettingsFrame* ui_;
    std::string serialDeviceFolder_ = "/dev/";
    bool finding_ = false;
    QTimer addressPause_;
    // The address whose lookup is running, so that a late answer for an
    // address no longer in the field is dropped.
    QString lookingUp_;
    std::vector<TRegisterEntry> registers_;
};
