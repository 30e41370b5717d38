#include "core/controller/CIop.h"

#include "core/support/CCommonRoutine.h"

CIop* CIop::sIop = nullptr;

CIop::CIop() { sIop = this; }

CIop::~CIop() {
    if (sIop == this)
        sIop = nullptr;
}

// Until the user chooses another folder in the settings, temporary files go to the driver
// preferences folder.
short CIop::GetFolderMdata(short* vRefNum, long* dirID) {
    short volume = 0;
    long folder = 0;
    short err = kFindPrefDriverFolder(&volume, &folder, false);
    if (err != 0)
        return err;
    if (vRefNum)
        *vRefNum = volume;
    if (dirID)
        *dirID = folder;
    return 0;
}
