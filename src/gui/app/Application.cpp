/*
 * Routes every event through TApplication::notify, so an exception leaving a handler ends in an
 * error box and not in program termination.
 */
#include "gui/app/Application.h"

#include "gui/app/MyMessageUnit.h"
#include "core/base/EAbort.h"

#include <QMainWindow>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowGeneralError(error);
    } catch (...) {
        ShowGeneralError(std::runtime_error("Unknown error"));
    }
    // An event whose handler threw counts as not handled.
    return false;
}

void ShowGeneralError(const std::exception& error)
{
    if (dynamic_cast<const EAbort*>(&error))
        return;
    MyMessageDlg(error.what(), mtError, mbOK);
}

QWidget* ProgramMainWindow()
{
    QWidget* found = nullptr;
    // A later visible main window replaces an earlier find; otherwise the first one stays.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && (!found || w->isVisible()))
            found = w;
    }
    return found;
}
