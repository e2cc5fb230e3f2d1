/*
 * A modal dialog that asks for one non-empty value under a caption, and optionally for a column
 * picked in a combo whose pick drives the caption through a callback. Both Execute overloads reset
 * the combo, set caption_ and go through Run, which clears the value field and runs exec().
 * showEvent then translates the window and puts caption_ back on the label. SearchForm hands out
 * one shared instance and makes it again if it was destroyed.
 */
#include "gui/plu/SearchUnit.h"

#include "gui/app/Application.h"
#include "gui/app/LngTranslate.h"
#include "ui_SearchUnit.h"

#include <QComboBox>
#include <QPointer>

TSearchForm::TSearchForm(QWidget* parent) : QDialog(parent), ui_(new Ui::TSearchForm)
{
    ui_->setupUi(this);
    MarkLanguageWindow(this);
    designCaption_ = ui_->lblCaption->text();
    connect(ui_->btnOk, &QPushButton::clicked, this, &TSearchForm::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &TSearchForm::reject);
    // captionOf_ is null while Execute refills the combo, so the signals from clear, addItems and
    // setCurrentIndex change nothing; index is -1 when the combo is emptied.
    connect(ui_->FieldCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!captionOf_ || index < 0)
            return;
        caption_ = captionOf_(index);
        ui_->lblCaption->setText(caption_);
    });
}

TSearchForm::~TSearchForm()
{
    delete ui_;
}

QLineEdit* TSearchForm::ValueEdit() const
{
    return ui_->ValueEdit;
}

QComboBox* TSearchForm::FieldCombo() const
{
    return ui_->FieldCombo;
}

bool TSearchForm::Execute(const QString& caption, QString& value)
{
    captionOf_ = nullptr;
    ui_->FieldCombo->clear();
    ui_->FieldCombo->hide();
    caption_ = caption;
    return Run(value);
}

bool TSearchForm::Execute(const QStringList& columns, int& chosen, const std::function<QString(int)>& captionOf,
                          QString& value)
{
    captionOf_ = nullptr;
    ui_->FieldCombo->clear();
    ui_->FieldCombo->addItems(columns);
    ui_->FieldCombo->setCurrentIndex(chosen);
    ui_->FieldCombo->show();
    caption_ = captionOf(chosen);
    // Installed only after the first pick is set, because the caption for that pick is taken on
    // the line above. It is cleared after the run, so later combo changes outside Execute do
    // nothing.
    captionOf_ = captionOf;
    const bool ok = Run(value);
    captionOf_ = nullptr;
    // chosen is written only on OK, so Cancel leaves the caller's index as it was.
    if (ok)
        chosen = ui_->FieldCombo->currentIndex();
    return ok;
}

bool TSearchForm::Run(QString& value)
{
    ui_->ValueEdit->clear();
    if (exec() != QDialog::Accepted)
        return false;
    value = ui_->ValueEdit->text();
    return true;
}

void TSearchForm::accept()
{
    if (ui_->ValueEdit->text().isEmpty()) {
        ui_->ValueEdit->setFocus();
        return;
    }
    QDialog::accept();
}

void TSearchForm::showEvent(QShowEvent* event)
{
    // The file gets the design caption, never a caller's text; the caller's
    // text is shown after the translation.
    ui_->lblCaption->setText(designCaption_);
    if (TLngINISupp* lng = AppLanguageSupport())
        RunHandler([&] { TranslateControl(*lng, this); });
    ui_->lblCaption->setText(caption_);
    ui_->ValueEdit->selectAll();
    ui_->ValueEdit->setFocus();
    QDialog::showEvent(event);
}

TSearchForm& SearchForm()
{
    // The QPointer turns null when the dialog is deleted, for instance together with its parent,
    // and the next call then makes a new one.
    static QPointer<TSearchForm> form;
    if (!form)
        form = new TSearchForm(ProgramMainWindow());
    return *form;
}
