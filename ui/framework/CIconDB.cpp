/*
 * Registers icon families with Icon Services under one creator code and keeps the resulting
 * references in a list that lookups search by number. RegisterIcons must run before GetIcon can
 * find anything, and SetIcon hands a found reference to a control through its data tags. The icons
 * are unregistered again when the registry is destroyed.
 */
#include "ui/framework/CIconDB.h"

#include "toolbox/Resources.h"

CIconDB* CIconDB::sIconDB = nullptr;

// Both -1 and 65535, its unsigned 16-bit form, select the current resource file, which is read
// once here.
CIconDB::CIconDB(OSType inCreator, SInt32 inRefNum)
    : mCreator(inCreator),
      mFile(inRefNum > 65534 || inRefNum < 0 ? CurResFile() : ResFileRefNum(inRefNum)) {
    sIconDB = this;
}

CIconDB::~CIconDB() {
    // A newer registry may have taken the slot, and then it must stay reachable.
    if (sIconDB == this)
        sIconDB = nullptr;
    for (const SIconData& icon : mIcons)
        UnregisterIconRef(mCreator, OSType(icon.iconID));
}

void CIconDB::RegisterIcons(SInt32 inCount, const SInt32* inIDs) {
    for (SInt32 i = 0; i < inCount; ++i) {
        IconRef ref = nullptr;
        // The icon's number is also its type under the creator and its family's resource id.
        if (RegisterIconRefFromResourceFile(mCreator, OSType(inIDs[i]), mFile, SInt16(inIDs[i]),
                                            &ref) == noErr)
            mIcons.push_back(SIconData{inIDs[i], ref});
    }
}

IconRef CIconDB::GetIcon(SInt32 inIconID) const {
    for (const SIconData& icon : mIcons) {
        if (icon.iconID == inIconID)
            return icon.iconRef;
    }
    return nullptr;
}

namespace UIcons {

void SetIcon(LView* inView, PaneIDT inPaneID, SInt32 inIconID) {
    auto* control =
        inView ? dynamic_cast<CFVContentControl*>(inView->FindPaneByID(inPaneID)) : nullptr;
    CIconDB* registry = CIconDB::GetIconDB();
    if (!control || !registry)
        return;
    if (IconRef ref = registry->GetIcon(inIconID)) {
        const ControlButtonContentInfo content{kControlContentIconRef, ref};
        control->SetDataTag(0, 'cont', sizeof(content), &content);
    }
    if (control->IsBevelButton()) {
        const SInt16 centred = 0;
        control->SetDataTag(0, 'gali', sizeof(centred), &centred);
    }
}

} // namespace UIcons
