// The multi-photo mode's two attachments: on the controller, they serve the host's image
// information, pending-transfer and progress requests from the mode's photos; on the scan
// thread, they feed a delivered photo from its temporary file in place of the device. Both
// let the default run while capability 0x8414 is off.
#pragma once

#include "classlib/LAttachment.h"

class CMultiMode;

class CMultipleAttachment : public LAttachment {
public:
    explicit CMultipleAttachment(CMultiMode& mode) : LAttachment(msg_AnyMessage, true), mMode(mode) {}

protected:
    void ExecuteSelf(MessageT message, void* param) override;

private:
    CMultiMode& mMode;
};

class CMultipleScanAttachment : public LAttachment {
public:
    explicit CMultipleScanAttachment(CMultiMode& mode)
        : LAttachment(msg_AnyMessage, true), mMode(mode) {}

protected:
    void ExecuteSelf(MessageT message, void* param) override;

private:
    CMultiMode& mMode;
};

// Whether the mode is on for the attachments: capability 0x8414 and a light path the mode serves.
bool IsMultiPhotoActive(const CMultiMode& mode);
