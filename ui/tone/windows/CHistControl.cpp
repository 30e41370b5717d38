/*
 * Turns three levels into handle positions on a strip and mouse positions back into levels, and
 * keeps the midtone's relative place when an end handle moves. A drag runs through StartTrack,
 * ContinueTrack and EndTrack, with mTrackHandle holding the grabbed handle between them.
 * mMidRatio, the whole span divided by its shadow-to-midtone part, is learned in SetMidtone and
 * applied in PlaceMidtone.
 */
#include "ui/tone/windows/CHistControl.h"

#include "classlib/LException.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SInt16 kIconSize = 16;
constexpr SInt16 kEdge = 7;

} // namespace

CHistControl::CHistControl(LStream* inStream) : CToneDragControl(inStream) {}

CHistControl::CHistControl(const SPaneInfo& inPaneInfo) : CToneDragControl(inPaneInfo) {}

void CHistControl::FinishCreateSelf() {
    CIconDB* registry = CIconDB::GetIconDB();
    IconRef shadow = registry ? registry->GetIcon(kShadowIcon) : nullptr;
    IconRef midtone = registry ? registry->GetIcon(kMidtoneIcon) : nullptr;
    IconRef highlight = registry ? registry->GetIcon(kHighlightIcon) : nullptr;
    // All three icons are looked up before a holder takes one, so a missing icon throws with the
    // holders untouched. MemError can still be noErr here; memFullErr then keeps the exception
    // from carrying a success code.
    if (!shadow || !midtone || !highlight) {
        const OSErr err = MemError();
        throw LException(err != noErr ? err : OSErr(memFullErr));
    }
    mShadowIcon.Reset(shadow);
    mMidtoneIcon.Reset(midtone);
    mHighlightIcon.Reset(highlight);
}

// The track leaves kEdge pixels free at both ends. In a strip 270 wide it is 256 pixels long, so
// level 128 lands at 135 and DPtoLP(135) gives 128 again.
SInt16 CHistControl::LPtoDP(uint8_t inLevel) const {
    return SInt16((mFrame.right - mFrame.left - 2 * kEdge) * inLevel / 256 + kEdge);
}

uint8_t CHistControl::DPtoLP(SInt16 inH) const {
    const int span = mFrame.right - mFrame.left - 2 * kEdge;
    if (span <= 0)
        return 0;
    return uint8_t(std::clamp((inH * 256 - 256 * kEdge) / span, 0, 255));
}

void CHistControl::GetHandleRect(Rect& outRect, uint8_t inLevel) const {
    const SInt16 c = SInt16(mFrame.left + LPtoDP(inLevel));
    outRect = Rect{mFrame.top, SInt16(c - 7), mFrame.bottom, SInt16(c + 8)};
}

Rect CHistControl::IconArea(uint8_t inLevel) const {
    Rect r;
    GetHandleRect(r, inLevel);
    return Rect{mFrame.top, r.left, SInt16(mFrame.top + kIconSize), SInt16(r.left + kIconSize)};
}

// Shadow 0, highlight 200 and the initial ratio 256/129 give 100.8, rounded to 101. SetMidtone
// gets false so that the ratio stays as learned; relearning it from a rounded or gap-limited
// midtone would let the handle drift during a drag.
void CHistControl::PlaceMidtone() {
    int mid = mShadow;
    if (mHighlight != mShadow)
        mid = uint8_t(mShadow + int(std::trunc(0.5 + (mHighlight - mShadow) / mMidRatio)));
    if (mid < mShadow + kMidGap)
        mid = mShadow + kMidGap;
    else if (mid > mHighlight - kMidGap)
        mid = mHighlight - kMidGap;
    SetMidtone(uint8_t(mid), false);
    BroadcastMessage(msg_MidtoneChanged, &mMidtone);
}

void CHistControl::SetShadow(uint8_t inLevel, bool inAdjustMidtone) {
    mShadow = inLevel;
    if (inAdjustMidtone)
        PlaceMidtone();
    Refresh();
}

void CHistControl::SetHighlight(uint8_t inLevel, bool inAdjustMidtone) {
    mHighlight = inLevel;
    if (inAdjustMidtone)
        PlaceMidtone();
    Refresh();
}

void CHistControl::SetMidtone(uint8_t inLevel, bool inUpdateRatio) {
    mMidtone = inLevel;
    // A midtone lying on the shadow would divide by zero, so the old ratio stays.
    if (inUpdateRatio && mMidtone != mShadow)
        mMidRatio = double(mHighlight - mShadow) / double(mMidtone - mShadow);
    Refresh();
}

CHistControl::EHandle CHistControl::StartTrack(Point inLocal) {
    // The reverse of the drawing order in DrawIcons: where handles overlap, the one drawn on top
    // is grabbed.
    const std::pair<EHandle, uint8_t> order[] = {
        {kHighlight, mHighlight}, {kMidtone, mMidtone}, {kShadow, mShadow}};
    mTrackHandle = kNone;
    for (const auto& [handle, level] : order) {
        const Rect area = IconArea(level);
        if (PtInRect(inLocal, &area)) {
            mTrackHandle = handle;
            break;
        }
    }
    return mTrackHandle;
}

void CHistControl::ContinueTrack(Point inLocal) {
    const int level = DPtoLP(SInt16(inLocal.h - mFrame.left));
    switch (mTrackHandle) {
    case kShadow:
        // With the highlight at 200, a pointer at level 195 leaves the shadow at 190. The call
        // broadcasts the carried midtone before the shadow message goes out.
        SetShadow(uint8_t(level > mHighlight - kEndGap ? mHighlight - kEndGap : level), true);
        BroadcastMessage(msg_ShadowChanged, &mShadow);
        break;
    case kMidtone:
        SetMidtone(uint8_t(std::clamp(level, mShadow + kMidGap, mHighlight - kMidGap)), true);
        BroadcastMessage(msg_MidtoneChanged, &mMidtone);
        break;
    case kHighlight:
        SetHighlight(uint8_t(level < mShadow + kEndGap ? mShadow + kEndGap : level), true);
        BroadcastMessage(msg_HighlightChanged, &mHighlight);
        break;
    case kNone:
        return;
    }
    DrawNow();
}

void CHistControl::EndTrack(Point) {
    BroadcastMessage(msg_DragEnded, nullptr);
}

void CHistControl::DrawIcons() {
    const std::pair<const CIconRefHolder*, uint8_t> handles[] = {
        {&mShadowIcon, mShadow}, {&mMidtoneIcon, mMidtone}, {&mHighlightIcon, mHighlight}};
    for (const auto& [icon, level] : handles) {
        if (!icon->Get())
            continue;
        Rect area = IconArea(level);
        PlotIconRef(&area, kAlignNone, IconTransform(), kIconServicesNormalUsageFlag, icon->Get());
    }
}
