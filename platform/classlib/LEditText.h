// An edit text field: its descriptor is the text; while it is the target it takes the keys
// typed (printable characters and backspace) and passes the others up the commander chain.
//
// Layout description, after the control pane's (whose title is the first text): the most
// characters it takes (16 bits, 1 to 255).
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LControlPane.h"

class LEditText : public LControlPane, public LCommander {
public:
    static constexpr ClassIDT class_ID = 'etxt';

    LEditText(const SPaneInfo& inPaneInfo, LCommander* inSuper, ConstStringPtr inText,
              SInt16 inMaxChars = 255);
    explicit LEditText(LStream* inStream);

    void SetDescriptor(ConstStringPtr inDescriptor) override;
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

private:
    SInt16 mMaxChars = 255;
};
