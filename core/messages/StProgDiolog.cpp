/*
 * Reports the advance of an operation in a window: each SetProgress call handles one pending
 * event, then turns the counts into a percentage for the bar and the caption. The bar is found by
 * window ID and the caption through LiveWindow, so a missing one does not stop the other's update.
 */
#include "core/messages/StProgDiolog.h"

#include "classlib/LControl.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LWindow.h"
#include "core/messages/ProgressWindows.h"
#include "toolbox/Timer.h"

#include <cstdio>

StProgDiolog::StProgDiolog(short layout, short* err, long hiddenPane, const unsigned char* title,
                           unsigned char show)
    : ShowDlog(layout, err, show) {
    if (!mWindow || hiddenPane == 0 || !title)
        return;
    if (LPane* pane = mWindow->FindPaneByID(hiddenPane))
        pane->Hide();
    mWindow->SetDescriptor(title);
    mWindow->Show();
    mWindow->Activate();
    mWindow->UpdatePort();
}

void StProgDiolog::SetProgress(long done, unsigned long total) {
    // Handling an event may close the window, so the lookups below come after it.
    if (LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher())
        dispatcher->ProcessNextEvent(0);
    unsigned long percent = 0;
    // Division rounds down: 199 of 200 gives 99, and 100 appears only when done reaches total.
    if (total != 0 && done > 0)
        percent = static_cast<unsigned long>(done) * 100 / total;

    if (LWindow* progress = LWindow::FindWindowByID(kPreviewProgressWindowID)) {
        if (auto* bar = dynamic_cast<LControl*>(progress->FindPaneByID(kPreviewProgressBar)))
            bar->SetValue(static_cast<SInt32>(percent > 0x7FFFFFFF ? 0x7FFFFFFF : percent));
    }
    LWindow* window = LiveWindow();
    LPane* caption = window ? window->FindPaneByID(kPreviewProgressCaption) : nullptr;
    if (!caption)
        return;
    char text[32];
    std::snprintf(text, sizeof(text), "%lu%%", percent);
    Str255 newText;
    fv::pstr::FromC(text, newText);
    Str255 shown;
    caption->GetDescriptor(shown);
    // An unchanged percentage costs no redraw, and a repeated 100 does not wait again.
    if (fv::pstr::Equal(shown, newText))
        return;
    caption->SetDescriptor(newText);
    caption->Refresh();
    window->UpdatePort();
    if (percent > 99)
        Delay(kFinishedBarTicks, nullptr);
}

void StProgDiolog::UpdatePort() {
    if (LWindow* window = LiveWindow())
        window->UpdatePort();
}
