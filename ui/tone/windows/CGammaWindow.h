// The gamma window: per channel a gamma and its reciprocal, each held to two decimals and
// kept within 0.1-10.0, set in two fields with arrows or with a slider of the gamma x 100;
// it shows the resulting curve of the active channel.
#pragma once

#include "ui/tone/windows/CChannelCurveWindow.h"

class CFVSlider;
struct SToneInfo;

class CGammaWindow : public CChannelCurveWindow {
public:
    static constexpr ClassIDT class_ID = 'Gama';
    static constexpr ResIDT kLayout = 1004;
    static constexpr double kMinGamma = 0.1;
    static constexpr double kMaxGamma = 10.0;

    explicit CGammaWindow(LStream* inStream);
    ~CGammaWindow() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void InitializeSelf() override;
    void GetToneValues(SToneWindowValues& values) const override;

    void SetGamma(short channel, double value, bool isReciprocal, bool now, bool recalc);
    void CalcCurveFromGamma(short channel, bool recalc);
    void UpdateGammaControls(short channel);
    void OnGamma();
    bool OnGammaMGEdit(bool showError);
    bool OnGammaFVEdit(bool showError);
    void OnGammaMGArrow(long direction);
    void OnGammaFVArrow(long direction);
    void OnConfirmDescriptor(void* confirmation);

    double GetGamma(short ch) const { return mGamma[ch]; }
    double GetGammaReciprocal(short ch) const { return mGammaReciprocal[ch]; }
    // The slider's position for a gamma: hundredths, to the nearest.
    static SInt32 SliderValue(double gamma);

protected:
    void FinishCreateSelf() override;

private:
    bool OnEdit(PaneIDT field, bool reciprocal, bool showError);
    void OnArrow(PaneIDT field, PaneIDT arrows, bool reciprocal, long direction);
    void LoadRecord(const SToneInfo& info, bool restoreChannel) override;
    void CalcCurve(short channel, bool recalc) override { CalcCurveFromGamma(channel, recalc); }
    void ApplyChannel(short channel, bool recalc) override;
    void ResetChannel(short channel, bool recalc) override;
    void UpdateControls(short channel) override { UpdateGammaControls(channel); }

    double mGamma[4] = {1.8, 1.0, 1.0, 1.0};
    double mGammaReciprocal[4] = {0.56, 1.0, 1.0, 1.0};
    CFVSlider* mGammaSlider = nullptr;
};
