// The view around the preview area of the main window: a bevelled frame while the window is
// active and enabled, a dimmed one otherwise, grey around the preview panes, and a frame with
// a drop shadow around the preview while its scroller shows.
#pragma once

#include "classlib/LView.h"
#include "toolbox/QuickDraw.h"
#include "ui/main/window/ScanWindowPanes.h"

class CPreviewFrame : public LView {
public:
    static constexpr ClassIDT class_ID = 'PFrV';
    static constexpr PaneIDT kImageScroller = 'ImgS';

    explicit CPreviewFrame(LStream* inStream);
    explicit CPreviewFrame(const SPaneInfo& inPaneInfo);

    void ApplyForeAndBackColors() const;
    void GetForeAndBackColors(RGBColor* fore, RGBColor* back) const;

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;
};
