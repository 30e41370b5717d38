/*
 * Draws an icon reference in the pane's frame, dimmed while the pane is disabled or inactive. The
 * icon comes from the registry when the pane is finished, and a content tag sent later replaces it
 * and redraws at once.
 */
#include "ui/framework/CFVIconControl.h"

#include "classlib/LStream.h"
#include "ui/framework/UFVTracking.h"

CFVIconControl::CFVIconControl(const SPaneInfo& inPaneInfo, SInt16 inIconID)
    : LControl(inPaneInfo, msg_Nothing, 0, 0, 0), mIconID(inIconID) {}

CFVIconControl::CFVIconControl(LStream* inStream) : LControl(inStream) {
    *inStream >> mIconID;
}

CFVIconControl::~CFVIconControl() = default;

void CFVIconControl::FinishCreateSelf() {
    if (CIconDB* registry = CIconDB::GetIconDB(); registry && mIconID != 0)
        mIcon.Reset(registry->GetIcon(mIconID));
}

void CFVIconControl::SetDataTag(SInt16, FourCharCode inTag, Size inDataSize,
                                const void* inDataPtr) {
    // Anything but a complete content record that holds an icon reference is ignored, so a wrong
    // tag or a short buffer leaves the present icon in place.
    if (inTag != 'cont' || inDataSize < Size(sizeof(ControlButtonContentInfo)) || !inDataPtr)
        return;
    const auto* content = static_cast<const ControlButtonContentInfo*>(inDataPtr);
    if (content->contentType != kControlContentIconRef)
        return;
    mIcon.Reset(content->iconRef);
    UFVTracking::DrawNow(this);
}

void CFVIconControl::DrawSelf() {
    if (!mIcon.Get())
        return;
    Rect frame = mFrame;
    const IconTransformType transform =
        IsEnabled() && IsActive() ? kTransformNone : kTransformDisabled;
    PlotIconRef(&frame, kAlignNone, transform, kIconServicesNormalUsageFlag, mIcon.Get());
}
