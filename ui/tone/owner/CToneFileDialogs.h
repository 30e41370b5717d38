// The tone-file commands' chooser in the product: the platform's file chooser (the desktop's
// own, or the framework's chooser window), asked to open a tone file or to name one to save.
#pragma once

#include "ui/tone/owner/CToneHost.h"

class CToneFileDialogs : public CToneFileChooser {
public:
    OSErr ChooseFileToSave(const SOptions& options, FSSpec& chosen) override;
    OSErr ChooseFileToOpen(const SOptions& options, FSSpec& chosen) override;
};
