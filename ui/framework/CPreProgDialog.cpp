/*
 * Drives a small progress window: a bar, and a caption showing the same number as a percentage.
 * Creating the dialog gives the bar a 0 to 100 range, and later updates look the window and its
 * panes up afresh, so a call with no window open does nothing. The bar is set first, and the
 * caption is repainted only when its text differs.
 */
#include "ui/framework/CPreProgDialog.h"

#include "classlib/LControl.h"
#include "core/messages/ProgressWindows.h"
#include "toolbox/Timer.h"
#include "ui/framework/UUI.h"

#include <string>

CPreProgDialog::CPreProgDialog(LStream* inStream) : LDialogBox(inStream) {}

CPreProgDialog::~CPreProgDialog() = default;

void CPreProgDialog::FinishCreateSelf() {
    LDialogBox::FinishCreateSelf();
    if (auto* bar = dynamic_cast<LControl*>(FindPaneByID(kPreviewProgressBar))) {
        bar->SetMaxValue(100);
        bar->SetMinValue(0);
        bar->SetValue(0);
    }
}

void CPreProgDialog::SetProgress(long inValue, unsigned long inTotal, unsigned char inPercent) {
    LWindow* window = LWindow::FindWindowByID(kPreviewProgressWindowID);
    if (!window)
        return;
    auto* bar = dynamic_cast<LControl*>(window->FindPaneByID(kPreviewProgressBar));
    if (!bar)
        return;
    if (!inPercent && inTotal != 0)
        bar->SetMaxValue(SInt32(inTotal));
    long shown = inValue;
    // In percent mode 50 of 200 gives 50 x 100 / 200 = 25; the division drops the fraction, so 199
    // of 200 shows 99.
    if (inPercent) {
        // Unsigned as the caller's counts are; a total of 0 has no share to show.
        shown = inTotal == 0 ? 0
                             : long((static_cast<unsigned long>(inValue) * 100UL) / inTotal);
    }
    bar->SetValue(SInt32(shown));

    LPane* caption = window->FindPaneByID(kPreviewProgressCaption);
    if (!caption)
        return;
    Str255 text;
    fv::pstr::FromC((std::to_string(shown) + "%").c_str(), text);
    Str255 current;
    caption->GetDescriptor(current);
    if (fv::pstr::Equal(current, text))
        return;
    caption->SetDescriptor(text);
    caption->Refresh();
    UUI::UpdatePort(caption);
    if (shown > 99)
        Delay(kFinishedBarTicks, nullptr);
}
