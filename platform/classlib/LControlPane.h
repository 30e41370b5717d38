// A control drawn and tracked by the Control Manager: the pane keeps a toolbox control of its
// window in step with its frame, value, range, title, visibility, enabling and activation.
//
// Layout description, after the control's: the title (a Pascal string).
#pragma once

#include "classlib/LControl.h"
#include "toolbox/Controls.h"

class LControlPane : public LControl {
public:
    LControlPane(const SPaneInfo& inPaneInfo, SInt16 inProcID, ConstStringPtr inTitle,
                 MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue, SInt32 inMaxValue);
    LControlPane(LStream* inStream, SInt16 inProcID);
    ~LControlPane() override;

    ControlRef GetControlHandle() const { return mControl; }

    void SetDescriptor(ConstStringPtr inDescriptor) override;
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetMinValue(SInt32 inMinValue) override;
    void SetMaxValue(SInt32 inMaxValue) override;
    void SimulateHotSpotClick(SInt16 inHotSpot) override;
    void SuperStateChanged() override;

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void ValueChanged() override;
    void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
    void FrameChanged() override;
    void ShowSelf() override { SuperStateChanged(); }
    void HideSelf() override { SuperStateChanged(); }
    void EnableSelf() override { SuperStateChanged(); }
    void DisableSelf() override { SuperStateChanged(); }
    void ActivateSelf() override { SuperStateChanged(); }
    void DeactivateSelf() override { SuperStateChanged(); }

private:
    void MakeControl(SInt16 inProcID, ConstStringPtr inTitle);

    ControlRef mControl = nullptr;
};
