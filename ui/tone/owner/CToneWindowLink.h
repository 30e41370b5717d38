// What the advanced page and the main window reach of a tone window without knowing its class:
// the page makes each window from its layout (1003 to 1008), finds this link on it and
// initialises it; the main window remembers which windows to show again and how far they were
// expanded, and forwards its image views' eyedropper and pointer broadcasts. The tone values
// the windows hold are gathered through CToneWindowSet for the tone settings owner.
#pragma once

#include "classlib/PP_Types.h"
#include "ui/tone/owner/CToneHost.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAdvTone;
class CCurveEditView;

// The tone values of all windows; each window fills in its own part and leaves the rest.
struct SToneWindowValues {
    int32_t brightness[4] = {128, 128, 128, 128};
    int32_t contrast[4] = {128, 128, 128, 128};
    double gamma[4] = {1.8, 1.0, 1.0, 1.0};
    double reciprocal[4] = {0.56, 1.0, 1.0, 1.0};
    int32_t black[4] = {0, 0, 0, 0};
    int32_t middle[4] = {128, 128, 128, 128};
    int32_t white[4] = {255, 255, 255, 255};
    int32_t grayBalance[4] = {128, 128, 128, 128};
    const CCurveEditView* editor = nullptr;
    int16_t curveKind[4] = {1, 1, 1, 1};
};

class CToneWindowLink {
public:
    // The main window's image-view broadcasts the tone windows hear.
    static constexpr MessageT msg_PointColor = 'mPCi';    // const Point* in the image, or null
    static constexpr MessageT msg_PointSelected = 'mPSL'; // const TRect<double>* in the image
    static constexpr MessageT msg_ShowPixel = 'mSPx';     // const Point* in the image, or null

    virtual ~CToneWindowLink() = default;

    virtual void Initialize(CAdvTone* owner, CToneHost* mainUI) = 0;
    virtual void SetLatentVisible(bool visible) = 0;
    virtual bool GetLatentVisible() const = 0;
    virtual void ExpandView(bool expand) = 0;
    virtual bool IsViewExpanded() = 0;
    virtual void GetToneValues(SToneWindowValues& values) const = 0;
    // One of the image views' broadcasts above; windows that do not use it ignore it.
    virtual void ImageViewMessage(MessageT message, const void* param) = 0;
};

// The tone windows' values as the tone settings owner reads them.
class CToneWindowSet : public CToneWindowValues {
public:
    CToneWindowSet();
    ~CToneWindowSet() override;
    CToneWindowSet(const CToneWindowSet&) = delete;
    CToneWindowSet& operator=(const CToneWindowSet&) = delete;

    void Add(CToneWindowLink* window) { mWindows.push_back(window); }
    void Clear() { mWindows.clear(); }
    const std::vector<CToneWindowLink*>& GetWindows() const { return mWindows; }

    void GetBrightnessContrast(int32_t brightness[4], int32_t contrast[4]) const override;
    void GetGamma(double gamma[4], double reciprocal[4]) const override;
    void GetLevels(int32_t black[4], int32_t middle[4], int32_t white[4],
                   int32_t grayBalance[4]) const override;
    // Without a tone-curve window, an editor of straight curves.
    const CCurveEditView& GetCurveEditor() const override;
    void GetCurveKinds(int16_t kinds[4]) const override;

private:
    SToneWindowValues Gather() const;

    std::vector<CToneWindowLink*> mWindows;
    std::unique_ptr<CCurveEditView> mStraight;
};
