// The brightness and contrast window: per channel a brightness and a contrast 0-255 (128
// neutral), set with two sliders, two fields (value - 128, -127 to 127) and two pairs of
// arrows; it shows the resulting curve of the active channel.
#pragma once

#include "ui/tone/windows/CChannelCurveWindow.h"

class CFVSlider;
struct SToneInfo;

// The two arrays hold the truth and the controls are copies of it, so code that changes a value
// must also refresh the controls.
class CBriContWindow : public CChannelCurveWindow {
public:
    static constexpr ClassIDT class_ID = 'BrCn';
    static constexpr ResIDT kLayout = 1003;

    explicit CBriContWindow(LStream* inStream);
    ~CBriContWindow() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void InitializeSelf() override;
    void GetToneValues(SToneWindowValues& values) const override;

    // The channel must be 0 to 3, as it indexes the arrays directly. With now false the curve is
    // left to a posted message.
    void SetBrightnessContrast(short channel, unsigned long brightness, unsigned long contrast,
                               bool now, bool recalc);
    void CalcCurveFromBC(short channel, bool recalc);
    void UpdateBCControls(short channel);
    void OnBrightnessContrast();
    // Both edit handlers return true when the text was refused; showError decides whether the user
    // is told.
    bool OnBrightnessEdit(bool showError);
    bool OnContrastEdit(bool showError);
    void OnBrightnessArrow(unsigned long value);
    void OnContrastArrow(unsigned long value);
    void OnConfirmDescriptor(void* confirmation);

    int32_t GetBrightness(short ch) const { return mBrightness[ch]; }
    int32_t GetContrast(short ch) const { return mContrast[ch]; }

protected:
    void FinishCreateSelf() override;

private:
    bool OnEdit(PaneIDT field, bool brightness, bool showError);
    void LoadRecord(const SToneInfo& info, bool restoreChannel) override;
    // The base class reaches the curve, reset and control code through these private overrides.
    void CalcCurve(short channel, bool recalc) override { CalcCurveFromBC(channel, recalc); }
    void ApplyChannel(short channel, bool recalc) override;
    void ResetChannel(short channel, bool recalc) override;
    void UpdateControls(short channel) override { UpdateBCControls(channel); }

    // Slot 0 is the master, 1 to 3 the colours, all starting neutral.
    int32_t mBrightness[4] = {128, 128, 128, 128};
    int32_t mContrast[4] = {128, 128, 128, 128};
    // Looked up in FinishCreateSelf and null until then; the sliders are panes of the window, so
    // they are not deleted here.
    CFVSlider* mBrightnessSlider = nullptr;
    CFVSlider* mContrastSlider = nullptr;
};
