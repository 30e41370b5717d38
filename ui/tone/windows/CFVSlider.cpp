/*
 * Maps a value range onto a horizontal track and back, and turns mouse tracking into broadcasts. A
 * press goes through StartTrack, later moves through ContinueTrack, and both reach MoveTo, which
 * stores, draws and then broadcasts. EndTrack sends the same message with a null parameter.
 */
#include "ui/tone/windows/CFVSlider.h"

#include "classlib/LException.h"
#include "classlib/LStream.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawGeometry.h"

#include <algorithm>

namespace {

constexpr SInt16 kThumbHeight = 16;
constexpr SInt32 kEdge = 7;

} // namespace

CFVSlider::CFVSlider(LStream* inStream) : CToneDragControl(inStream) {
    *inStream >> mMinValue >> mMaxValue >> mValue;
}

CFVSlider::CFVSlider(const SPaneInfo& inPaneInfo, SInt32 inMin, SInt32 inMax, SInt32 inValue)
    : CToneDragControl(inPaneInfo), mValue(inValue), mMinValue(inMin), mMaxValue(inMax) {}

void CFVSlider::FinishCreateSelf() {
    IconRef icon = CIconDB::GetIconDB() ? CIconDB::GetIconDB()->GetIcon(kThumbIcon) : nullptr;
    if (!icon) {
        // If MemError reports nothing, memFullErr stands in, so the exception does not carry
        // noErr.
        const OSErr err = MemError();
        throw LException(err != noErr ? err : OSErr(memFullErr));
    }
    mThumbIcon.Reset(icon);
}

void CFVSlider::SetValue(SInt32 inValue) {
    mValue = inValue;
    DrawNow();
}

void CFVSlider::GetHandleRect(Rect& outRect, SInt32 inValue) const {
    const SInt32 width = mFrame.right - mFrame.left;
    const SInt32 n = mMaxValue - mMinValue + 1;
    // A track 114 wide with values 0 to 99 has 100 usable pixels, so value 50 is centred at 7 + 50
    // = 57. An empty range puts the thumb at the left edge.
    const SInt32 centre = n > 0 ? kEdge + ((width - 2 * kEdge) * inValue) / n : kEdge;
    outRect = Rect{mFrame.top, SInt16(mFrame.left + centre - 8), mFrame.bottom,
                   SInt16(mFrame.left + centre + 7)};
}

SInt32 CFVSlider::DPtoLP(SInt32 inX) const {
    const SInt32 span = (mFrame.right - mFrame.left) - 2 * kEdge;
    const SInt32 n = mMaxValue - mMinValue + 1;
    const SInt32 value = span > 0 ? ((inX - kEdge) * n) / span : mMinValue;
    return std::clamp(value, mMinValue, mMaxValue);
}

Rect CFVSlider::ThumbArea(SInt32 inValue) const {
    Rect r;
    GetHandleRect(r, inValue);
    r.bottom = SInt16(r.top + kThumbHeight);
    // The 15-pixel handle grows to 16 on the right, or on the left where the frame ends.
    if (r.right + 1 <= mFrame.right)
        ++r.right;
    else
        --r.left;
    return r;
}

void CFVSlider::DrawIcons() {
    if (!mThumbIcon.Get())
        return;
    Rect thumb = ThumbArea(mValue);
    thumb.right = SInt16(thumb.left + kThumbHeight);
    PlotIconRef(&thumb, kAlignNone, IconTransform(), kIconServicesNormalUsageFlag, mThumbIcon.Get());
}

void CFVSlider::StartTrack(Point inLocal) {
    const Rect thumb = ThumbArea(mValue);
    // A press on the thumb leaves the value alone; a press elsewhere jumps there first.
    mTracking = PtInRect(inLocal, &thumb);
    if (mTracking)
        return;
    MoveTo(inLocal);
    mTracking = true;
}

bool CFVSlider::BeginDrag(Point inLocal) {
    StartTrack(inLocal);
    return true;
}

void CFVSlider::MoveTo(Point inLocal) {
    SetValue(DPtoLP(inLocal.h - mFrame.left));
    BroadcastMessage(mPaneID, &mValue);
}

void CFVSlider::ContinueTrack(Point inLocal) {
    MoveTo(inLocal);
}

void CFVSlider::EndTrack(Point) {
    BroadcastMessage(mPaneID, nullptr);
}
