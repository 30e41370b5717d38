/*
 * Builds a preview window around a caller's image, keeps the window for its own lifetime and takes
 * the image out of the view again before the window goes.
 */
#include "PreviewStandIn.h"

#include "PreviewWindow.h"
#include "pipeline/image/CImage.h"

namespace fv::test {

PreviewStandIn::PreviewStandIn(LCommander* super, CImage* image, short viewWidth, short viewHeight,
                               short left, short top) {
    fv::screens::PreviewWindow preview =
        fv::screens::MakePreviewWindow(super, viewWidth, viewHeight, 75, left, top);
    mWindow.reset(preview.window);
    const Rect& bounds = image->GetBounds();
    // The frame starts at 0 whatever the image's own origin, so only its width and height count.
    preview.view->SetImageFrame(
        TRect<double>(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top));
    preview.view->SetImage(image);
    mView = preview.view;
}

PreviewStandIn::~PreviewStandIn() {
    // This runs before mWindow is destroyed, while the view can still be reached.
    if (auto* view = dynamic_cast<CImageView*>(mView))
        view->SetImage(nullptr);
}

void PreviewStandIn::Redraw() {
    mView->Refresh();
    mWindow->UpdatePort();
}

} // namespace fv::test
