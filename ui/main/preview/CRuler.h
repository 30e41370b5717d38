// The scale along the top or the left side of the preview, in output pixels, inches or
// centimetres, with a thin marker that follows the pointer while the preview is in crop state.
// Its image is as long as the ruled view's and scrolls with it, so that the scale stays
// aligned with the preview at every zoom step. All rulers agree on one label spacing.
#pragma once

#include "classlib/LPeriodical.h"
#include "classlib/LView.h"
#include "classlib/TArray.h"
#include "ui/main/preview/CScrolledImage.h"

#include <string>
#include <vector>

enum ERulerType : int32_t { kRulerHorizontal = 0, kRulerVertical = 1 };
enum ERulerUnits : int32_t { kRulerPixels = 0, kRulerInches = 1, kRulerCentimeters = 2 };

class CRuler : public LView, public CScrolledImage, public LPeriodical {
public:
    CRuler(const SPaneInfo& inPaneInfo, LView* ruledView, ERulerType type);
    ~CRuler() override;

    void SetUnit(ERulerUnits unit) { mUnit = unit; }
    ERulerUnits GetUnit() const { return mUnit; }
    void SetResolution(short resolution) { mResolution = resolution; }
    void SetViewDPI(double dpi) { mViewDPI = dpi; }
    void SetZoom(double zoom) { mZoom = zoom; }
    void SetLabel(long step) { mLabelStep = step; }
    void AdjustRuler(bool refresh);
    void SetMousePosition(const Point& port);
    void DrawMousePosition(short position);
    void DrawLabel(const unsigned char* text, short h, short v, short justification);
    void RefreshSiblingRuler();
    short GetMarkerPos() const { return mMarkerPos; }
    // The labels of the last drawing, in the order drawn.
    const std::vector<std::string>& GetLabels() const { return mLabels; }

    void SpendTime(const EventRecord& inMacEvent) override;
    static long GetLabelAdjust() { return sLabelAdjust; }

protected:
    void DrawSelf() override;
    void FinishCreateSelf() override;

    virtual void DrawHorizontalPixelRuler();
    virtual void DrawHorizontalInchRuler();
    virtual void DrawHorizontalCentimeterRuler();
    virtual void DrawVerticalPixelRuler();
    virtual void DrawVerticalInchRuler();
    virtual void DrawVerticalCentimeterRuler();

private:
    // Scale drawing shared by both orientations.
    void DrawPixelScale();
    void DrawInchScale();
    void DrawCentimeterScale();
    double Length() const;
    short Thickness() const;
    void DrawTick(double x, int units);
    void DrawNumber(long number, double x);

    LView* mRuledView;
    ERulerType mType;
    ERulerUnits mUnit = kRulerPixels;
    short mResolution = 0;
    double mViewDPI = 0;
    double mZoom = 0;
    short mMarkerPos = -1;
    long mLabelStep = 0;
    std::vector<std::string> mLabels;

    static TArray<CRuler*> sSiblings;
    static long sLabelAdjust;
};
