/*
 * Builds and drives the fleet-send progress dialog. The constructor adds one tree row per register
 * in the order given, and ShowProgress and ShowEnd address rows by that same index. Progress calls
 * rewrite a row's phase and count cells. ShowEnd writes the final phases, the coloured outcomes,
 * the title and the report, swaps Abort for Close and sets ended_. Until ended_ is set, Abort, Esc
 * and the close box all go through RequestAbort, where aborting_ lets the request out only once;
 * after that, reject closes the dialog normally.
 */
#include "gui/plu/FleetProgressUnit.h"

#include "core/app/MsgINISupp.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "ui_FleetProgressUnit.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Column indexes in the order of the header labels set in the constructor; colOutcome is last, so
// the stretched last section is the outcome column.
enum TColumn { colName, colPlace, colPhase, colItems, colOutcome };

// Converts catalogue text with FromCp and turns each CRLF into a single "\n", so "a\r\nb" becomes
// "a\nb" before it reaches a label, a cell or the report.
QString Text(const std::string& crlf)
{
    QString q = FromCp(crlf);
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return q;
}

} // namespace

TFleetProgressDlg::TFleetProgressDlg(const std::vector<TRegisterEntry>& registers, QWidget* parent)
    : QDialog(parent), ui_(new Ui::TFleetProgressDlg)
{
    ui_->setupUi(this);
    MarkLanguageWindow(this);
    setStyleSheet(QStringLiteral("#pnlHeader { background: #ffffff; border-bottom: 1px solid #c9d3df; }"
                                 "#pnlHeader QLabel { color: #22364d; }"));
    ui_->lblTitle->setText(FromCp(S_FleetTitle));
    setWindowTitle(ui_->lblTitle->text());
    ui_->lvFleet->setHeaderLabels({FromCp(S_FleetColRegister), FromCp(S_RegisterColPlace), FromCp(S_FleetColPhase),
                                   FromCp(S_FleetColItems), FromCp(S_FleetColOutcome)});
    ui_->btnAbort->setText(FromCp(S_FleetAbort));
    ui_->btnClose->setText(FromCp(S_FleetClose));
    // Row i stands for registers[i]; ShowProgress uses progress.Register and ShowEnd uses vector
    // positions as row indexes, so both must follow this same order.
    for (const TRegisterEntry& entry : registers)
        new QTreeWidgetItem(ui_->lvFleet, {FromCp(entry.Name), FromCp(RegisterPlace(entry)),
                                           FromCp(PhaseText(TFleetPhase::Waiting)), QString(), QString()});
    QHeaderView* header = ui_->lvFleet->header();
    header->setStretchLastSection(true);
    // Fits every column except colOutcome, which the stretched last section sizes instead.
    for (int c = colName; c < colOutcome; ++c)
        ui_->lvFleet->resizeColumnToContents(c);
    // Room for the longest phase and for "29999/29999" before the rows fill.
    header->resizeSection(colPhase, std::max(header->sectionSize(colPhase), fontMetrics().horizontalAdvance(FromCp(S_FleetVerifying)) + 24));
    header->resizeSection(colItems, std::max(header->sectionSize(colItems), fontMetrics().horizontalAdvance(QStringLiteral("29999/29999")) + 24));
    connect(ui_->btnAbort, &QPushButton::clicked, this, &TFleetProgressDlg::RequestAbort);
    connect(ui_->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    ui_->btnAbort->setFocus();
    // Runs after the columns are widened, so the dialog's size takes those widths into account.
    adjustSize();
}

TFleetProgressDlg::~TFleetProgressDlg()
{
    delete ui_;
}

std::string TFleetProgressDlg::PhaseText(TFleetPhase phase)
{
    switch (phase) {
    case TFleetPhase::Waiting:
        return S_FleetWaiting;
    case TFleetPhase::Reading:
        return S_FleetReading;
    case TFleetPhase::Sending:
        return S_FleetSending;
    case TFleetPhase::Verifying:
        return S_FleetVerifying;
    case TFleetPhase::Done:
        return S_FleetDone;
    case TFleetPhase::Failed:
        return S_FleetFailed;
    case TFleetPhase::Aborted:
        return S_FleetAborted;
    }
    // Reached only for a value outside the listed cases; the caller then shows an empty phase.
    return {};
}

void TFleetProgressDlg::ShowProgress(const TFleetProgress& progress)
{
    // An index with no row gives null, and the update is dropped without an error.
    QTreeWidgetItem* row = ui_->lvFleet->topLevelItem(progress.Register);
    if (!row)
        return;
    row->setText(colPhase, FromCp(PhaseText(progress.Phase)));
    // With Total 0 the count cell is emptied rather than showing "0/0"; Done 3 and Total 120 show
    // "3/120".
    row->setText(colItems, progress.Total > 0 ? QStringLiteral("%1/%2").arg(progress.Done).arg(progress.Total)
                                              : QString());
}

void TFleetProgressDlg::ShowEnd(const std::vector<TFleetOutcome>& outcomes,
                                const std::vector<std::string>& outcomeTexts, const std::string& title,
                                const std::string& report)
{
    // Walks the rows, not the vectors: rows beyond a shorter vector keep their texts, and extra
    // vector entries are ignored.
    for (int i = 0; i < ui_->lvFleet->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ui_->lvFleet->topLevelItem(i);
        const auto at = static_cast<std::size_t>(i);
        if (at < outcomes.size()) {
            row->setText(colPhase, FromCp(PhaseText(outcomes[at].Phase)));
            // The phase and outcome cells share one colour, and Ok() chooses which of the two
            // colours it is.
            const QColor colour = outcomes[at].Ok() ? QColor(0x1f, 0x6f, 0x2a) : QColor(0xa1, 0x2a, 0x1f);
            row->setForeground(colPhase, colour);
            row->setForeground(colOutcome, colour);
        }
        if (at < outcomeTexts.size()) {
            row->setText(colOutcome, Text(outcomeTexts[at]));
            // The tooltip repeats the outcome so that text cut off by the column width can still
            // be read.
            row->setToolTip(colOutcome, row->text(colOutcome));
        }
    }
    ui_->lblTitle->setText(Text(title));
    ui_->edtReport->setPlainText(Text(report));
    ui_->edtReport->show();
    ui_->btnAbort->hide();
    ui_->btnClose->show();
    ui_->btnClose->setFocus();
    // Set before RunEnded is emitted, so handlers of that signal already see Ended() as true and
    // Esc now closes.
    ended_ = true;
    emit RunEnded();
}

void TFleetProgressDlg::RequestAbort()
{
    // Pressing Abort again, or pressing Esc after the run ends, emits nothing more.
    if (ended_ || aborting_)
        return;
    aborting_ = true;
    ui_->btnAbort->setEnabled(false);
    ui_->lblTitle->setText(FromCp(S_FleetAborting));
    emit AbortRequested();
}

// QDialog routes Esc and the close box here; while the run lasts, they become an abort request
// instead of closing.
void TFleetProgressDlg::reject()
{
    if (ended_)
        QDialog::reject();
    else
        RequestAbort();
}
