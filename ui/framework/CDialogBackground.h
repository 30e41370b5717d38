// An attachment that puts the theme's window background into the port before its pane draws,
// so that captions (which erase to the port's background before their text) erase to the
// window's colour, not to whatever the preview or the film frames drawn before them left.
#pragma once

#include "classlib/LAttachment.h"

class CDialogBackground : public LAttachment {
public:
    CDialogBackground();

protected:
    void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};
