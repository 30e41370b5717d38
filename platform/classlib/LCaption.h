// A caption: a pane that shows a text in the system font.
//
// Layout description, after the pane description: the text (a Pascal string) and the
// justification (16 bits: 0 default, 1 centre, -1 right, -2 left).
#pragma once

#include "classlib/LPane.h"

class LCaption : public LPane {
public:
    static constexpr ClassIDT class_ID = 'capt';

    LCaption(const SPaneInfo& inPaneInfo, ConstStringPtr inText, SInt16 inJustification = 0);
    explicit LCaption(LStream* inStream);

    void SetDescriptor(ConstStringPtr inDescriptor) override;
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    SInt16 GetJustification() const { return mJustification; }

protected:
    void DrawSelf() override;

private:
    Str255 mText{};
    SInt16 mJustification = 0;
};
