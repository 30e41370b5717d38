// The tone windows' curve view: a square plot of the tone curve of one channel or of the
// three colour channels, optionally over the histogram of the active channel, or (in the
// threshold window) the histogram with the threshold line.
//
// Layout description, after the view's: the draw mode (32 bits).
#pragma once

#include "classlib/LView.h"

#include <cstdint>

class CGammaView : public LView {
public:
    static constexpr ClassIDT class_ID = 'GamV';
    enum EDrawMode : uint32_t { kCurves = 0, kHistogramCurves = 1, kHistogramThreshold = 2 };

    explicit CGammaView(LStream* inStream);
    CGammaView(const SPaneInfo& inPaneInfo, uint32_t inDrawMode);

    void SetCurve(const uint8_t* inRed, const uint8_t* inGreen, const uint8_t* inBlue,
                  bool inRefresh);
    void SetCurve(short inChannel, const uint8_t* inCurve, bool inRefresh);
    void SetHistogram(short inChannel, const uint32_t* inHistogram, bool inRefresh);
    void GetHistogram(short inChannel, uint32_t* outHistogram) const;
    void SetThreshold(long inLevel, bool inRefresh);
    void SetActiveChannel(short inChannel);

    const uint8_t* GetCurve(short inChannel) const { return mCurve[Channel(inChannel)]; }
    short GetActiveChannel() const { return mActiveChannel; }
    bool HasThreeCurves() const { return mThreeCurves; }
    long GetThreshold() const { return mThreshold; }
    uint32_t GetDrawMode() const { return mDrawMode; }

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;

private:
    static short Channel(short inChannel) {
        return inChannel >= 0 && inChannel < 4 ? inChannel : 0;
    }
    void Init();
    void DrawGrid(const Rect& inPlot) const;
    void DrawHistogram(const Rect& inPlot) const;
    void PaintCurve(short inChannel, const RGBColor& inColour) const;

    uint8_t mCurve[4][256]{};
    uint32_t mHistogram[4][256]{};
    uint32_t mDrawMode = kCurves;
    short mActiveChannel = 0;
    bool mNoHistogram = true;
    bool mThreeCurves = false;
    long mThreshold = 0;
};
