#include "core/support/CCommonRoutine.h"

#include "classlib/LException.h"
#include "classlib/LString.h"
#include "classlib/StCurResFile.h"
#include "core/controller/CIop.h"
#include "core/support/StringLists.h"
#include "core/support/PrivateTempFolder.h"
#include "core/support/ReplaceFile.h"
#include "core/twain/CCapMgr.h"
#include "core/messages/ShowMessage.h"
#include "core/support/NumberText.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/AppleDouble.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/PrivateFiles.h"
#include "toolbox/Resources.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <sys/stat.h>

namespace {

constexpr short kSettingsIconFamily = 18000;
// The id under which a file keeps its own custom icon.
constexpr ResID kCustomIconResID = -16455;
const unsigned char kNoName[1] = {0};
constexpr std::array<ResType, 6> kIconFamilyTypes = {'ICN#', 'icl4', 'icl8',
                                                     'ics#', 'ics4', 'ics8'};

SInt16 DriverNamesList() {
    return CScanner::Is2ndScanner() ? kDriverFilesList2nd : kDriverFilesList;
}

// An open resource file, closed at the end of the scope.
class StOpenResFile {
public:
    explicit StOpenResFile(ResFileRefNum ref) : ref_(ref) {}
    ~StOpenResFile() {
        if (ref_ != kResFileNotOpened)
            CloseResFile(ref_);
    }
    StOpenResFile(const StOpenResFile&) = delete;
    StOpenResFile& operator=(const StOpenResFile&) = delete;
    ResFileRefNum get() const { return ref_; }
    bool isOpen() const { return ref_ != kResFileNotOpened; }

private:
    ResFileRefNum ref_;
};

// Opens the resource fork of `file` for reading and writing, creating the fork when the file
// has none yet.
ResFileRefNum OpenOrCreateResFork(const FSSpec& file, OSType creator, OSType type,
                                  ScriptCode script) {
    ResFileRefNum ref = FSpOpenResFile(&file, fsRdWrPerm);
    if (ref != kResFileNotOpened)
        return ref;
    // A damaged sidecar (a bad header or map, a link, anything but a regular file) would
    // refuse every write from now on: it is kept aside for the user and a new one made.
    if (ResError() == mapReadErr) {
        std::string path;
        if (fv::files::SpecToPath(file, path) == noErr) {
            const std::string sidecar = fv::files::SidecarPath(path);
            if (fv::files::SetAsideDamaged(sidecar) == 0)
                fv::files::ReportRefused(sidecar, std::string("it is damaged; kept as ") +
                                                      sidecar + fv::files::kDamagedSuffix);
        }
    }
    FSpCreateResFile(&file, creator, type, script);
    return FSpOpenResFile(&file, fsRdWrPerm);
}

// The name of the driver's folder (in the data folders and the user's preferences).
std::string DriverFolderName() {
    Str255 name;
    GetIndString(name, DriverNamesList(), kDriverFolderItem);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the user's driver folder private to the user when it is missing, and refuses one that
// is a link, another user's or writable by others: a file planted there could redirect what
// the data source writes.
OSErr OwnDriverFolder(const FSSpec& folder) {
    std::string path;
    if (const OSErr err = fv::files::SpecToPath(folder, path); err != noErr)
        return err;
    const std::string problem = fv::files::MakeOwnFolder(path, fv::files::kWritableByOthers);
    if (problem.empty())
        return noErr;
    fv::files::ReportRefused(path, problem);
    return permErr;
}

} // namespace

short kFindPrefDriverFolder(short* vRefNum, long* dirID, bool localDomain) {
    // The installed driver data: the driver's folder in the first of the data folders that
    // has one (the installation's own first, then the XDG ones). They are looked in, never
    // made, so that a scan run as root creates nothing outside the user's folders; without
    // any the user's folder serves.
    if (localDomain) {
        if (!CIop::GetIop()) {
            short localVRefNum = 0;
            long localDirID = 0;
            if (FindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder,
                           &localVRefNum, &localDirID) == noErr) {
                *vRefNum = localVRefNum;
                *dirID = localDirID;
                return noErr;
            }
        } else {
            const std::string name = DriverFolderName();
            for (const std::string& base : fv::folders::DataFolders()) {
                int32_t folderID = 0;
                if (IsFolder(base + "/" + name) &&
                    fv::files::DirIDForPath(base + "/" + name, folderID) == noErr) {
                    *vRefNum = kFVVolumeRefNum;
                    *dirID = folderID;
                    return noErr;
                }
            }
        }
    }
    short prefVRefNum = 0;
    long prefDirID = 0;
    OSErr err = FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &prefVRefNum,
                           &prefDirID);

    if (!CIop::GetIop()) {
        *vRefNum = prefVRefNum;
        *dirID = prefDirID;
        return err;
    }

    Str255 folderName;
    GetIndString(folderName, DriverNamesList(), kDriverFolderItem);
    FSSpec folder{};
    const OSErr found = FSMakeFSSpec(prefVRefNum, int32_t(prefDirID), folderName, &folder);
    if (err == noErr && (found == noErr || found == fnfErr)) {
        // The user's own folder, where the settings and the calibrations are written.
        const OSErr own = OwnDriverFolder(folder);
        if (own != noErr)
            return own;
    } else if (found != noErr) {
        long createdID = 0;
        if (const OSErr made = FSpDirCreate(&folder, smSystemScript, &createdID); made != noErr) {
            // Everything after fails for want of this folder: name it where the user looks.
            std::string parent;
            fv::files::PathForDirID(int32_t(prefDirID), parent);
            std::fprintf(stderr,
                         "Quelmora 7100K: the settings folder %s/%.*s cannot be made (%d); "
                         "check that %s is writable\n",
                         parent.c_str(), int(folderName[0]),
                         reinterpret_cast<const char*>(folderName + 1), int(made),
                         parent.c_str());
        }
    }
    long folderID = 0;
    err = kGetCommonFloderID(folder, folderID);
    if (err == noErr) {
        *vRefNum = prefVRefNum;
        *dirID = folderID;
    }
    return err;
}

// The temporary files live in a folder of this process's own (PrivateTempFolder.h). Its parent
// is the controller's folder for temporary files (the one chosen in the preferences), unless
// that is still the default (the driver's preferences folder, which holds the settings and
// calibration and is no place for gigabytes of spool): then the system's folder for temporary
// files.
short kFindTempFolder(short* vRefNum, long* dirID) {
    // Without a controller there is no session for the folder to belong to: the outputs are
    // left as they are (callers then take the system's folder for temporary files).
    CIop* iop = CIop::GetIop();
    if (!iop)
        return noErr;
    std::string parent;
    short chosenVRefNum = 0;
    long chosenID = 0;
    if (iop->GetFolderMdata(&chosenVRefNum, &chosenID) == noErr && chosenID != 0) {
        short prefsVRefNum = 0;
        long prefsID = 0;
        const bool isDefault =
            kFindPrefDriverFolder(&prefsVRefNum, &prefsID, false) == noErr && prefsID == chosenID;
        if (!isDefault && fv::files::PathForDirID(int32_t(chosenID), parent) != noErr)
            parent.clear();
    }
    std::string folder;
    if (short err = fv::support::PrivateTempFolder(parent, folder))
        return err;
    int32_t id = 0;
    if (OSErr err = fv::files::DirIDForPath(folder, id))
        return err;
    *vRefNum = kFVVolumeRefNum;
    *dirID = id;
    return noErr;
}

short kGetCommonFloderName(FSSpec spec, unsigned char* name) {
    Str255 found{};
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = found;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = spec.parID;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err == noErr && (pb.dirInfo.ioFlAttrib & kioFlAttribDirMask))
        fv::pstr::Copy(found, name);
    return err;
}

short kGetCommonFloderID(FSSpec spec, long& dirID) {
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = spec.name;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    pb.dirInfo.ioFDirIndex = 0;
    pb.dirInfo.ioDrDirID = spec.parID;
    OSErr err = PBGetCatInfoSync(&pb);
    if (err == noErr && (pb.dirInfo.ioFlAttrib & kioFlAttribDirMask))
        dirID = pb.dirInfo.ioDrDirID;
    return err;
}

short kFSOpen(unsigned short*, unsigned char* name, bool localDomain) {
    short vRefNum = 0;
    long dirID = 0;
    if (kFindPrefDriverFolder(&vRefNum, &dirID, localDomain) != noErr)
        return 0;
    FSSpec spec{};
    SInt16 refNum = 0;
    OSErr err = FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec);
    if (err == noErr)
        err = FSpOpenDF(&spec, fsRdPerm, &refNum);
    if (err != noErr) {
        // The alert asks for the driver to be reinstalled; the terminal learns which file.
        std::string folder;
        fv::files::PathForDirID(int32_t(dirID), folder);
        std::fprintf(stderr, "Quelmora 7100K: the driver file %s/%.*s cannot be opened (%d)\n",
                     folder.c_str(), int(name ? name[0] : 0),
                     name ? reinterpret_cast<const char*>(name + 1) : "", int(err));
        ShowMessage(fnfErr, nullptr, 0, 1);
        return 0;
    }
    return refNum;
}

short kFSRead(unsigned char* buffer, unsigned long& count, unsigned short refNum) {
    if (count > static_cast<unsigned long>(std::numeric_limits<long>::max()))
        return paramErr;
    long wanted = long(count);
    long got = wanted;
    OSErr err = FSRead(SInt16(refNum), &got, buffer);
    count = static_cast<unsigned long>(got);
    if (got < wanted)
        return -1;
    return err;
}

short kFSWrite(unsigned char* buffer, unsigned long count, unsigned short refNum) {
    if (count > static_cast<unsigned long>(std::numeric_limits<long>::max()))
        return paramErr;
    long wanted = long(count);
    long written = wanted;
    OSErr err = FSWrite(SInt16(refNum), &written, buffer);
    if (written < wanted)
        return -1;
    return err;
}

short kFSClose(unsigned short refNum) { return FSClose(SInt16(refNum)); }

short GetPrefFileSpec(FSSpec& spec, bool create) {
    try {
        short vRefNum = 0;
        long dirID = 0;
        OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, false);
        if (err != noErr)
            return err;
        Str255 fileName;
        GetIndString(fileName, kSettingsFilesList, kSettingsFileItem);
        err = FSMakeFSSpec(vRefNum, int32_t(dirID), fileName, &spec);
        if (err == fnfErr && create) {
            // Made whole beside its place, private from the start (the settings it will hold
            // are the user's own), with its type, creator and icon.
            std::string path;
            if ((err = fv::files::SpecToPath(spec, path)) != noErr)
                return err;
            err = CreateFileWhole(path, nullptr, 0, [](const std::string& temp) {
                FSSpec made{};
                if (const OSErr e = fv::files::PathToSpec(temp, made))
                    return e;
                FInfo finder{};
                finder.fdType = FourCC("????");
                finder.fdCreator = FourCC("????");
                if (const OSErr e = FSpSetFInfo(&made, &finder))
                    return e;
                SetCustomIcon(made, kSettingsIconFamily);
                return OSErr(noErr);
            });
            // One made meanwhile by another process of the user's is the file.
            return err == dupFNErr ? OSErr(noErr) : err;
        }
        return err;
    } catch (const LException& e) {
        return short(e.GetErrorCode());
    }
}

bool SetResource(const FSSpec& file, unsigned long type, short id, void* data, unsigned long size) {
    if (size > static_cast<unsigned long>(std::numeric_limits<Size>::max()))
        return false;
    StCurResFile saved;
    StOpenResFile res(OpenOrCreateResFork(file, FourCC("????"), FourCC("????"), smCurrentScript));
    if (!res.isOpen())
        return false;
    UseResFile(res.get());
    // The new copy is made before the old resource goes, so that a failure keeps the old one.
    Handle h = NewHandle(Size(size));
    if (!h)
        return false;
    BlockMoveData(data, *h, Size(size));
    if (Handle old = Get1Resource(ResType(type), id)) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    AddResource(h, ResType(type), id, kNoName);
    if (ResError() != noErr) {
        DisposeHandle(h);
        return false;
    }
    // Written now, so that a failure (a full disk) is known; the file keeps its older fork.
    UpdateResFile(res.get());
    return ResError() == noErr;
}

bool GetResource(const FSSpec& file, unsigned long type, short id, void* data, unsigned long size) {
    StCurResFile saved;
    StOpenResFile res(FSpOpenResFile(&file, fsRdWrPerm));
    if (!res.isOpen())
        return false;
    UseResFile(res.get());
    Handle h = Get1Resource(ResType(type), id);
    if (!h)
        return false;
    // Never read past the stored resource, whatever the caller asks for.
    if (Size(size) > GetHandleSize(h))
        return false;
    BlockMoveData(*h, data, Size(size));
    return true;
}

OSErr GetWholeResource(const FSSpec& file, unsigned long type, short id,
                       std::vector<uint8_t>& out) {
    StCurResFile saved;
    StOpenResFile res(FSpOpenResFile(&file, fsRdPerm));
    if (!res.isOpen()) {
        const OSErr err = ResError();
        return err != noErr ? err : OSErr(resFNotFound);
    }
    UseResFile(res.get());
    Handle h = Get1Resource(ResType(type), id);
    if (!h)
        return resNotFound;
    const Size size = GetHandleSize(h);
    out.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    ReleaseResource(h);
    return noErr;
}

bool SetCustomIcon(const FSSpec& file, short iconID) {
    FInfo info{};
    if (FSpGetFInfo(&file, &info) != noErr) {
        info.fdType = FourCC("????");
        info.fdCreator = FourCC("????");
    }
    std::array<Handle, kIconFamilyTypes.size()> icons{};
    for (size_t i = 0; i < kIconFamilyTypes.size(); ++i)
        icons[i] = ::GetResource(kIconFamilyTypes[i], iconID);

    bool ok = false;
    {
        StCurResFile saved;
        StOpenResFile res(OpenOrCreateResFork(file, info.fdCreator, info.fdType, smCurrentScript));
        if (res.isOpen()) {
            UseResFile(res.get());
            ok = true;
            for (size_t i = 0; i < kIconFamilyTypes.size(); ++i) {
                if (Handle old = Get1Resource(kIconFamilyTypes[i], kCustomIconResID)) {
                    RemoveResource(old);
                    DisposeHandle(old);
                }
                if (!icons[i])
                    continue;
                Handle copy = icons[i];
                if (HandToHand(&copy) != noErr) {
                    ok = false;
                    continue;
                }
                AddResource(copy, kIconFamilyTypes[i], kCustomIconResID,
                            kNoName);
                if (ResError() != noErr) {
                    DisposeHandle(copy);
                    ok = false;
                }
            }
        }
    }
    if (ok && FSpGetFInfo(&file, &info) == noErr) {
        info.fdFlags |= kHasCustomIcon;
        ok = FSpSetFInfo(&file, &info) == noErr;
    }
    for (Handle icon : icons)
        if (icon)
            ReleaseResource(icon);
    return ok;
}

unsigned long swap32(unsigned long v) {
    uint32_t x = uint32_t(v);
    return ((x & 0xFF) << 24) | ((x & 0xFF00) << 8) | ((x >> 8) & 0xFF00) | (x >> 24);
}

unsigned short swap16(unsigned short v) { return static_cast<unsigned short>((v << 8) | (v >> 8)); }

void CutZero(unsigned char* number, char decimalPoint) {
    unsigned char length = number[0];
    while (length > 0) {
        char c = char(number[length]);
        if (c == '0') {
            --length;
            continue;
        }
        if (c == decimalPoint)
            --length;
        break;
    }
    number[0] = length;
}

void CutZero(LStr255& number) {
    CutZero(static_cast<StringPtr>(number), GetLocalizedDecPointChar());
}

short Debug_MakeImageFile(unsigned char* name, unsigned long rowBytes, unsigned long rows,
                          unsigned char* data, bool replace) {
    short vRefNum = 0;
    long dirID = 0;
    OSErr err = FindFolder(kOnSystemDisk, kDesktopFolderType, kDontCreateFolder, &vRefNum, &dirID);
    if (err != noErr)
        return err;
    FSSpec spec{};
    err = FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec);
    bool fresh = err == fnfErr || replace;
    if (err != noErr && err != fnfErr)
        return err;
    if (fresh) {
        FSpDelete(&spec);
        err = FSpCreate(&spec, FourCC("????"), FourCC("????"), smRoman);
        if (err != noErr)
            return err;
    }
    SInt16 refNum = 0;
    err = FSpOpenDF(&spec, fsRdWrPerm, &refNum);
    if (err != noErr)
        return err;
    err = SetFPos(refNum, fresh ? fsFromStart : fsFromLEOF, 0);
    if (err != noErr && err != eofErr) {
        FSClose(refNum);
        return err;
    }
    unsigned long long total = (unsigned long long)rowBytes * rows;
    if (total > (unsigned long long)std::numeric_limits<long>::max()) {
        FSClose(refNum);
        return paramErr;
    }
    long count = long(total);
    OSErr writeErr = FSWrite(refNum, &count, data);
    OSErr closeErr = FSClose(refNum);
    // A failed write must not pass as a written dump.
    return writeErr != noErr ? writeErr : closeErr;
}
