// The final-review window: the histogram of the target image's crop area as displayed, after
// all corrections, with the combined tone curves of every tone window, and the value of the
// pixel under the mouse before and after the corrections. It edits nothing.
#pragma once

#include "core/runtime/BusMessages.h"
#include "ui/tone/windows/CToneWindow.h"

class CGammaView;
struct SToneParam;

class CAfterHistWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
public:
    static constexpr ClassIDT class_ID = 'AHst';
    static constexpr ResIDT kLayout = 1008;

    explicit CAfterHistWindow(LStream* inStream);
    ~CAfterHistWindow() override;

    void ChangeToneMode(bool colour) override;
    void InitializeSelf() override;
    void OnChannel(long value) override;
    void HandleMessage(long message, unsigned long param1, unsigned long param2) override;
    void ImageViewMessage(MessageT message, const void* param) override;

    void CalcAfterCurve(const SToneParam& toneParam, unsigned long extra);
    void CalcAfterHistogram(const Rect& rect, bool clearOnly);
    void OnCalcAfterHistogram();
    void OnShowPixel(const Point* point);

    uint16_t GetActiveChannel() const { return mActiveChannel; }

protected:
    void FinishCreateSelf() override;
    void ShowSelf() override;
    void HideSelf() override;
    void DrawSelf() override;
    void LoadRecord(const SToneInfo& info, bool restoreChannel) override;

private:
    CGammaView* View() const;
    void SetChannelQuietly(uint16_t channel);

    uint16_t mActiveChannel = 0;
};
