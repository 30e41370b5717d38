/*
 * Creates the preferences window from its layout, deleting it if it is of another class, and
 * attaches the listener before the window is filled and shown.
 */
#include "ui/main/window/MainWindowPrefs.h"

#include "classlib/LWindow.h"
#include "ui/prefs/CPrefsWindow.h"

namespace fv::mainwindow {

bool OpenPrefsWindow(LCommander* super, const SPrefsData& data, LListener* listener) {
    LWindow* made = LWindow::CreateWindow(CPrefsWindow::kLayoutID, super);
    auto* window = dynamic_cast<CPrefsWindow*>(made);
    if (!window) {
        delete made;
        return false;
    }
    if (listener)
        window->AddListener(listener);
    window->Setup(data);
    window->Show();
    window->Select();
    return true;
}

} // namespace fv::mainwindow
