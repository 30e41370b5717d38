/*
 * Creates a window from a layout, shows it on request, and at its end closes it and puts back the
 * port that was current before. A failed creation leaves the object usable but without a window.
 */
#include "core/messages/ShowDlog.h"

#include "classlib/LException.h"
#include "classlib/LWindow.h"
#include "classlib/UDesktop.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawPorts.h"

ShowDlog::ShowDlog(short layout, short* err, unsigned char show) : mLayout(layout) {
    if (err)
        *err = noErr;
    GetPort(&mSavedPort);
    try {
        mWindow = LWindow::CreateWindow(layout, nullptr);
    } catch (const LException&) {
        mWindow = nullptr;
    }
    if (!mWindow) {
        if (err)
            *err = memFullErr;
        return;
    }
    if (show) {
        mWindow->Show();
        mWindow->Activate();
        mWindow->UpdatePort();
    }
}

ShowDlog::~ShowDlog() {
    // Looked up by layout number, not through mWindow, since the user may have closed the window
    // already.
    if (LWindow* window = LWindow::FindWindowByID(mLayout)) {
        LWindow* top = UDesktop::FetchTopRegular();
        window->DoClose();
        UDesktop::Activate();
        if (top && top != window && GetWindowKind(top->GetMacWindow()) == kFrameworkWindowKind)
            top->UpdatePort();
    }
    if (mSavedPort && IsValidPort(mSavedPort))
        SetPort(mSavedPort);
}

LWindow* ShowDlog::LiveWindow() const {
    if (!mWindow)
        return nullptr;
    // mWindow is compared but not dereferenced, as it may point to a window that is gone.
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        if (LWindow::FetchWindowObject(w) == mWindow)
            return mWindow;
    }
    return nullptr;
}
