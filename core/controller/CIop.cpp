#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

#include "core/support/CCommonRoutine.h"

CIop* CIop::sIop = nullptr;
bool CIop::sExitDriverFlag = false;
bool CIop::sIsMultiSendMode = false;

CIop::CIop(NotifyProc notify) : mNotify(notify) { sIop = this; }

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

// Placeholders until opening and closing are built: opening fails, nothing is made.
short CIop::Initialize() { return unimpErr; }
void CIop::SetRegisterUIClass() {}
CMultiMode* CIop::CreateMultiObject() { return nullptr; }
short CIop::CheckFileExistence() { return unimpErr; }
short CIop::CheckSubFileExistence() { return unimpErr; }
void CIop::BuildScannerParam() {}
bool CIop::Check2ndScannerMode() { return false; }
void CIop::SetFileExistence(unsigned long bits, bool exists, const unsigned char*) {
    if (exists)
        mRequiredFiles |= static_cast<uint32_t>(bits);
    else
        mRequiredFiles &= ~static_cast<uint32_t>(bits);
}
bool CIop::ExistTheFile(unsigned long bits) const {
    return (mRequiredFiles & static_cast<uint32_t>(bits)) == static_cast<uint32_t>(bits);
}
void CIop::RegisterIcons() {}
void CIop::SetRegisterClass() {}
void CIop::ExitDriver() {}
void CIop::CloseDriver() {}
void CIop::SetExitDriverFlag(bool) {}
bool CIop::IsValidDescreen(unsigned char, unsigned char) { return false; }
