/*
 * Builds the preview's pane tree in a window whose size follows from the wanted view size. Sizes
 * are worked out from the view outward, while the panes are made from the window inward, because
 * each one is placed in a superview that must exist already. The rulers come last, since they take
 * the finished view. The caller gets pointers to the window and its panes in one struct.
 */
#include "PreviewWindow.h"

namespace fv::screens {

namespace {

constexpr short kMargin = 10;    // between the window and the preview frame
constexpr short kInset = 8;      // between the preview frame and its image area
constexpr short kRuler = 16;     // ruler thickness
constexpr short kBar = CImageScroller::kBarBreadth;

} // namespace

PreviewWindow MakePreviewWindow(LCommander* inSuper, short viewWidth, short viewHeight,
                                double dpi, short inLeft, short inTop) {
    PreviewWindow p;
    // The scroller's frame is a pixel around the view.
    const short scrollerWidth = short(viewWidth + 2), scrollerHeight = short(viewHeight + 2);
    const short areaWidth = short(kRuler + scrollerWidth), areaHeight = short(kRuler + scrollerHeight);
    // The 4 is two pixels on each side, matching the area's offset of kInset + 2 below. A view 400
    // wide gives a scroller of 402, an area of 418, a frame of 438 and a window of 458.
    const short frameWidth = short(areaWidth + 2 * kInset + 4);
    const short frameHeight = short(areaHeight + 2 * kInset + 4);
    SPaneInfo info;
    info.left = inLeft;
    info.top = inTop;
    info.width = short(frameWidth + 2 * kMargin);
    info.height = short(frameHeight + 2 * kMargin);
    SWindowInfo windowInfo;
    const char title[] = "Preview";
    windowInfo.title[0] = sizeof title - 1;
    for (size_t i = 0; i + 1 < sizeof title; ++i)
        windowInfo.title[i + 1] = static_cast<unsigned char>(title[i]);
    p.window = new LWindow(info, windowInfo, inSuper);
    p.frame = new CPreviewFrame(
        PaneInfoIn(p.window, 'PFrm', kMargin, kMargin,
                   frameWidth, frameHeight));
    p.area = new LView(PaneInfoIn(p.frame, kImageArea, kInset + 2, kInset + 2,
                                  areaWidth, areaHeight));
    p.scroller = new CImageScroller(PaneInfoIn(p.area, CPreviewFrame::kImageScroller, kRuler,
                                               kRuler, scrollerWidth, scrollerHeight));
    // Made with the bars' room; it grows into it when the scroller hides them.
    p.view = new CImageView(PaneInfoIn(p.scroller, CImageView::class_ID, 1, 1,
                                       short(viewWidth - kBar), short(viewHeight - kBar)));
    p.view->SetSuperCommander(p.window);
    p.view->FinishCreate();
    // The extra pixel past kRuler matches the view's offset of 1 in the scroller, so both rulers
    // start level with the view's first pixel.
    p.horizontalRuler = new CRuler(PaneInfoIn(p.area, 'RulH', kRuler + 1, 0, viewWidth, kRuler),
                                   p.view, kRulerHorizontal);
    p.verticalRuler = new CRuler(PaneInfoIn(p.area, 'RulV', 0, kRuler + 1, kRuler, viewHeight),
                                 p.view, kRulerVertical);
    for (CRuler* ruler : {p.horizontalRuler, p.verticalRuler}) {
        ruler->FinishCreate();
        ruler->SetUnit(kRulerInches);
        ruler->SetViewDPI(dpi);
        ruler->SetZoom(1.0);
        ruler->AdjustRuler(false);
    }
    return p;
}

} // namespace fv::screens
