// A push button: a click broadcasts its value message.
//
// Layout description, after the control pane's: the default-button flag (one byte).
#pragma once

#include "classlib/LControlPane.h"

class LPushButton : public LControlPane {
public:
    static constexpr ClassIDT class_ID = 'push';

    LPushButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ConstStringPtr inTitle,
                Boolean inDefault = false);
    explicit LPushButton(LStream* inStream);

    Boolean IsDefaultButton() const { return mDefault; }
    void SetDefaultButton(Boolean inDefault);

private:
    Boolean mDefault = false;
};
