/*
 * Fills the pick list from the search's results, one row per listed result, and tells which
 * register is picked. Each row keeps the index of its result under Qt::UserRole, so Chosen maps
 * the selection back into listed_, the dialog's own copy. Chosen returns a pointer into listed_
 * only for a result whose state is Found. Rows of any other state show the held-port note and are
 * neither selectable nor enabled. The two accepting buttons follow Chosen through UpdateButtons on
 * every selection change.
 */
#include "gui/ecrviews/FindRegisterUnit.h"

#include "core/app/MsgINISupp.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "ui_FindRegisterUnit.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// QFile::decodeName reads the path bytes in the file system's local encoding, so a device path
// with non-ASCII bytes shows as the system names it.
QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

TFindRegisterDlg::TFindRegisterDlg(const std::vector<TProbeResult>& listed, QWidget* parent)
    : QDialog(parent), ui_(new Ui::TFindRegisterDlg), listed_(listed)
{
    ui_->setupUi(this);
    MarkLanguageWindow(this);
    setStyleSheet(QStringLiteral("#pnlHeader { background: #ffffff; border-bottom: 1px solid #c9d3df; }"
                                 "#pnlHeader QLabel { color: #22364d; }"));
    ui_->lblTitle->setText(FromCp(S_FoundRegisters));
    setWindowTitle(ui_->lblTitle->text());
    ui_->lvRegisters->setHeaderLabels({FromCp(S_FindColPort), FromCp(S_FindColPlace), FromCp(S_FindColModel),
                                       FromCp(S_FindColSerial), FromCp(S_FindColFiscalMemory)});
    ui_->btnOk->setText(FromCp(S_FindUse));
    ui_->btnCancel->setText(FromCp(S_FindCancel));
    ui_->btnAddToList->setText(FromCp(S_FindAddToList));

    QTreeWidgetItem* first = nullptr;
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const TProbeResult& r = listed_[i];
        auto* item = new QTreeWidgetItem(ui_->lvRegisters);
        // A candidate without a positive port leaves the port column empty; port 3 shows "COM3".
        item->setText(0, r.Candidate.Port > 0 ? QStringLiteral("COM%1").arg(r.Candidate.Port) : QString());
        item->setText(1, PathText(r.Candidate.Path));
        // The index, not the item, ties a row to its result: listed_ is not changed after
        // construction, so the index stays valid for Chosen.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        if (r.State == TProbeState::Found) {
            item->setText(2, FromCp(r.Info.Model));
            item->setText(3, FromCp(r.Info.SerialNumber));
            item->setText(4, FromCp(r.Info.FiscalMemoryNumber));
            // Only the first Found row is kept for preselection; with none found nothing is
            // selected and both buttons start disabled.
            if (!first)
                first = item;
        } else {
            item->setText(2, FromCp(S_FindPortHeld));
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        }
    }
    for (int c = 0; c < ui_->lvRegisters->columnCount(); ++c)
        ui_->lvRegisters->resizeColumnToContents(c);
    if (first)
        ui_->lvRegisters->setCurrentItem(first);

    // Every selection change re-judges the buttons, since Chosen answers from the current
    // selection.
    connect(ui_->lvRegisters, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // Enter or a double click accepts only when the activated row is a pickable register.
    connect(ui_->lvRegisters, &QTreeWidget::itemActivated, this, [this] {
        if (Chosen())
            accept();
    });
    connect(ui_->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // done(AddToList) makes exec() return 2, apart from Accepted (1) and Rejected (0), so the
    // caller can tell the two outcomes apart.
    connect(ui_->btnAddToList, &QPushButton::clicked, this, [this] { done(AddToList); });
    UpdateButtons();
    adjustSize();
}

TFindRegisterDlg::~TFindRegisterDlg()
{
    delete ui_;
}

const TProbeResult* TFindRegisterDlg::Chosen() const
{
    const QList<QTreeWidgetItem*> selected = ui_->lvRegisters->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // Only the first selected item counts.
    const int i = selected.first()->data(0, Qt::UserRole).toInt();
    return listed_[static_cast<std::size_t>(i)].State == TProbeState::Found ? &listed_[static_cast<std::size_t>(i)]
                                                                            : nullptr;
}

void TFindRegisterDlg::UpdateButtons()
{
    ui_->btnOk->setEnabled(Chosen() != nullptr);
    ui_->btnAddToList->setEnabled(Chosen() != nullptr);
}
