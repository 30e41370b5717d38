// The icon registry: icon families of the framework's resource file registered once as icon
// references under a creator code, found again by number; controls get them by pane id with
// UIcons::SetIcon. The registry made last is the one GetIconDB answers.
#pragma once

#include "classlib/LView.h"
#include "toolbox/Icons.h"

#include <vector>

struct SIconData {
    SInt32 iconID;
    IconRef iconRef;
};

class CIconDB {
public:
    // A reference number above 65534 (-1) means the current resource file.
    CIconDB(OSType inCreator, SInt32 inRefNum);
    ~CIconDB();
    CIconDB(const CIconDB&) = delete;
    CIconDB& operator=(const CIconDB&) = delete;

    // Registers the families in order; one that cannot be registered is left out.
    void RegisterIcons(SInt32 inCount, const SInt32* inIDs);
    // The reference of the first record with the id, null when there is none.
    IconRef GetIcon(SInt32 inIconID) const;
    SInt32 GetCount() const { return SInt32(mIcons.size()); }
    OSType GetCreator() const { return mCreator; }

    static CIconDB* GetIconDB() { return sIconDB; }

private:
    std::vector<SIconData> mIcons;
    OSType mCreator;
    ResFileRefNum mFile;

    static CIconDB* sIconDB;
};

// A control's hold on an icon reference: the icon stays drawable while the control lives, even
// after the registry that made it is gone.
class CIconRefHolder {
public:
    CIconRefHolder() = default;
    ~CIconRefHolder() { Reset(nullptr); }
    CIconRefHolder(const CIconRefHolder&) = delete;
    CIconRefHolder& operator=(const CIconRefHolder&) = delete;
    void Reset(IconRef inIcon) {
        if (inIcon)
            AcquireIconRef(inIcon);
        if (mIcon)
            ReleaseIconRef(mIcon);
        mIcon = inIcon;
    }
    IconRef Get() const { return mIcon; }

private:
    IconRef mIcon = nullptr;
};

// Button content of the 'cont' data tag: type 132 carries an icon reference.
struct ControlButtonContentInfo {
    SInt16 contentType;
    IconRef iconRef;
};
constexpr SInt16 kControlContentIconRef = 132;

// A control that takes its content by data tag (the flat button, the icon control).
class CFVContentControl {
public:
    virtual ~CFVContentControl() = default;
    virtual void SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize,
                            const void* inDataPtr) = 0;
    virtual bool IsBevelButton() const { return false; }
};

namespace UIcons {

// Puts icon `inIconID` of the registry into the control `inPaneID` of the view as its content;
// a bevel button's graphic is also centred. Nothing without a registry or such a control.
void SetIcon(LView* inView, PaneIDT inPaneID, SInt32 inIconID);

} // namespace UIcons
