// The histogram (levels) window: per channel a black, middle and white point and the gray
// balance, shown over the histogram of the target image's crop area and set with the handle
// strip, three fields, or eyedroppers that pick the points or the gray balance from the
// preview.
#pragma once

#include "core/runtime/BusMessages.h"
#include "core/types/TRect.h"
#include "ui/tone/windows/CToneWindow.h"

class CGammaView;
class CHistControl;
struct SToneInfo;

// Controls reach the window by broadcasts to ListenToMessage, bus messages through HandleMessage.
// For a choice in the channel pop-up the base calls OnChannel and then RecomputeCurve, so both
// overrides run in that order.
class CHistWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
public:
    static constexpr ClassIDT class_ID = 'Hist';
    static constexpr ResIDT kLayout = 1005;
    static constexpr PaneIDT kBlackDropper = 'TnBB';
    static constexpr PaneIDT kMiddleDropper = 'TnBM';
    static constexpr PaneIDT kWhiteDropper = 'TnBW';
    static constexpr PaneIDT kGrayDropper = 'Gray';

    explicit CHistWindow(LStream* inStream);
    ~CHistWindow() override;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void ChangeToneMode(bool colour) override;
    // Runs from Initialize after the owner and main window pointers are set, so it can use both.
    void InitializeSelf() override;
    void RecomputeCurve() override;
    // Takes the pop-up's value, which is one more than the channel index: 1 means channel 0 and 4
    // means channel 3.
    void OnChannel(long value) override;
    void OnReset() override;
    void HandleMessage(long message, unsigned long param1, unsigned long param2) override;
    void GetToneValues(SToneWindowValues& values) const override;
    void ImageViewMessage(MessageT message, const void* param) override;

    uint32_t SetBlackPoint(short ch, uint32_t value, bool showError, bool now);
    uint32_t SetMiddlePoint(short ch, uint32_t value, bool showError, bool now);
    uint32_t SetWhitePoint(short ch, uint32_t value, bool showError, bool now);
    void SetBlackMiddleWhitePoint(short ch, uint32_t black, uint32_t middle, uint32_t white,
                                  const uint32_t grayBalance[4], bool calcNow, bool draw);
    void CalcCurveFromBlackMiddleWhite(short ch, bool draw);
    void UpdateBlackMiddleWhiteControls(short ch, bool updateRatio);
    void CalcHistogram(const Rect& rect, bool clearOnly);
    void OnCalcHistogram();
    void OnHistChanged();
    void OnHistValueChanged(MessageT message, uint8_t value);
    bool OnBlackEdit(bool showError);
    bool OnMiddleEdit(bool showError);
    bool OnWhiteEdit(bool showError);
    void OnConfirmDescriptor(void* record);
    void HideSelfControll();
    void OnPointChanging(const Point* point);
    void OnPointSelected(const TRect<double>& rect);

    // These four getters index four-element arrays without a range check, so ch must be 0 to 3.
    uint32_t GetBlack(short ch) const { return mBlack[ch]; }
    uint32_t GetMiddle(short ch) const { return mMiddle[ch]; }
    uint32_t GetWhite(short ch) const { return mWhite[ch]; }
    uint32_t GetGrayBalance(short ch) const { return mGrayBalance[ch]; }
    short GetActiveChannel() const { return mActiveChannel; }
    CHistControl* GetHistControl() const { return mHistControl; }

protected:
    void FinishCreateSelf() override;
    // The base's Show calls this after showing a window that was not on screen, and its Hide calls
    // HideSelf after hiding one that was. A repeated Show or Hide skips those calls.
    void ShowSelf() override;
    void HideSelf() override;

private:
    // Tells SetPoint and OnEdit which point is meant; their other parameters match those of the
    // public per-point methods.
    enum EPoint { kBlack, kMiddle, kWhite };
    uint32_t SetPoint(EPoint which, short ch, uint32_t value, bool showError, bool now);
    bool OnEdit(EPoint which, bool showError);
    void OnDropperButton(PaneIDT button, void* param);
    void OnLevelArrow(MessageT arrows, SInt32 value);
    bool DropperOn(PaneIDT button);
    void DroppersOff();
    // Private here but still reached, since HandleSharedMessage calls it through the base's
    // virtual.
    void LoadRecord(const SToneInfo& info, bool restoreChannel) override;
    CGammaView* View() const;

    // Indexed by channel. The starting values 0, 128 and 255 put the black and white points at the
    // ends of the 8-bit range and the middle one at its centre.
    uint32_t mBlack[4] = {0, 0, 0, 0};
    uint32_t mMiddle[4] = {128, 128, 128, 128};
    uint32_t mWhite[4] = {255, 255, 255, 255};
    uint32_t mGrayBalance[4] = {128, 128, 128, 128};
    short mActiveChannel = 0;
    CHistControl* mHistControl = nullptr;
};
