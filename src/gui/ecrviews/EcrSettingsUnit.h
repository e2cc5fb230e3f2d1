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
// one of the registers that answered.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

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

public slots:
    // The event handlers, run through RunHandler by the buttons.
    void btnTestConnectionClick();
    void btnSaveClick();
    void btnFindRegisterClick();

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

    Ui::TEcrSettingsFrame* ui_;
    std::string serialDeviceFolder_ = "/dev/";
    bool finding_ = false;
    QTimer addressPause_;
    // The address whose lookup is running, so that a late answer for an
    // address no longer in the field is dropped.
    QString lookingUp_;
};
