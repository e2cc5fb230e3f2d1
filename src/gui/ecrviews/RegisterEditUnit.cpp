/*
 * Builds the entry dialog from one entry and the rest of the list. Entry reads the fields back,
 * Problem judges the result against others_, and accept lets the dialog close only when Problem
 * finds nothing. Names and addresses go through ToCp: Problem refuses a name it cannot convert,
 * while Entry falls back to the raw UTF-8 bytes so that it always yields an entry.
 */
#include "gui/ecrviews/RegisterEditUnit.h"

#include "core/app/MsgINISupp.h"
#include "core/link/NetAddress.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "gui/app/MyMessageUnit.h"
#include "ui_RegisterEditUnit.h"

#include <QPushButton>

TRegisterEditDlg::TRegisterEditDlg(const TRegisterEntry& entry, std::vector<TRegisterEntry> others, QWidget* parent)
    : QDialog(parent), ui_(new Ui::TRegisterEditDlg), others_(std::move(others))
{
    ui_->setupUi(this);
    MarkLanguageWindow(this);
    setStyleSheet(QStringLiteral("#pnlHeader { background: #ffffff; border-bottom: 1px solid #c9d3df; }"
                                 "#pnlHeader QLabel { color: #22364d; }"));
    ui_->lblTitle->setText(FromCp(S_RegisterDlgTitle));
    setWindowTitle(ui_->lblTitle->text());
    ui_->lblRegisterName->setText(FromCp(S_RegisterName));
    ui_->lblRegisterPort->setText(FromCp(S_RegisterPort));
    ui_->lblRegisterAddress->setText(FromCp(S_RegisterAddress));
    ui_->btnOk->setText(FromCp(S_RegisterOk));
    ui_->btnCancel->setText(FromCp(S_FindCancel));

    ui_->edtRegisterName->setText(FromCp(entry.Name));
    ui_->spnRegisterPort->setValue(entry.ComPort);
    ui_->edtRegisterAddress->setText(FromCp(entry.Address));
    // The port means nothing while an address stands in its place.
    const auto portInUse = [this] { ui_->spnRegisterPort->setEnabled(ui_->edtRegisterAddress->text().trimmed().isEmpty()); };
    connect(ui_->edtRegisterAddress, &QLineEdit::textChanged, this, portInUse);
    // The address was set before the connect, so that change raised no signal; this call sets the
    // port box right for the entry as loaded.
    portInUse();
    connect(ui_->btnOk, &QPushButton::clicked, this, &TRegisterEditDlg::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus and full selection on the name let the first keystroke replace it.
    ui_->edtRegisterName->setFocus();
    ui_->edtRegisterName->selectAll();
    adjustSize();
}

TRegisterEditDlg::~TRegisterEditDlg()
{
    delete ui_;
}

TRegisterEntry TRegisterEditDlg::Entry() const
{
    const QString name = ui_->edtRegisterName->text().trimmed();
    const QString address = ui_->edtRegisterAddress->text().trimmed();
    TRegisterEntry entry;
    // Problem refuses a name ToCp cannot hold before it calls Entry, so an accepted entry never
    // carries the UTF-8 fallback in its name.
    entry.Name = ToCp(name).value_or(name.toStdString());
    // The port is read even while its box is disabled, so an entry with an address keeps whatever
    // port it had.
    entry.ComPort = ui_->spnRegisterPort->value();
    entry.Address = ToCp(address).value_or(address.toStdString());
    return entry;
}

std::optional<std::string> TRegisterEditDlg::Problem() const
{
    const QString name = ui_->edtRegisterName->text().trimmed();
    // The checks run in order and the first failure is the one reported.
    if (name.isEmpty())
        return S_RegisterNameMissing;
    if (!ToCp(name))
        return S_RegisterNameChars;
    const TRegisterEntry entry = Entry();
    std::string problem;
    // An empty address skips parsing, as the port then names the place; the parser's reason
    // follows on a new line.
    if (!entry.Address.empty() && !ParseNetworkAddress(entry.Address, &problem))
        return S_InvalidEcrAddress + "\r\n" + problem;
    // The first entry that clashes with the new one, by name (exact byte comparison) or by
    // RegisterPlace, is reported and named.
    for (const TRegisterEntry& other : others_) {
        if (other.Name == entry.Name)
            return S_RegisterNameTaken + " " + entry.Name;
        if (RegisterPlace(other) == RegisterPlace(entry))
            return S_RegisterPlaceTaken + " " + RegisterPlace(entry) + ": " + other.Name;
    }
    return std::nullopt;
}

void TRegisterEditDlg::accept()
{
    // A problem shows a warning box and returns without closing, so the user can correct the
    // fields.
    if (const std::optional<std::string> problem = Problem()) {
        MyMessageDlg(*problem, mtWarning, mbOK);
        return;
    }
    QDialog::accept();
}
