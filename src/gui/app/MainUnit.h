#pragma once
// The main window: the navigation column, the content area with its one
// view, and below it the version line and the language selector. It owns
// the current view and the program's one language support object.

#include "core/app/LngINISupp.h"

#include <QMainWindow>
#include <memory>

class TPluListFrame;
class TEcrParamsFrame;
class TEcrSettingsFrame;

namespace Ui {
class TMainForm;
}

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    enum class TViewKind { None, Plu, EcrParams, EcrSettings };

    // Runs FormCreate: reads the settings, lists the language files and
    // applies the language of the settings.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // File-name part of path without its last "." and what follows; a name
    // without any "." gives the empty text.
    static QString LanguageNameOf(const QString& path);
    // The executable's version, e.g. "1.0.0.0".
    static QString GetFileVersionText();

    TLngINISupp& LngSupport() { return lng_; }
    // The executable's folder, with a trailing '/'.
    const QString& AppDir() const { return appDir_; }

    TViewKind CurrentViewKind() const { return viewKind_; }
    QWidget* CurrentView() const { return view_; }
    TPluListFrame* PluView() const;
    TEcrParamsFrame* EcrParamsView() const;
    TEcrSettingsFrame* EcrSettingsView() const;

    // Destroys the current view (the PLU view after DonePluView) and
    // returns true; false, with the view left as it is, when the PLU list
    // holds unsent, unsaved changes and the user chose to keep them.
    bool CloseCurrentView();

    // The navigation column, switched off while a view is busy with the
    // register (the view's BusyChanged signal).
    void SetNavigationEnabled(bool enabled);

    // The first screen, once the window is shown: the view the user was in
    // last (Set_LastView), the PLU view at the first start. The register is
    // not asked: the first command that needs it does, so a register that
    // is missing greets nobody with an error box at start.
    void OpenFirstView();

public slots:
    // The event handlers. An error escapes them to the caller; the window's
    // own buttons and selector run them through RunHandler, which shows it.
    void btnPluesClick();
    void btnEcrSettingsClick();
    void btnSettingsClick();
    void LanguageComboChange();
    // The user picked an entry of the selector: the setting names it from
    // now on, and a language file applies at once to this window, the view
    // and every window shown later; the program's own texts (*default*) come
    // back at the next start, which a box says.
    void LanguageComboPicked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FillLanguageList();
    // Puts view over the content area as the current view; a view that
    // tells when it is busy (a signal BusyChanged(bool)) switches the
    // navigation column off meanwhile.
    template <class TView> void PlaceView(TView* view, TViewKind kind);
    // The views made and shown, the current one gone first (the callers
    // decide whether it may go and whether the register is asked).
    void OpenPluView();
    void OpenEcrParamsView();
    void OpenEcrSettingsView();
    void UpdateNavigation();
    // Destroys the current view without a question.
    void DropCurrentView();
    // True when the current view may go: the PLU view asks when its list
    // holds unsent, unsaved changes.
    bool MayLeaveCurrentView();
    // Asked when the window is to close: true when it may close now. While
    // a view's operation runs, Yes aborts it and the window closes once it
    // ended (false now); otherwise the PLU view's changes are the question.
    bool MayClose();
    // Section MAIN of the settings file: the window's position.
    void ReadPlacement();
    void WritePlacement();

    Ui::TMainForm* ui_;
    TLngINISupp lng_;
    QString appDir_;
    // The file name of the language applied (empty: the built-in texts).
    QString appliedLanguage_;
    QWidget* view_ = nullptr;
    TViewKind viewKind_ = TViewKind::None;
    // The current view's BusyChanged state.
    bool viewBusy_ = false;
    // The user agreed to close while an operation ran: the window closes,
    // without further questions, as soon as the view is idle.
    bool closeWhenIdle_ = false;
    bool placementRead_ = false;
    bool placementWritten_ = false;
};
