// An icon pane that shows an icon reference of the registry at its own size and does not
// track clicks. Without an icon it draws nothing.
//
// Layout description, after the control's: the icon number (16 bits), looked up in the
// registry when the pane is finished.
#pragma once

#include "classlib/LControl.h"
#include "ui/framework/CIconDB.h"

class CFVIconControl : public LControl, public CFVContentControl {
public:
    static constexpr ClassIDT class_ID = 'FVic';

    CFVIconControl(const SPaneInfo& inPaneInfo, SInt16 inIconID);
    explicit CFVIconControl(LStream* inStream);
    ~CFVIconControl() override;

    void SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize,
                    const void* inDataPtr) override;
    IconRef GetIconRef() const { return mIcon.Get(); }

protected:
    void FinishCreateSelf() override;
    void DrawSelf() override;

private:
    SInt16 mIconID = 0;
    CIconRefHolder mIcon;
};
