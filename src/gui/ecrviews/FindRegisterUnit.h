#pragma once
// The registers "Find register" found, to pick one from: port, device or
// address, model, serial number and fiscal memory number. Ports another
// program holds are listed too, greyed out: they cannot be picked. The
// first register is selected; "Use this register", Enter or a double click
// accept, "Cancel" and Esc reject. "Add to the list" ends the dialog with
// AddToList: the register picked is to join the register list.
//
// Its captions are the catalogue's (S_Find...), not the language file's.

#include "core/device/EcrFinder.h"

#include <QDialog>

#include <vector>

namespace Ui {
class TFindRegisterDlg;
}

class TFindRegisterDlg : public QDialog {
    Q_OBJECT
public:
    // listed: what the search lists (IsListed), in its order.
    TFindRegisterDlg(const std::vector<TProbeResult>& listed, QWidget* parent = nullptr);
    ~TFindRegisterDlg() override;

    // exec()'s result for "Add to the list".
    static constexpr int AddToList = 2;

    // The register picked; nullptr while none is selected.
    const TProbeResult* Chosen() const;

private:
    void UpdateButtons();

    Ui::TFindRegisterDlg* ui_;
    std::vector<TProbeResult> listed_;
};
