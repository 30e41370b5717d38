// The image of a pane that is larger than its frame and scrolls in it: its size and scroll
// position, and the conversions between image coordinates (origin at the image's top-left)
// and the window-local coordinates the pane is drawn in. The image view and the rulers keep
// their pictures this way.
#pragma once

#include "classlib/LPane.h"

struct SPoint32 {
    SInt32 h = 0;
    SInt32 v = 0;
};

struct SDimension32 {
    SInt32 width = 0;
    SInt32 height = 0;
};

class CScrolledImage {
public:
    explicit CScrolledImage(LPane* pane) : mPane(pane) {}
    virtual ~CScrolledImage() = default;

    void GetImageSize(SDimension32& outSize) const { outSize = mImageSize; }
    void GetScrollPosition(SPoint32& outPos) const { outPos = mScrollPos; }
    virtual void ResizeImageTo(SInt32 inWidth, SInt32 inHeight, Boolean inRefresh);
    // Scrolls so that image point (left, top) shows at the frame's top-left.
    virtual void ScrollImageTo(SInt32 inLeft, SInt32 inTop, Boolean inRefresh);
    // Scrolls by the amounts, kept inside the image when it reconciles its overhang.
    virtual void ScrollPinnedImageBy(SInt32 inDh, SInt32 inDv, Boolean inRefresh);
    void SetReconcileOverhang(Boolean inReconcile) { mReconcileOverhang = inReconcile; }
    Boolean GetReconcileOverhang() const { return mReconcileOverhang; }

    // The image's top-left corner in window-local coordinates.
    Point ImageOrigin() const;
    Point ImageToLocal(SInt32 h, SInt32 v) const;
    SPoint32 LocalToImage(Point local) const;
    // The image's place in window-local coordinates.
    Rect ImageLocation() const;

protected:
    LPane* mPane;
    SDimension32 mImageSize{};
    SPoint32 mScrollPos{};
    Boolean mReconcileOverhang = true;
};
