#pragma once
// The search dialog: asks for one value under a caption the caller gives,
// and, when the caller offers columns, which column to search in. One dialog
// serves the whole program (SearchForm()); every use starts with an empty
// value.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;

namespace Ui {
class TSearchForm;
}

class TSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* parent = nullptr);
    ~TSearchForm() override;

    // Shows the dialog modally with caption above an empty value field.
    // True and the value on OK; false on Cancel (value untouched).
    bool Execute(const QString& caption, QString& value);
    // The same with the columns to search in, listed by their titles, chosen
    // (an index into columns) picked at first; the caption is captionOf the
    // column picked and follows a new pick. On OK chosen is the column picked.
    bool Execute(const QStringList& columns, int& chosen, const std::function<QString(int)>& captionOf,
                 QString& value);

    QLineEdit* ValueEdit() const;
    QComboBox* FieldCombo() const;

public slots:
    // OK with an empty value keeps the dialog open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::TSearchForm* ui_;
    bool Run(QString& value);

    QString designCaption_;
    QString caption_;
    std::function<QString(int)> captionOf_;
};

// The program's one search dialog, made on first use, a child of the main
// window when there is one.
TSearchForm& SearchForm();
