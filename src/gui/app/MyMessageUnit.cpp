/*
 * Builds a modal message box and runs it. The constructor sets the text, picks the picture by
 * kind, sizes the dialog from the label, adds the buttons and translates them, then centres the
 * box over the main window. AddButton lays the buttons out from the right edge. It also picks the
 * default button (first Yes or OK) and the Esc button (first No or Cancel). keyPressEvent maps Esc
 * and bare access letters onto those buttons. SetDefaultButton can later move the default, and
 * MyMessageDlg ties it all together, returning the value passed to done.
 */
#include "gui/app/MyMessageUnit.h"

#include "gui/app/AppPictures.h"
#include "gui/app/Application.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "ui_MyMessageUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <utility>
#include <QScreen>

namespace {

constexpr int kButtonWidth = 95;
constexpr int kButtonHeight = 36;
constexpr int kButtonStep = 97;
constexpr int kLabelLeft = 90;
constexpr int kLabelTop = 15;
constexpr int kImageWidth = 80;
constexpr int kBevelHeight = 5;
constexpr int kMinWidth = 300;

// Indexed directly by kind, so the order must match mtWarning through mtConfirmation.
const char* const kPictures[] = {"msg-warning.svg", "msg-error.svg", "msg-info.svg",
                                 "msg-question.svg"};

const char* const kButtonFace =
    "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, "
    "stop:1 #c8ccd2); border: 1px solid #8a929c; border-radius: 3px; padding: 2px 8px; }"
    "QPushButton:hover { border-color: #1f5fa8; }"
    "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
    "stop:0 #c8ccd2, stop:1 #ffffff); }"
    "QPushButton:default, QPushButton:focus { border: 2px solid #1f5fa8; }";

// The label shows CR LF as one line break.
QString LabelText(const std::string& text)
{
    // Lone CR is turned into a line break as well, so "a\rb" and "a\r\nb" both show two lines.
    QString q = FromCp(text);
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return q;
}

} // namespace

TMyMessageForm::TMyMessageForm(const std::string& text, std::uint8_t kind,
                               std::uint16_t buttons, QWidget* mainWindow)
    : QDialog(mainWindow), ui_(new Ui::TMyMessageForm)
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    if (mainWindow) {
        setWindowTitle(mainWindow->windowTitle());
        setFont(mainWindow->font());
        QPalette pal = palette();
        pal.setColor(QPalette::Window, mainWindow->palette().color(QPalette::Window));
        setPalette(pal);
    } else {
        setWindowTitle(QGuiApplication::applicationDisplayName());
    }
    // Only the label is bold at 10 pt; the buttons keep the font taken from the main window.
    QFont labelFont = font();
    labelFont.setPointSize(10);
    labelFont.setBold(true);
    ui_->MsgLabel->setFont(labelFont);

    const QString label = LabelText(text);
    ui_->MsgLabel->setText(label);
    // adjustSize must run before the layout below, which reads the label's own width and height.
    ui_->MsgLabel->adjustSize();

    // A kind of 4 or more fails this check and leaves Image empty instead of reading past the
    // table.
    if (kind < std::size(kPictures))
        ui_->Image->setPixmap(AppPicture(QLatin1String(kPictures[kind]), QSize(32, 32),
                                         devicePixelRatioF()));

    // Sizes follow the label: a 200x40 label with a 40 px panel gives max(200+110, 300) = 310 by
    // 40+40+60 = 140. The bevel then sits at y 95, and the image is 80 by 95.
    const int panelHeight = ui_->BtnPanel->height();
    const int height = ui_->MsgLabel->height() + panelHeight + 60;
    const int width = std::max(ui_->MsgLabel->width() + 110, kMinWidth);
    setFixedSize(width, height);
    ui_->MsgLabel->move(kLabelLeft, kLabelTop);
    // The panel gets its final width before any button exists, because AddButton places buttons
    // against this width.
    ui_->BtnPanel->setGeometry(0, height - panelHeight, width, panelHeight);
    ui_->Bevel1->setGeometry(0, height - panelHeight - kBevelHeight, width, kBevelHeight);
    ui_->Image->setGeometry(0, 0, kImageWidth, height - panelHeight - kBevelHeight);

    struct ButtonDef {
        std::uint16_t bit;
        const char* name;
        const char* caption;
        int result;
    };
    // Table order is creation order, so Yes is placed rightmost and Ignore leftmost among those
    // requested.
    static const ButtonDef kButtons[] = {
        {mbYes, "btnYes", "&Yes", mrYes},          {mbNo, "btnNo", "&No", mrNo},
        {mbOK, "btnOk", "&OK", mrOk},              {mbCancel, "btnCancel", "&Cancel", mrCancel},
        {mbAbort, "btnAbort", "&Abort", mrAbort},  {mbRetry, "btnRetry", "&Retry", mrRetry},
        {mbIgnore, "btnIgnore", "&Ignore", mrIgnore},
    };
    for (const ButtonDef& b : kButtons)
        if (buttons & b.bit)
            AddButton(b.name, b.caption, b.result);

    // The label is kept out of the language file: only the buttons translate.
    if (TLngINISupp* lng = AppLanguageSupport()) {
        // The label text is saved in label, so it can be put back after translation without going
        // through LabelText again.
        ui_->MsgLabel->clear();
        try {
            TranslateControl(*lng, this);
        } catch (const std::exception&) {
            // A language file that cannot be written must not swallow the
            // message itself: the box shows with the captions it has.
        }
        ui_->MsgLabel->setText(label);
    }

    // Centring comes last, once setFixedSize has fixed rect(), so the centre points line up.
    if (mainWindow) {
        const QRect over = mainWindow->frameGeometry();
        move(over.center() - rect().center());
    }
}

TMyMessageForm::~TMyMessageForm()
{
    delete ui_;
}

void TMyMessageForm::AddButton(const char* name, const char* caption, int result)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), ui_->BtnPanel);
    button->setObjectName(QLatin1String(name));
    button->setStyleSheet(QLatin1String(kButtonFace));
    // Counted before placing: with a 310 px panel, buttons land at x 211, 114, 17 and so on, each
    // 97 px further left.
    ++buttonCount_;
    button->setGeometry(ui_->BtnPanel->width() - buttonCount_ * kButtonStep - 2, 1, kButtonWidth,
                        kButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    // Only the first Yes or OK added becomes default; a later OK beside Yes stays plain.
    if (result == mrYes || result == mrOk) {
        if (!hasDefault_)
            button->setDefault(true);
        hasDefault_ = true;
    }
    // With Yes|No|Cancel, No is created before Cancel, so Esc presses No.
    if ((result == mrNo || result == mrCancel) && !cancelButton_)
        cancelButton_ = button;
    // The first button created, the rightmost, gets the focus unless SetDefaultButton moves it.
    if (buttonCount_ == 1)
        button->setFocus();
}

QLabel* TMyMessageForm::MsgLabel() const
{
    return ui_->MsgLabel;
}

QLabel* TMyMessageForm::Image() const
{
    return ui_->Image;
}

QWidget* TMyMessageForm::BtnPanel() const
{
    return ui_->BtnPanel;
}

void TMyMessageForm::reject()
{
    // Every rejection, including the close box, yields mrCancel even when no Cancel button exists.
    done(mrCancel);
}

void TMyMessageForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc belongs to the cancel button; without one it does nothing.
        if (cancelButton_)
            cancelButton_->click();
        event->accept();
        return;
    }
    // As in the system's own boxes, a button's access letter works without
    // Alt: the box holds nothing else that takes letters.
    const QString letter = event->text();
    // Shift is allowed, so an upper-case letter also works; case folding on both sides makes the
    // match case-blind.
    if ((event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier && letter.size() == 1 &&
        letter[0].isLetterOrNumber()) {
        for (QPushButton* button : ui_->BtnPanel->findChildren<QPushButton*>()) {
            const QString caption = button->text();
            // Only the first '&' of a caption counts; the first button in findChildren order with
            // that letter wins.
            const qsizetype amp = caption.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < caption.size() &&
                caption[amp + 1].toCaseFolded() == letter[0].toCaseFolded()) {
                button->click();
                event->accept();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

int MyMessageDlg(const std::string& text, std::uint8_t kind, std::uint16_t buttons)
{
    TMyMessageForm box(text, kind, buttons, ProgramMainWindow());
    // The box lives on the stack, so exec's result is the value the pressed button gave to done.
    return box.exec();
}

int MyMessageDlg(const std::string& text, std::uint8_t kind, std::uint16_t buttons, std::uint16_t defaultButton)
{
    TMyMessageForm box(text, kind, buttons, ProgramMainWindow());
    // Runs after the constructor, so it overrides the default and focus that AddButton chose.
    box.SetDefaultButton(defaultButton);
    return box.exec();
}

void TMyMessageForm::SetDefaultButton(std::uint16_t button)
{
    static const std::pair<std::uint16_t, const char*> kNames[] = {
        {mbYes, "btnYes"},     {mbNo, "btnNo"},       {mbOK, "btnOk"},        {mbCancel, "btnCancel"},
        {mbAbort, "btnAbort"}, {mbRetry, "btnRetry"}, {mbIgnore, "btnIgnore"},
    };
    for (const auto& [bit, name] : kNames) {
        if (bit != button)
            continue;
        auto* chosen = ui_->BtnPanel->findChild<QPushButton*>(QLatin1String(name));
        // A bit whose button was not requested leaves the default and focus as the constructor set
        // them. A value that combines several bits matches no entry and changes nothing.
        if (!chosen)
            return;
        for (QPushButton* other : ui_->BtnPanel->findChildren<QPushButton*>())
            other->setDefault(false);
        chosen->setDefault(true);
        chosen->setFocus();
    }
}
