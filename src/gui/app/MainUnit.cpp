#include "gui/app/MainUnit.h"

#include "gui/app/Application.h"
#include "gui/app/AppPictures.h"
#include "core/app/ConstUnit.h"
#include "gui/app/EcrHelpers.h"
#include "gui/app/GuiText.h"
#include "gui/app/LngTranslate.h"
#include "gui/app/MyMessageUnit.h"
#include "core/app/MsgINISupp.h"
#include "core/base/IniFile.h"
#include "gui/ecrviews/EcrParamsUnit.h"
#include "gui/ecrviews/EcrSettingsUnit.h"
#include "gui/plu/PluListUnit.h"
#include "ui_MainUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <optional>

namespace {

constexpr const char* kDefaultLanguage = "*default*";

const char* const kStyleSheet = R"(
#pnlMenu {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #22364d, stop:1 #2f4a66);
}
#pnlMenu QToolButton {
  color: #e8eef5; border: 1px solid transparent; border-radius: 6px;
  font-weight: bold; padding-top: 6px;
}
#pnlMenu QToolButton:hover { background: rgba(255, 255, 255, 30); border-color: rgba(255, 255, 255, 60); }
#pnlMenu QToolButton:pressed, #pnlMenu QToolButton:checked {
  background: rgba(95, 168, 232, 90); border-color: #5fa8e8;
}
#pnlMenu QToolButton:disabled { color: #8796a6; }
#pnlTopPanel, #pnlBottomPanel { background: #ffffff; }
#pnlContentBackground {
  background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #f6f8fb, stop:1 #dfe6ef);
}
)";

// "l,t,r,b" into four numbers.
bool ParseRect(const std::string& text, int (&v)[4])
{
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        int n = 0;
        if (!TryStrToInt(parts[i].toStdString(), n))
            return false;
        v[i] = n;
    }
    return true;
}

int ScreenPixelsPerInch(const QWidget* w)
{
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), ui_(new Ui::TMainForm)
{
    InitAppResources();
    ui_->setupUi(this);
    SetAppLanguageSupport(&lng_);

    setStyleSheet(QLatin1String(kStyleSheet));
    ui_->btnPlues->setIcon(QIcon(AppPicture(QStringLiteral("plues.svg"), QSize(48, 48))));
    ui_->btnEcrSettings->setIcon(
        QIcon(AppPicture(QStringLiteral("ecrsettings.svg"), QSize(48, 48))));
    ui_->btnSettings->setIcon(QIcon(AppPicture(QStringLiteral("settings.svg"), QSize(48, 48))));
    ui_->imgLogoImage->setPixmap(AppPicture(QStringLiteral("logo.svg"), QSize(128, 36)));
    QPalette versionPalette = ui_->lblVersionLabel->palette();
    versionPalette.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    ui_->lblVersionLabel->setPalette(versionPalette);

    connect(ui_->btnPlues, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnPluesClick(); }); });
    connect(ui_->btnEcrSettings, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnEcrSettingsClick(); }); });
    connect(ui_->btnSettings, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnSettingsClick(); }); });
    connect(ui_->LanguageCombo, &QComboBox::activated, this,
            [this] { RunHandler([this] { LanguageComboPicked(); }); });

    FormCreate();
}

TMainForm::~TMainForm()
{
    if (!placementWritten_)
        WritePlacement();
    DropCurrentView();
    if (AppLanguageSupport() == &lng_)
        SetAppLanguageSupport(nullptr);
    delete ui_;
}

void TMainForm::FormCreate()
{
    viewKind_ = TViewKind::None;
    view_ = nullptr;
    appDir_ = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    FillLanguageList();
    LoadProgramSettings();
    UpdateNavigation();

    const QString name = LanguageNameOf(FromCp(Set_LanguageFile));
    if (name.isEmpty())
        return;
    const int index = ui_->LanguageCombo->findText(name, Qt::MatchFixedString);
    if (index < 0) {
        Set_LanguageFile.clear();
        WriteProgramSettings();
        return;
    }
    ui_->LanguageCombo->setCurrentIndex(index);
    appliedLanguage_ = ui_->LanguageCombo->itemData(index).toString();
    // Creation goes on without the language, as after any handler error.
    RunHandler([this] { LanguageComboChange(); });
}

void TMainForm::FillLanguageList()
{
    QComboBox* combo = ui_->LanguageCombo;
    combo->clear();
    // The program's own texts are always one of the choices, selected until
    // a language file applies: the user can always go back to them.
    combo->addItem(QLatin1String(kDefaultLanguage));
    combo->setCurrentIndex(0);
    const QDir dir(QFile::decodeName(QByteArray::fromStdString(ConfigDir())));
    // Every entry of the folder, whatever its attributes, folders included.
    const QStringList all = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& file : all) {
        if (!file.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive))
            continue;
        const QString name = LanguageNameOf(file);
        // The file's own name goes along: the extension may be spelled in
        // another case than ".lng", and the file system tells them apart.
        if (!name.isEmpty())
            combo->addItem(name, file);
    }
}

QString TMainForm::LanguageNameOf(const QString& path)
{
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.left(dot);
}

void TMainForm::LanguageComboChange()
{
    QComboBox* combo = ui_->LanguageCombo;
    if (combo->currentIndex() < 0)
        return;
    const QString item = combo->currentText();
    if (item != QLatin1String(kDefaultLanguage)) {
        const QString file = combo->currentData().toString();
        const std::string path = ConfigDir() + QFile::encodeName(file).toStdString();
        lng_.SetLanguageFile(path);
        LoadMessages(path);
        TranslateControl(lng_, this);
        if (view_) {
            TranslateControl(lng_, view_);
            // Views that take captions from the catalogue take the new texts.
            QEvent changed(QEvent::LanguageChange);
            QCoreApplication::sendEvent(view_, &changed);
        }
    }
    ui_->lblVersionLabel->setText(QStringLiteral("Version : ") + GetFileVersionText());
}

void TMainForm::LanguageComboPicked()
{
    QComboBox* combo = ui_->LanguageCombo;
    if (combo->currentIndex() < 0)
        return;
    // The built-in entry carries no file.
    const QString file = combo->currentData().toString();
    const std::optional<std::string> setting = file.isEmpty() ? std::optional<std::string>("") : ToCp(file);
    // A name the settings' code page cannot hold applies for this run only.
    if (setting && QString::compare(FromCp(*setting), FromCp(Set_LanguageFile), Qt::CaseInsensitive) != 0) {
        Set_LanguageFile = *setting;
        if (!WriteProgramSettings())
            MyMessageDlg(S_Error_SaveSettings + "\r\n" + SettingsError(), mtError, mbOK);
    }
    if (file == appliedLanguage_)
        return;
    if (file.isEmpty()) {
        // Every window translated so far would have to be built anew to
        // show its design captions again; a restart does exactly that.
        MyMessageDlg(S_LanguageAfterRestart, mtInformation, mbOK);
        return;
    }
    // Keys the new file lacks are written into it with the program's own
    // texts, not with those of the language left.
    RestoreBuiltInMessages();
    appliedLanguage_ = file;
    LanguageComboChange();
}

void TMainForm::FormShow()
{
    ui_->lblVersionLabel->setText(QStringLiteral("Version : ") + GetFileVersionText());
}

QString TMainForm::GetFileVersionText()
{
    return QStringLiteral(APP_VERSION_TEXT);
}

void TMainForm::showEvent(QShowEvent* event)
{
    if (!placementRead_) {
        placementRead_ = true;
        ReadPlacement();
    }
    if (!event->spontaneous())
        FormShow();
    QMainWindow::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!MayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        WritePlacement();
}

bool TMainForm::MayClose()
{
    TPluListFrame* plu = PluView();
    if (closeWhenIdle_) {
        if (viewBusy_ || (plu && plu->Busy()))
            return false;
        // The abort kept the list; its own changes still get their question.
        closeWhenIdle_ = false;
        if (MayLeaveCurrentView())
            return true;
        // The user stays after all: the view works as before.
        if (plu)
            plu->CancelClose();
        return false;
    }
    if (viewBusy_) {
        // Closing the box is no consent: the operation goes on.
        if (MyMessageDlg(S_CloseDuringTransfer, mtConfirmation, mbYes | mbNo, mbNo) != mrYes)
            return false;
        closeWhenIdle_ = true;
        if (plu)
            plu->AbortForClose();
        return false;
    }
    return MayLeaveCurrentView();
}

void TMainForm::ReadPlacement()
{
    const TIniFile ini(SettingsFileName());
    if (ini.ReadInteger(kMainSection, "PixelsPerInch", 0) != ScreenPixelsPerInch(this))
        return;
    int r[4];
    if (!ParseRect(ini.ReadString(kMainSection, "NormPos", ""), r) || r[0] >= r[2])
        return;
    const QRect stored(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1));
    // A position on a screen that is gone would leave the window out of
    // reach: then only the size is taken.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(stored);
    if (onScreen)
        setGeometry(stored);
    else
        resize(stored.size());
}

void TMainForm::WritePlacement()
{
    placementWritten_ = true;
    const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    const int showCmd = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    TIniFile ini(SettingsFileName());
    ini.WriteInteger(kMainSection, "Flags", 0);
    ini.WriteInteger(kMainSection, "ShowCmd", showCmd);
    ini.WriteInteger(kMainSection, "PixelsPerInch", ScreenPixelsPerInch(this));
    ini.WriteString(kMainSection, "MinMaxPos", "-1,-1,-1,-1");
    ini.WriteString(kMainSection, "NormPos",
                    QStringLiteral("%1,%2,%3,%4")
                        .arg(normal.left())
                        .arg(normal.top())
                        .arg(normal.left() + normal.width())
                        .arg(normal.top() + normal.height())
                        .toStdString());
    std::string error;
    // Nothing to tell the user on the way out: the position is a comfort.
    ini.UpdateFile(error);
}

TPluListFrame* TMainForm::PluView() const
{
    return viewKind_ == TViewKind::Plu ? static_cast<TPluListFrame*>(view_) : nullptr;
}

TEcrParamsFrame* TMainForm::EcrParamsView() const
{
    return viewKind_ == TViewKind::EcrParams ? static_cast<TEcrParamsFrame*>(view_) : nullptr;
}

TEcrSettingsFrame* TMainForm::EcrSettingsView() const
{
    return viewKind_ == TViewKind::EcrSettings ? static_cast<TEcrSettingsFrame*>(view_) : nullptr;
}

bool TMainForm::MayLeaveCurrentView()
{
    TPluListFrame* plu = PluView();
    return !plu || plu->AskDiscardChanges();
}

bool TMainForm::CloseCurrentView()
{
    if (!MayLeaveCurrentView())
        return false;
    DropCurrentView();
    return true;
}

void TMainForm::DropCurrentView()
{
    if (view_) {
        if (TPluListFrame* plu = PluView())
            plu->DonePluView();
        QWidget* view = view_;
        view_ = nullptr;
        viewKind_ = TViewKind::None;
        view->hide();
        delete view;
        viewBusy_ = false;
        UpdateNavigation();
    }
}

template <class TView> void TMainForm::PlaceView(TView* view, TViewKind kind)
{
    if constexpr (requires { &TView::BusyChanged; })
        connect(view, &TView::BusyChanged, this, [this](bool busy) {
            viewBusy_ = busy;
            SetNavigationEnabled(!busy);
            // Once the operation the user chose to abort has unwound.
            if (!busy && closeWhenIdle_)
                QTimer::singleShot(0, this, &QWidget::close);
        });
    // Over the content area, covering the logo and the version line.
    auto* grid = static_cast<QGridLayout*>(ui_->centralwidget->layout());
    grid->addWidget(view, 0, 1);
    view->raise();
    view_ = view;
    viewKind_ = kind;
    UpdateNavigation();
    // The next start opens this view. A comfort, like the window's
    // position: a file that cannot be written costs only that.
    const std::string name = view->objectName().toStdString();
    if (name != Set_LastView) {
        Set_LastView = name;
        WriteViewSettings();
    }
}

void TMainForm::SetNavigationEnabled(bool enabled)
{
    ui_->pnlMenu->setEnabled(enabled);
}

void TMainForm::UpdateNavigation()
{
    ui_->btnPlues->setChecked(viewKind_ == TViewKind::Plu);
    ui_->btnEcrSettings->setChecked(viewKind_ == TViewKind::EcrParams);
    ui_->btnSettings->setChecked(viewKind_ == TViewKind::EcrSettings);
}

void TMainForm::OpenFirstView()
{
    RunHandler([this] {
        // What the info read would have set: the PLU view's send check
        // needs the limits before any register is asked.
        SetRegisterPluLimits();
        if (Set_LastView == "EcrSettingsFrame")
            OpenEcrSettingsView();
        else if (Set_LastView == "EcrParamsFrame")
            OpenEcrParamsView();
        else
            OpenPluView();
    });
}

void TMainForm::btnPluesClick()
{
    UpdateNavigation();
    ConnectAndReadEcrInfo();
    OpenPluView();
}

void TMainForm::OpenPluView()
{
    if (TPluListFrame* plu = PluView()) {
        plu->ShowPluListMode();
        return;
    }
    if (!CloseCurrentView())
        return;
    auto* plu = new TPluListFrame(ui_->centralwidget);
    PlaceView(plu, TViewKind::Plu);
    TranslateControl(lng_, plu);
    plu->show();
    QCoreApplication::processEvents();
    plu->InitPluView();
    ConfiguredEcrDevice();
}

void TMainForm::btnEcrSettingsClick()
{
    UpdateNavigation();
    // Whether the PLU list may go is asked before the register is.
    if (viewKind_ != TViewKind::EcrParams && !MayLeaveCurrentView())
        return;
    ConnectAndReadEcrInfo();
    if (viewKind_ == TViewKind::EcrParams)
        return;
    OpenEcrParamsView();
}

void TMainForm::OpenEcrParamsView()
{
    ConfiguredEcrDevice();
    DropCurrentView();
    auto* params = new TEcrParamsFrame(ui_->centralwidget);
    PlaceView(params, TViewKind::EcrParams);
    TranslateControl(lng_, params);
    params->show();
}

void TMainForm::btnSettingsClick()
{
    UpdateNavigation();
    if (viewKind_ == TViewKind::EcrSettings)
        return;
    OpenEcrSettingsView();
}

void TMainForm::OpenEcrSettingsView()
{
    if (!CloseCurrentView())
        return;
    auto* settings = new TEcrSettingsFrame(ui_->centralwidget);
    PlaceView(settings, TViewKind::EcrSettings);
    TranslateControl(lng_, settings);
    settings->LoadSettingsIntoView();
    settings->show();
}
