#pragma once
// One entry of the register list, added or edited: its name, its port
// number and, instead of the port when given, its network address.
//
// OK keeps the dialog open while the entry is unfit for the list and says
// why in a box: no name, a name or a place (port or address) another entry
// of the list already has, a malformed address, or a character the code
// page cannot hold. Two entries for one place would have two threads open
// the same line, and the second would only fail "in use".
//
// Its captions are the catalogue's (S_Register...), not the language file's.

#include "core/app/RegisterList.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

namespace Ui {
class TRegisterEditDlg;
}

class TRegisterEditDlg : public QDialog {
    Q_OBJECT
public:
    // others: the rest of the list, which the entry must not repeat.
    TRegisterEditDlg(const TRegisterEntry& entry, std::vector<TRegisterEntry> others, QWidget* parent = nullptr);
    ~TRegisterEditDlg() override;

    // The entry as the fields hold it (name and address trimmed).
    TRegisterEntry Entry() const;
    // Why the entry cannot join the list; nothing when it can.
    std::optional<std::string> Problem() const;

    void accept() override;

private:
    Ui::TRegisterEditDlg* ui_;
    std::vector<TRegisterEntry> others_;
};
