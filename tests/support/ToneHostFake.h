// A stand-in for the main window and the tone windows around the tone settings owner: the
// windows' values in plain arrays and a real curve editor, taking records (5200) and resets
// (5100 to 5103) from the message bus as the windows do, and counting what the owner asks of
// the main window.
#pragma once

#include "classlib/LPane.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageHandler.h"
#include "core/types/SPoly.h"
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/owner/CToneHost.h"
#include "ui/tone/toneinfo/SToneInfo.h"

#include <algorithm>
#include <vector>

namespace fv::test {

// The image pointer is null until a test sets it, and the view does not own it. The crop is handed
// out by value, so a test changes what later calls see by assigning the field.
class FakeToneView : public CToneTargetView {
public:
    CImage* GetImage() const override { return image; }
    SPoly GetNearestCrop() const override { return crop; }
    unsigned char GetMultiCropMode() const override { return 0; }

    CImage* image = nullptr;
    SPoly crop;
};

// One set of arrays serves both directions: messages write them through Load, and the getters copy
// them out. A test can therefore send a record and read it back, or set a field directly to act as
// a user's edit.
class FakeToneWindows : public CToneWindowValues, public CMessageHandler {
public:
    // PaneInfo is static because it is called here before the members exist. The editor finishes
    // its creation before Reset gives it points and generates its curves.
    FakeToneWindows() : editor(PaneInfo()) {
        editor.FinishCreate();
        Reset();
    }

    // Each getter fills caller arrays of four entries, one per channel.
    void GetBrightnessContrast(int32_t b[4], int32_t c[4]) const override {
        std::copy(brightness, brightness + 4, b);
        std::copy(contrast, contrast + 4, c);
    }
    void GetGamma(double g[4], double r[4]) const override {
        std::copy(gamma, gamma + 4, g);
        std::copy(reciprocal, reciprocal + 4, r);
    }
    void GetLevels(int32_t k[4], int32_t m[4], int32_t w[4], int32_t g[4]) const override {
        std::copy(black, black + 4, k);
        std::copy(middle, middle + 4, m);
        std::copy(white, white + 4, w);
        std::copy(grayBalance, grayBalance + 4, g);
    }
    const CCurveEditView& GetCurveEditor() const override { return editor; }
    void GetCurveKinds(int16_t k[4]) const override { std::copy(curveKind, curveKind + 4, k); }

    void HandleMessage(long code, unsigned long p1, unsigned long p2) override {
        // Every code is noted in order of arrival, including those that change no value below.
        received.push_back(code);
        if (code == kMsgSetToneInfo) {
            // The first parameter carries the address of a record. Load copies the values out of
            // its arrays, so the address is not kept here.
            const auto& info = *reinterpret_cast<const SToneInfo*>(p1);
            Load(info);
            // Holds the flag of the latest record only. A reset leaves it alone: after a record
            // with p2 = 1 and then a 5100, it is still true.
            restoredChannels = p2 != 0;
        } else if (code >= kMsgResetBriCont && code <= kMsgResetToneCurve) {
            // Any one of the four reset codes resets all the windows, so a 5101 also puts back the
            // levels and the curves.
            Reset();
        }
    }

    // The default values in every window.
    void Reset() {
        SToneInfo info;
        MakeDefaultToneInfo(info, kColor8Mode);
        Load(info);
    }

    void Load(const SToneInfo& info) {
        std::copy(info.brightness, info.brightness + 4, brightness);
        std::copy(info.contrast, info.contrast + 4, contrast);
        std::copy(info.gamma, info.gamma + 4, gamma);
        std::copy(info.gammaReciprocal, info.gammaReciprocal + 4, reciprocal);
        std::copy(info.black, info.black + 4, black);
        std::copy(info.middle, info.middle + 4, middle);
        std::copy(info.white, info.white + 4, white);
        std::copy(info.grayBalance, info.grayBalance + 4, grayBalance);
        std::copy(info.curveKind, info.curveKind + 4, curveKind);
        // The points go in before the curve is generated from them, channel by channel.
        for (int16_t c = 0; c < 4; ++c) {
            editor.SetPoints(c, info.curvePoints[c], info.curvePointCount[c]);
            editor.GenerateCurve(c, false);
        }
    }

    static SPaneInfo PaneInfo() {
        SPaneInfo info;
        info.width = 200;
        info.height = 152;
        return info;
    }

    int32_t brightness[4]{}, contrast[4]{};
    double gamma[4]{}, reciprocal[4]{};
    int32_t black[4]{}, middle[4]{}, white[4]{}, grayBalance[4]{};
    int16_t curveKind[4]{};
    CCurveEditView editor;
    std::vector<long> received;
    bool restoredChannels = false;
};

// Hands out pointers and references to its own members, so it has to outlive whatever still uses
// them. What the code under test changes through them can be read straight from the fields.
class FakeToneHost : public CToneHost {
public:
    CImage* GetCurrentImage() override { return view.image; }
    CToneTargetView* GetCurrentImageView() override { return &view; }
    EToneViewState GetViewState() override { return state; }
    void SetViewState(EToneViewState s) override { state = s; }
    void RefreshImage(CToneTargetView*) override { ++refreshes; }
    // Samples the menu count at the moment of the call, because the count may be back at zero when
    // the test looks. Each call overwrites the sample: an update at count 1 gives true, a later
    // one at count 0 gives false.
    void UpdateControls() override {
        ++controlUpdates;
        autoToneMenuSeen = autoToneMenu.Get() > 0;
    }
    const void* GetWindingParam() override { return nullptr; }
    CRefCount* GetAutoToneMenuCount() override { return &autoToneMenu; }
    const CToneWindowValues& GetToneWindows() override { return windows; }

    FakeToneWindows windows;
    FakeToneView view;
    EToneViewState state = kViewStateCrop;
    CRefCount autoToneMenu;
    int refreshes = 0;
    int controlUpdates = 0;
    bool autoToneMenuSeen = false;
};

} // namespace fv::test
