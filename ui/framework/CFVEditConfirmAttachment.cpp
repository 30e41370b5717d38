#include "ui/framework/CFVEditConfirmAttachment.h"

// The class library's plain edit fields take their text as their value as it is typed, so
// they have nothing pending; the fields that hold back a value until confirmed bring their
// own confirmation with them.
void CFVEditConfirmAttachment::ExecuteSelf(MessageT, void*) {}
