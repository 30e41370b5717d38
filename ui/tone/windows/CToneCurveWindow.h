// The tone-curve window: the curve editor with its four channels, the channel pop-up and the
// curve-kind pop-up (1 straight, 2-4 presets, 5 custom). Editing a curve by hand turns the
// kind to custom; every completed change has the owner recompute the scan curves.
#pragma once

#include "core/runtime/BusMessages.h"
#include "ui/tone/windows/CToneWindow.h"

class CCurveEditView;
struct SToneInfo;

class CToneCurveWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
public:
    static constexpr ClassIDT class_ID = 'TCrv';
    static constexpr ResIDT kLayout = 1006;
    static constexpr PaneIDT kEditor = 'TnEC';
    static constexpr PaneIDT kCurveKindPopup = 'TnSC';
    static constexpr uint16_t kStraight = 1;
    static constexpr uint16_t kCustom = 5;

    explicit CToneCurveWindow(LStream* inStream);
    ~CToneCurveWindow() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void InitializeSelf() override;
    void RecomputeCurve() override;
    void OnChannel(long value) override;
    void OnReset() override;
    void HandleMessage(long message, unsigned long param1, unsigned long param2) override;
    void GetToneValues(SToneWindowValues& values) const override;

    void OnSpecialToneCurve(long kind);
    void OnCutomCurve();

    uint16_t GetCurveKind(short ch) const { return mCurveKind[ch]; }
    uint16_t GetActiveChannel() const { return mActiveChannel; }
    CCurveEditView* GetEditor() const { return mCurveEdit; }

protected:
    void FinishCreateSelf() override;

private:
    void StraightPoints(short ch);
    void LoadRecord(const SToneInfo& info, bool restoreChannel) override;
    void CalcToneCurve();

    uint16_t mCurveKind[4] = {1, 1, 1, 1};
    uint16_t mActiveChannel = 0;
    CCurveEditView* mCurveEdit = nullptr;
};
