// The tone-curve editor pane: a square plot in which the user shapes an input-to-output curve
// for the master channel and red, green and blue by placing, dragging and deleting up to 15
// control points per channel. Each channel's curve is kept as a 256-entry byte table and a
// 65536-entry 16-bit table, held inside the pane.
//
// Broadcasts 'mCCv' (no parameter) when a drag selects or adds a point and when a
// control-click deletes one, and 'mACv' (the active channel's byte table) when a drag ends
// and after a control-click deletion.
//
// Levels are logical units 0 to 255; the plot is the frame inset by 2 pixels and device
// coordinates count from its top-left corner.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LView.h"
#include "toolbox/QuickDraw.h"
#include "ui/tone/curve/CSpline.h"

#include <cstdint>

class CCurveEditView : public LView, public LBroadcaster {
public:
    static constexpr ClassIDT class_ID = 'CvEV';
    static constexpr MessageT msg_CurveChanging = 'mCCv';
    static constexpr MessageT msg_CurveChanged = 'mACv';
    static constexpr int kChannels = 4;
    static constexpr int kMaxPoints = CSpline::kMaxPoints;
    // The output level that marks a point being dragged away.
    static constexpr int16_t kHiddenLevel = -100;
    // The pointer over a curve point.
    static constexpr ResIDT kPointCursor = 16009;

    explicit CCurveEditView(const SPaneInfo& inPaneInfo);
    explicit CCurveEditView(LStream* inStream);

    // --- Points (channel 0 master, 1 red, 2 green, 3 blue; nothing is drawn) ----------------
    void Reset(int16_t ch);
    // Appends and sorts by input level; a full channel is left as it is.
    void AddPoint(int16_t ch, Point point);
    // The same; `index` is where the point now is (the first equal one), -1 when full.
    void AddPoint(int16_t ch, Point point, int16_t& index);
    void ChangePoint(int16_t ch, int16_t index, Point point);
    void DeletePoint(int16_t ch, int16_t index);
    // Count 0, then AddPoint for each given point in order; tables are not regenerated.
    void SetPoints(int16_t ch, const Point* points, int16_t n);
    // The channel's count, with its point array in `points`.
    int16_t GetPoints(int16_t ch, const Point** points) const;

    // Recomputes both tables of the channel; with `draw` the pane is drawn at once.
    void GenerateCurve(int16_t ch, bool draw);
    const uint8_t* GetGraphData(int16_t ch) const;
    const uint16_t* GetGraphData16(int16_t ch) const;
    // A 65536-entry table from `n` points, without a pane.
    static void GenerateCurve16(uint16_t* table, const Point* points, int16_t n);

    void SetActiveChannel(int16_t ch);
    int16_t GetActiveChannel() const { return mActiveChannel; }
    int16_t GetSelectedPoint() const { return mSelectedPoint; }
    void DeselectHandle();

    // --- Coordinates ---------------------------------------------------------------------
    Point LPtoDP(Point logical) const;
    Point DPtoLP(Point device) const;
    // The first point of the active channel whose device column lies within 2 pixels of
    // `device`'s; the vertical distance does not count.
    bool IsNearCurvePoint(Point device, int16_t& index) const;

    // --- Mouse, in window-local coordinates ----------------------------------------------
    void StartTrack(Point local);
    void ContinueTrack(Point local);
    void EndTrack(Point local);
    void ControlClick(Point local);

protected:
    void FinishCreateSelf() override;
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent,
                         RgnHandle outMouseRgn) override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;

private:
    bool ValidChannel(int16_t ch) const { return ch >= 0 && ch < kChannels; }
    // The frame inset by `inset` pixels, window-local.
    Rect FrameInset(int16_t inset) const;
    // A window-local position as logical levels (moved 2 pixels up and left first).
    Point LocalToLogical(Point local) const;
    void SortPoints(int16_t ch);
    void Redraw();
    // One channel's curve from its byte table, in the current pen colour.
    void PaintCurve(int16_t ch, const RGBColor& colour) const;
    void DrawHandles(const RGBColor& colour) const;

    Point mPoints[kChannels][kMaxPoints]{};
    int16_t mPointCount[kChannels]{};
    uint8_t mGraph[kChannels][CSpline::kEntries8]{};
    uint16_t mGraph16[kChannels][CSpline::kEntries16]{};
    int16_t mActiveChannel = 0;
    int16_t mSelectedPoint = -1;
    CSpline mSpline;
};
