// The strip of three handles under the histogram of the histogram window: shadow, midtone and
// highlight, each at a level 0-255. Dragging keeps the shadow at least 10 below the highlight
// and the midtone at least 5 inside both; an end handle moving carries the midtone along so
// that it keeps its relative place between them.
//
// Broadcasts 'Shch', 'Mich' and 'Hich' (a pointer to the 8-bit level) at every drag step of
// the shadow, midtone and highlight handle, 'Mich' also when an end handle carries the
// midtone along, and 'Hsch' (no parameter) when a drag that moved sideways ends.
#pragma once

#include "ui/framework/CIconDB.h"
#include "ui/tone/windows/CToneDragControl.h"

#include <cstdint>

class CHistControl : public CToneDragControl {
public:
    static constexpr ClassIDT class_ID = 'HstC';
    static constexpr MessageT msg_ShadowChanged = 'Shch';
    static constexpr MessageT msg_MidtoneChanged = 'Mich';
    static constexpr MessageT msg_HighlightChanged = 'Hich';
    static constexpr MessageT msg_DragEnded = 'Hsch';
    static constexpr SInt32 kShadowIcon = 20108;
    static constexpr SInt32 kMidtoneIcon = 20109;
    static constexpr SInt32 kHighlightIcon = 20110;
    // The least distances the handles keep while dragged.
    static constexpr int kEndGap = 10;
    static constexpr int kMidGap = 5;

    enum EHandle : uint32_t { kNone = 0, kShadow = 1, kMidtone = 2, kHighlight = 3 };

    explicit CHistControl(LStream* inStream);
    explicit CHistControl(const SPaneInfo& inPaneInfo);

    void SetShadow(uint8_t inLevel, bool inAdjustMidtone);
    void SetHighlight(uint8_t inLevel, bool inAdjustMidtone);
    void SetMidtone(uint8_t inLevel, bool inUpdateRatio);
    uint8_t GetShadow() const { return mShadow; }
    uint8_t GetMidtone() const { return mMidtone; }
    uint8_t GetHighlight() const { return mHighlight; }
    double GetMidRatio() const { return mMidRatio; }
    EHandle GetTrackHandle() const { return mTrackHandle; }

    // The handle's area for a level, window-local: 7 pixels left and 8 right of its place.
    void GetHandleRect(Rect& outRect, uint8_t inLevel) const;
    // A position counted from the control's left edge as a level, clamped to 0-255.
    uint8_t DPtoLP(SInt16 inH) const;
    // A level as a position counted from the control's left edge.
    SInt16 LPtoDP(uint8_t inLevel) const;

    // Mouse tracking in window-local points; StartTrack answers the handle grabbed.
    EHandle StartTrack(Point inLocal);
    bool BeginDrag(Point inLocal) override { return StartTrack(inLocal) != kNone; }
    void ContinueTrack(Point inLocal) override;
    void EndTrack(Point inLocal) override;

protected:
    void FinishCreateSelf() override;
    void DrawIcons() override;
    void DragEnded() override { mTrackHandle = kNone; }

private:
    Rect IconArea(uint8_t inLevel) const;
    void PlaceMidtone();

    uint8_t mShadow = 0;
    uint8_t mMidtone = 128;
    uint8_t mHighlight = 255;
    double mMidRatio = 256.0 / 129.0;
    EHandle mTrackHandle = kNone;
    CIconRefHolder mShadowIcon, mMidtoneIcon, mHighlightIcon;
};
