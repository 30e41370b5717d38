// The preview area of the scanning window on its own: the preview frame around the image area,
// the two rulers and the scroller with the image view in it. The screens tool shows it, and the
// preview's display test and benchmark drive it.
#pragma once

#include "classlib/LWindow.h"
#include "ui/main/preview/CImageScroller.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/preview/CRuler.h"

namespace fv::screens {

struct PreviewWindow {
    LWindow* window = nullptr; // owns the panes
    CPreviewFrame* frame = nullptr;
    LView* area = nullptr;
    CImageScroller* scroller = nullptr;
    CImageView* view = nullptr;
    CRuler* horizontalRuler = nullptr;
    CRuler* verticalRuler = nullptr;
};

// A window whose unzoomed view is `viewWidth` x `viewHeight` pixels, at the given content
// position; finished, with inch rulers at `dpi`, not yet shown.
PreviewWindow MakePreviewWindow(LCommander* inSuper, short viewWidth, short viewHeight,
                                double dpi, short inLeft = 60, short inTop = 60);

} // namespace fv::screens
