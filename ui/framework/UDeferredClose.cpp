#include "ui/framework/UDeferredClose.h"

#include "classlib/LPeriodical.h"

namespace {

// Deletes itself after closing the window; a window that went meanwhile is not touched, as the
// closer only keeps the window's id and finds it again.
class CDeferredClose : public LPeriodical {
public:
    CDeferredClose(LWindow* inWindow) : mWindow(inWindow) { StartRepeating(); }
    void SpendTime(const EventRecord&) override {
        StopRepeating();
        if (StillThere())
            mWindow->DoClose();
        delete this;
    }

private:
    bool StillThere() const {
        // The window is looked for among the live windows rather than trusted.
        for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
            if (LWindow::FetchWindowObject(w) == mWindow)
                return true;
        return false;
    }
    LWindow* mWindow;
};

} // namespace

void fv::ui::CloseWindowLater(LWindow* inWindow) {
    if (!inWindow)
        return;
    inWindow->Hide();
    new CDeferredClose(inWindow);
}
