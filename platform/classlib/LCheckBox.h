// A check box: a click toggles its value between 0 and 1, which broadcasts the value message.
#pragma once

#include "classlib/LControlPane.h"

class LCheckBox : public LControlPane {
public:
    static constexpr ClassIDT class_ID = 'cbox';

    LCheckBox(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
              ConstStringPtr inTitle);
    explicit LCheckBox(LStream* inStream);

protected:
    void HotSpotResult(SInt16 inHotSpot) override;
};
