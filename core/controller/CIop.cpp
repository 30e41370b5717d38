#include "core/controller/CIop.h"
#include "core/controller/MainWindowRegistry.h"

#include "classlib/LDialogBox.h"
#include "classlib/LException.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/StBMInit.h"
#include "core/messages/ShowMessage.h"
#include "core/params/CParamDB.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/PrivateTempFolder.h"
#include "core/support/StringLists.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/tpm.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScannerTables.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Files.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"
#include "toolbox/Threads.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/CIconDB.h"
#include "ui/prefs/CPrefsWindow.h"
#include "ui/simple/CMultiMode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

CIop* CIop::sIop = nullptr;
bool CIop::sExitDriverFlag = false;
bool CIop::sIsMultiSendMode = false;

namespace {

// The bits of the required-file flags set by the items of the driver-data list that must be
// present before the source opens.
constexpr unsigned long kParamFileBit = 0x1;
constexpr unsigned long kFlatbedProfileBit = 0x2;
constexpr unsigned long kFlatbedDataBit = 0x10;

// Find's failure: the driver's "scanner not found".
constexpr short kScannerNotFound = 1;
// The driver's status for a scanner that another program holds.
constexpr short kScannerInUse = 188;

// The command that ObeyCommand turns into the host's close request.
constexpr CommandT kCloseSourceCommand = 10;

// The colour mode that has no descreening.
constexpr uint32_t kColorModeLineArt = 0;

} // namespace

SInt16 CIop::DriverFilesList() {
    return CScanner::Is2ndScanner() ? kDriverFilesList2nd : kDriverFilesList;
}

bool CIop::FileInFolder(short vRefNum, long dirID, SInt16 listID, SInt16 item) {
    Str255 name{};
    GetIndString(name, listID, item);
    if (name[0] == 0)
        return false;
    FSSpec spec{};
    return FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec) == noErr;
}

bool CIop::FileInPrefDriverFolder(SInt16 listID, SInt16 item) {
    short vRefNum = 0;
    long dirID = 0;
    // The driver data are installed for every user, in the installation's data folder (or an
    // XDG one); the alert for a missing file asks for a reinstallation, the terminal learns
    // which file and where it was looked for.
    const bool found = kFindPrefDriverFolder(&vRefNum, &dirID, true) == noErr &&
                       FileInFolder(vRefNum, dirID, listID, item);
    if (!found) {
        Str255 name{};
        GetIndString(name, listID, item);
        std::string folder;
        if (dirID == 0 || fv::files::PathForDirID(int32_t(dirID), folder) != noErr)
            folder = "(none)";
        std::string searched;
        for (const std::string& base : fv::folders::DataFolders())
            searched += (searched.empty() ? "" : ", ") + base;
        std::fprintf(stderr,
                     "Quelmora 7100K: the driver file \"%.*s\" is missing from %s (the driver "
                     "data are looked for below %s)\n",
                     int(name[0]), reinterpret_cast<const char*>(name + 1), folder.c_str(),
                     searched.c_str());
    }
    return found;
}

bool CIop::FileInProfilesFolder(SInt16 listID, SInt16 item) {
    short vRefNum = 0;
    long dirID = 0;
    if (FindFolder(kLocalDomain, kColorSyncProfilesFolderType, kDontCreateFolder, &vRefNum,
                   &dirID) != noErr)
        return false;
    return FileInFolder(vRefNum, dirID, listID, item);
}

CIop::CIop(NotifyProc notify) : mNotify(notify) {
    // A host that must not see our alerts gets none while the controller lives.
    if (!tpm::IsPermitted(eAsk_NotTWAINBridge, nullptr))
        mDisableErr = new StDisableErr;
    UImage::Initialize();
    mProgramState = kProgramState_Initial;
    sIop = this;
    sUICloseFlag = false;
    LCommander::SetTopCommander(this);
    try {
        new CScanFlow;
    } catch (...) {
        Teardown();
        throw;
    }
}

CIop::~CIop() {
    Teardown();
}

void CIop::Teardown() {
    if (sIop != this)
        return;
    UImage::Terminate();
    Disable();
    delete CScanFlow::GetScanFlow();
    if (LCommander::GetTopCommander() == this)
        LCommander::SetTopCommander(nullptr);
    sIop = nullptr;
    delete mScanner;
    mScanner = nullptr;
    delete mIconDB;
    mIconDB = nullptr;
    CThread::CleanupThreads();
    sUICloseFlag = false;
    sExitDriverFlag = false;
    sIsMultiSendMode = false;
    delete mDisableErr;
    mDisableErr = nullptr;
    delete mBMInit;
    mBMInit = nullptr;
    // The scan threads are gone: the session's temporary files go with their folder.
    fv::support::RemovePrivateTempFolder();
}

short CIop::Initialize() {
    LCommander::SwitchTarget(this);
    try {
        unsigned char released = false;
        StBMInit monitor(&released);
        if (!released)
            Throw_(fnfErr);
        mScanner = new CFV101;
        const bool second = Check2ndScannerMode();
        if (!mScanner->Find(second))
            Throw_(mScanner->FindFailure() == kScannerInUse ? kScannerInUse : kScannerNotFound);
        if (const short err = CheckFileExistence(); err != noErr)
            Throw_(err);
        UControlRegistry::RegisterAMClasses();
        URegistrar::RegisterClass<LDialogBox>();
        ThreadID current = kNoThreadID;
        GetCurrentThread(&current);
        CThread::SetMainThreadID(current);
        mOpeningThread = current;
    } catch (const LException& e) {
        const short code = short(e.GetErrorCode());
        ShowMessage(code, nullptr, 0, 1);
        return code;
    } catch (...) {
        return memFullErr;
    }
    return noErr;
}

bool CIop::Check2ndScannerMode() {
    Handle list = GetResource(FourCC("STR#"), kProcessNamesList2nd);
    if (!list)
        return false;
    ReleaseResource(list);
    Str255 product{};
    GetIndString(product, kProcessNamesList2nd, kProductNameItem);
    const char* own = tpm::GetIdentity()->ProductName;
    const size_t length = strnlen(own, sizeof tpm::GetIdentity()->ProductName);
    return product[0] == length && std::memcmp(product + 1, own, length) == 0;
}

short CIop::CheckFileExistence() {
    const SInt16 list = DriverFilesList();
    SetFileExistence(kParamFileBit, FileInPrefDriverFolder(list, kParamFileItem), nullptr);
    if (!ExistTheFile(kParamFileBit))
        return fnfErr;
    return CheckSubFileExistence();
}

short CIop::CheckSubFileExistence() {
    const SInt16 list = DriverFilesList();
    SetFileExistence(kFlatbedProfileBit, FileInProfilesFolder(list, kFlatbedProfileItem), nullptr);
    SetFileExistence(kFlatbedDataBit, FileInPrefDriverFolder(list, kFlatbedDataItem), nullptr);
    return ExistTheFile(kFlatbedProfileBit | kFlatbedDataBit) ? noErr : fnfErr;
}

void CIop::SetFileExistence(unsigned long bits, bool exists, const unsigned char*) {
    if (exists)
        mRequiredFiles |= static_cast<uint32_t>(bits);
    else
        mRequiredFiles &= ~static_cast<uint32_t>(bits);
}

bool CIop::ExistTheFile(unsigned long bits) const {
    return (mRequiredFiles & static_cast<uint32_t>(bits)) == static_cast<uint32_t>(bits);
}

CMultiMode* CIop::CreateMultiObject() {
    return new CMultiMode;
}

void CIop::BuildScannerParam() {
    auto* store = new CParamDB;
    for (long i = 0; i < sNumOfTargetDDP; ++i) {
        const SDDParamRow& row = sTargetDDP[i];
        SPDBDesc desc{};
        desc.kind = row.kind;
        desc.id = row.id;
        desc.key = row.key;
        desc.byte = row.byte;
        desc.flags = row.flags;
        Str255 name{};
        GetIndString(name, row.stringListID, row.item);
        const size_t length = std::min<size_t>(name[0], sizeof desc.fileName - 1);
        desc.fileName[0] = uint8_t(length);
        std::memcpy(desc.fileName + 1, name + 1, length);
        desc.offset = row.offset;
        desc.size = row.size;
        desc.swapUnit = row.swapUnit;
        store->AddData(desc);
    }
}

// The controller's icons, from the current resource file.
void CIop::RegisterIcons() {
    if (mIconDB)
        return;
    mIconDB = new CIconDB('UIof', -1);
    mIconDB->RegisterIcons(SInt32(std::size(kIconIDs)), kIconIDs);
}

void CIop::SetRegisterClass() {
    // The class library's own panes, views, controls and windows; the framework's window
    // classes register themselves with their windows as they are built.
    UControlRegistry::RegisterClasses();
    URegistrar::RegisterClass<LDialogBox>();
    URegistrar::RegisterClass<CFVWindow>();
    URegistrar::RegisterClass<CFVEditText>();
    // The framework's dialogs and windows, which register themselves when it is loaded.
    fv::ui::RunClassRegistrations();
    SetRegisterUIClass();
}

// The main window and its pages, registered by the user interface when it is loaded.
void CIop::SetRegisterUIClass() {
    fv::ui::RunMainWindowRegistrations();
}

void CIop::ExitDriver() {
    SCloseRecord record{};
    record.xferUnderWay = mXferRunning;
    record.scanError = int16_t(mScanner ? mScanner->GetScanError() : 0);
    record.multiSendMode = sIsMultiSendMode ? 1 : 0;
    ProcessCommand(kCloseSourceCommand, &record);
}

void CIop::CloseDriver() {
    if (mScanner)
        mScanner->CloseDriver();
}

void CIop::SetExitDriverFlag(bool multiSend) {
    sExitDriverFlag = true;
    if (sIsMultiSendMode != multiSend) {
        sIsMultiSendMode = multiSend;
        if (sIop)
            sIop->ExitDriver();
    }
}

bool CIop::IsValidDescreen(unsigned char setting, unsigned char force) {
    if (CCapMgr::GetCapValue(kCapColorMode, TWTY_UINT32) == kColorModeLineArt)
        return false;
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32) == TWLP_TRANSMISSIVE)
        return false;
    return setting != 0 || force != 0;
}

// The folder chosen for temporary files in the preferences: the folder the stored specification
// names, once it is there and can be written. A folder that is
// gone or cannot be written is forgotten: the choice falls back to the driver's preferences
// folder, which stands for "no choice" (the files then go below the system's folder for
// temporary files). Without a user interface there is no choice to honour.
short CIop::GetFolderMdata(short* vRefNum, long* dirID) {
    if (CCapMgr::GetCapValue(kCapUIOffMode, TWTY_UINT32) != 0)
        return -1;
    FSSpec chosen{};
    if (const void* bytes = CCapMgr::GetCapPtr(kCapTempFolder))
        std::memcpy(&chosen, bytes, sizeof chosen);
    std::string path;
    int32_t folder = 0;
    // The default names the folder by its id alone, a folder chosen by hand by its parent and
    // name; a blank record names nothing (it would resolve to the root).
    short err = chosen.parID == 0 && chosen.name[0] == 0
                    ? short(dirNFErr)
                    : short(fv::files::SpecToPath(chosen, path));
    if (err == noErr)
        err = CPrefsWindow::CheckFolderAccess(chosen);
    if (err == noErr)
        err = fv::files::DirIDForPath(path, folder);
    if (err != noErr) {
        FSSpec prefs{};
        if (LoadDefultPrefsFolder(&prefs) == noErr)
            CCapMgr::SetCapPtr(kCapTempFolder, &prefs);
        return err;
    }
    if (vRefNum)
        *vRefNum = chosen.vRefNum;
    if (dirID)
        *dirID = folder;
    return 0;
}
