// Static text drawn by the Control Manager; its descriptor is the text.
//
// Layout description, after the control pane's (whose title is the text): the justification
// (16 bits: 0 default, 1 centre, -1 right, -2 left).
#pragma once

#include "classlib/LControlPane.h"

class LStaticText : public LControlPane {
public:
    static constexpr ClassIDT class_ID = 'stxt';

    LStaticText(const SPaneInfo& inPaneInfo, ConstStringPtr inText, SInt16 inJustification = 0);
    explicit LStaticText(LStream* inStream);

    void SetDescriptor(ConstStringPtr inDescriptor) override;
    StringPtr GetDescriptor(Str255 outDescriptor) const override;

private:
    void SetJustification(SInt16 inJustification);
};
