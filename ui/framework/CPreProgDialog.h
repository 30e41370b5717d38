// The small progress window of previews, thumbnails, index images and image processing: a bar
// and its percentage caption, made from window layout 209. Whoever holds progress calls
// SetProgress, which finds the open window by its layout number, so no pointer is passed round.
#pragma once

#include "classlib/LDialogBox.h"
#include "core/messages/ProgressWindows.h"

class CPreProgDialog : public LDialogBox {
public:
    static constexpr ClassIDT class_ID = 'Pred';

    explicit CPreProgDialog(LStream* inStream);
    ~CPreProgDialog() override;

    // Updates the open progress window, whatever object it is called on. With `inPercent`
    // the bar shows value x 100 / total (0 for a total of 0), else the value itself, and a
    // non-zero total becomes the bar's maximum (it stays for later calls). The caption reads
    // "<shown>%"; only a changed caption is redrawn, and a changed caption above 99 holds the
    // window half a second so that the full bar is seen.
    static void SetProgress(long inValue, unsigned long inTotal, unsigned char inPercent);

protected:
    void FinishCreateSelf() override;
};
