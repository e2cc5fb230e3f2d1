#pragma once
// The register's alte taxe list in the PLU view: shown in the article
// grid's place (the view switches between the two), read from the register
// by "Load Alte Taxes" and sent back whole after every change by "Add
// Taxe", "Edit Taxe" and "Delete Taxe". The list logic is the core's
// (core/plu/AlteTaxeList.h).
//
// The pane drives widgets of the view's form, which keep their objectNames
// and their place there (AlteGrid, btnLoadAlteTaxes, btnAddTaxe,
// btnEditTaxe, btnDeleteTaxe): the language files find them in the view's
// section, in the form's order.

#include "core/plu/AlteTaxeList.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TAlteTaxeGridModel;
class TPluProgress;

class TAlteTaxePane : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QTableView* Grid;
        QPushButton* Load;
        QPushButton* Add;
        QPushButton* Edit;
        QPushButton* Delete;
        QLabel* Title;
        QLabel* Status;
        QProgressBar* Gauge;
    };
    // showMode puts the view into its tax list mode (the grid shown in the
    // articles' place, the tax commands shown); Load Alte Taxes runs it
    // first.
    TAlteTaxePane(const TWidgets& widgets, TPluProgress& progress, std::function<void()> showMode,
                  QObject* parent);
    ~TAlteTaxePane() override;

    // The list as the grid shows it.
    TAlteTaxeTable& MemData() { return memData_; }
    // The number the next send gives a row without one: the new tax's after
    // Add Taxe, the deleted tax's while Delete Taxe sends.
    int32_t PendingTaxeNumber() const { return pendingTaxeNumber_; }

    // The grid in the articles' place, or hidden.
    void ShowList(bool show);
    bool ListShown() const;
    // Shows or hides "Edit Taxe", "Delete Taxe" and "Add Taxe".
    void ShowCommands(bool show);
    // "Load Alte Taxes" and the three tax commands.
    void EnableCommands(bool enable);
    // The tax commands and the grid: off while any register operation of the
    // view runs.
    void EnableForOperation(bool enable);

public slots:
    void btnLoadAlteTaxesClick();
    void btnAddTaxeClick();
    void btnEditTaxeClick();
    void btnDeleteTaxeClick();

private:
    // Sends every row of the list (after each tax command).
    bool SaveAllTaxes();
    // The edit dialog in taxes mode for the current row.
    void EditAlteTaxe();
    std::vector<int> SelectedTaxeRows() const;

    TWidgets w_;
    QPointer<QTableView> grid_;
    TPluProgress& progress_;
    std::function<void()> showMode_;
    TAlteTaxeTable memData_;
    TAlteTaxeGridModel* model_;
    int32_t pendingTaxeNumber_ = 0;
};
