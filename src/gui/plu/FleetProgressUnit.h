#pragma once
// The progress of "Send changes to all registers": one row per register
// with its name, place, phase, the items done of the phase and, once it
// ended, its outcome. "Abort" (or Esc, or the close box) asks every
// register to stop at its next record; the dialog stays until all have
// ended, then shows the closing report below the rows, and "Close" (Enter,
// Esc) ends it.
//
// The register work runs on other threads; everything here runs on the GUI
// thread, fed through queued calls. Its captions are the catalogue's.

#include "core/app/RegisterList.h"
#include "core/plu/RegisterFleet.h"

#include <QDialog>

#include <string>
#include <vector>

namespace Ui {
class TFleetProgressDlg;
}

class TFleetProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFleetProgressDlg(const std::vector<TRegisterEntry>& registers, QWidget* parent = nullptr);
    ~TFleetProgressDlg() override;

    // A register's phase and count moved on.
    void ShowProgress(const TFleetProgress& progress);
    // Every register ended: each row's outcome text (one per register, in
    // order), the title that sums the run up and the report that names each
    // register's outcome and the rows it refused.
    void ShowEnd(const std::vector<TFleetOutcome>& outcomes, const std::vector<std::string>& outcomeTexts,
                 const std::string& title, const std::string& report);
    bool Ended() const { return ended_; }

    // The catalogue's name of a phase ("reading", "failed", ...).
    static std::string PhaseText(TFleetPhase phase);

signals:
    // Abort was pressed (once).
    void AbortRequested();
    // ShowEnd has run: the rows and the report are final.
    void RunEnded();

public slots:
    // While the registers work: the abort; afterwards: closes.
    void reject() override;

private:
    void RequestAbort();

    Ui::TFleetProgressDlg* ui_;
    bool ended_ = false;
    bool aborting_ = false;
};
