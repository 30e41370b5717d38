// The threshold window of black-and-white mode: the level at which gray turns black or
// white, shown and changed by a slider, a field with arrows and a histogram with the
// threshold line. The level lives in the threshold capability; the window mirrors it and
// applies it to the target preview, once per idle pass while the slider is dragged.
#pragma once

#include "core/runtime/BusMessages.h"
#include "core/twain/PrivateCaps.h"
#include "ui/tone/windows/CToneWindow.h"

class CCapability;
class CFVSlider;
class CGammaView;

class CHalftoneWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
public:
    static constexpr ClassIDT class_ID = 'Hftn';
    static constexpr ResIDT kLayout = 1007;

    explicit CHalftoneWindow(LStream* inStream);
    ~CHalftoneWindow() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void ChangeToneMode(bool) override {}
    void InitializeSelf() override;
    void OnReset() override;
    void HandleMessage(long message, unsigned long param1, unsigned long param2) override;

    void SetThreshold(long value, bool now);
    void ApplyThreshold(long value);
    void UpdateThresholdControls();
    void OnThreshold();
    void OnBlackWhiteArrow(long value);
    bool OnConfirmThreshold(bool showError);
    void CalcThresholdHistogram(const Rect& rect, bool clearOnly);
    void OnCalcThresholdHistogram();

    // The capability's current value as a whole number (negative values count as 0).
    long GetThreshold() const;

protected:
    void FinishCreateSelf() override;
    void ShowSelf() override;

private:
    CGammaView* View() const;

    CCapability* mThresholdCap = nullptr;
    CFVSlider* mSlider = nullptr;
    LPane* mEdit = nullptr;
};
