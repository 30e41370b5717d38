// File Manager: file specifications, catalogue queries, Finder information and forks over
// the POSIX file system.
//
// Volume. The whole POSIX tree is one volume, named kFVVolumeName, with reference number
// kFVVolumeRefNum (-1, the first volume of the classic system). A vRefNum of 0 (the default
// volume) means the same volume; any other number gives nsvErr.
//
// Directory ids. The parent of the root is fsRtParID (1) and the root "/" is fsRtDirID (2).
// Every other folder (and every file reached through an FSRef or a catalogue query) gets an
// id on first use from a process-wide, thread-safe table; an id stays bound to its path for
// the life of the process (FSpRename of a folder moves its id and the ids below it along).
// A dirID of 0 means the root.
//
// Names. Str63/Str255 names are bytes of the system script (fv::text::SystemScript(),
// Mac Roman unless set otherwise), converted to UTF-8 at the boundary. A ':' in a POSIX name
// reads as '/' in the Mac name and back, as on the Mac. Names that cannot be represented,
// are empty, longer than 63 bytes in an FSSpec or 255 bytes of UTF-8, are "." or "..", hold a
// NUL, or start with "._" (reserved for sidecars) give bdNamErr.
//
// Paths. FSMakeFSSpec takes full paths "Volume:a:b", relative paths ":a:b" (each further
// ':' in a row climbs one folder: "::b" is b in the parent) and plain names. Folders on the
// way must exist (dirNFErr otherwise); a missing last item gives fnfErr together with a valid
// specification of it. Symbolic links to folders on the way are followed.
//
// Forks. The data fork is the file itself. The resource fork and the Finder information live
// in an AppleDouble (version 2) sidecar "._name" beside the file, the convention of the Mac
// on file systems without forks; sidecars made by other systems are read, and ours are valid
// AppleDouble files. A file without a sidecar has an empty resource fork and zeroed Finder
// information; writing to its resource fork creates the sidecar. A damaged sidecar (bad magic
// or version, entries past its end or overlapping) gives mapReadErr for the resource fork and
// Finder information calls; catalogue queries still answer, with zeroed Finder information.
// FSpDelete and FSpRename carry the sidecar along; sidecars never appear in indexed walks.
//
// Aliases. A symbolic link reads as an alias file: kIsAlias is set in its Finder flags and
// ResolveAliasFile follows it. The data fork of a link is its target's data; its resource
// fork and Finder information are the link's own (in the link's sidecar).
//
// One table of open forks, shared by the FSp* and FS*Fork calls, hands out reference numbers
// (positive 16-bit values); positions and sizes are 64-bit. All calls are thread-safe.
#pragma once

#include "toolbox/MacErrors.h"
#include "toolbox/MacTypes.h"

#include <string>

using ByteCount = unsigned long;
using UniCharCount = unsigned long;
using FSVolumeRefNum = int16_t;
using FSIORefNum = int16_t;

// Error codes of the File Manager that the common table does not hold.
enum : OSErr {
    errFSRefsDifferent = -1420,
    notAFileErr = -1302,
};

// The one volume.
constexpr int16_t kFVVolumeRefNum = -1;
constexpr const char* kFVVolumeName = "Linux";

constexpr int32_t fsRtParID = 1;
constexpr int32_t fsRtDirID = 2;

// Open permissions.
enum : SInt8 {
    fsCurPerm = 0,    // write access when no other path writes, else read-only
    fsRdPerm = 1,     // read only
    fsWrPerm = 2,     // write (exclusive among writers)
    fsRdWrPerm = 3,   // read and write (exclusive among writers)
    fsRdWrShPerm = 4, // read and write, shared with other shared writers
};

// Position modes (the low two bits; cache hints above them are ignored).
enum : UInt16 {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

// Finder flags.
enum : UInt16 {
    kIsOnDesk = 0x0001,
    kHasBeenInited = 0x0100,
    kHasCustomIcon = 0x0400,
    kIsStationery = 0x0800,
    kNameLocked = 0x1000,
    kHasBundle = 0x2000,
    kIsInvisible = 0x4000,
    kIsAlias = 0x8000,
};

// Attribute bits of ioFlAttrib.
enum : SInt8 {
    kioFlAttribLockedMask = 0x01,
    kioFlAttribResOpenMask = 0x04,
    kioFlAttribDataOpenMask = 0x08,
    kioFlAttribDirMask = 0x10,
    kioFlAttribFileOpenMask = static_cast<SInt8>(0x80),
};

constexpr Boolean kResolveAliasChains = 1;

#pragma pack(push, 2)
// A file or folder by volume, parent directory id and name; stored in 70-byte slots.
struct FSSpec {
    int16_t vRefNum;
    int32_t parID;
    Str63 name;
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 70, "FSSpec is stored in 70-byte slots");
using FSSpecPtr = FSSpec*;

// An opaque reference to an existing file or folder.
struct FSRef {
    UInt8 hidden[80];
};
static_assert(sizeof(FSRef) == 80);

// Finder information of a file (16 bytes) and its extension (16 bytes).
struct FInfo {
    OSType fdType;
    OSType fdCreator;
    UInt16 fdFlags;
    Point fdLocation;
    SInt16 fdFldr;
};

static_assert(sizeof(FInfo) == 16);

struct FXInfo {
    SInt16 fdIconID;
    SInt16 fdReserved[3];
    SInt8 fdScript;
    SInt8 fdXFlags;
    SInt16 fdComment;
    SInt32 fdPutAway;
};

static_assert(sizeof(FXInfo) == 16);

// Finder information of a folder (16 bytes) and its extension (16 bytes).
struct DInfo {
    Rect frRect;
    UInt16 frFlags;
    Point frLocation;
    SInt16 frView;
};

static_assert(sizeof(DInfo) == 16);

struct DXInfo {
    Point frScroll;
    SInt32 frOpenChain;
    SInt8 frScript;
    SInt8 frXFlags;
    SInt16 frComment;
    SInt32 frPutAway;
};

static_assert(sizeof(DXInfo) == 16);

// Catalogue parameter block. The file view and the folder view share their leading fields;
// ioDirID and ioDrDirID are the same slot.
struct HFileInfo {
    void* ioCompletion;
    OSErr ioResult;
    StringPtr ioNamePtr;
    SInt16 ioVRefNum;
    SInt16 ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    SInt16 ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioACUser;
    FInfo ioFlFndrInfo;
    SInt32 ioDirID;
    UInt16 ioFlStBlk;
    SInt32 ioFlLgLen;
    SInt32 ioFlPyLen;
    UInt16 ioFlRStBlk;
    SInt32 ioFlRLgLen;
    SInt32 ioFlRPyLen;
    UInt32 ioFlCrDat;
    UInt32 ioFlMdDat;
    UInt32 ioFlBkDat;
    FXInfo ioFlXFndrInfo;
    SInt32 ioFlParID;
    SInt32 ioFlClpSiz;
};

struct DirInfo {
    void* ioCompletion;
    OSErr ioResult;
    StringPtr ioNamePtr;
    SInt16 ioVRefNum;
    SInt16 ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    SInt16 ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioACUser;
    DInfo ioDrUsrWds;
    SInt32 ioDrDirID;
    UInt16 ioDrNmFls;
    SInt16 filler3[9];
    UInt32 ioDrCrDat;
    UInt32 ioDrMdDat;
    UInt32 ioDrBkDat;
    DXInfo ioDrFndrInfo;
    SInt32 ioDrParID;
};

union CInfoPBRec {
    HFileInfo hFileInfo;
    DirInfo dirInfo;
};
using CInfoPBPtr = CInfoPBRec*;

// A Unicode name of up to 255 UTF-16 units (fork names, catalogue names).
struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};

// Catalogue information of an FSRef (the fields this system uses).
using FSCatalogInfoBitmap = UInt32;
enum : FSCatalogInfoBitmap {
    kFSCatInfoNone = 0,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoRsrcSizes = 0x00008000,
    kFSCatInfoGettableInfo = 0x0003FFFF,
};
enum : UInt16 {
    kFSNodeLockedMask = 0x0001,
    kFSNodeIsDirectoryMask = 0x0010,
};
struct FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt8 finderInfo[16];
    UInt8 extFinderInfo[16];
    UInt64 dataLogicalSize;
    UInt64 rsrcLogicalSize;
};

// --- Specifications --------------------------------------------------------------------

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec);

// Creates an empty file with the given Finder type and creator (dupFNErr when it exists).
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
// Creates a folder and answers its directory id.
OSErr FSpDirCreate(const FSSpec* spec, ScriptCode scriptTag, long* createdDirID);
OSErr FSpDirCreate(const FSSpec* spec, ScriptCode scriptTag, SInt32* createdDirID);
// Deletes a file (fBsyErr while any of its forks is open) or an empty folder (fBsyErr when
// it is not empty).
OSErr FSpDelete(const FSSpec* spec);
// Renames in place (dupFNErr when the new name is taken).
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);

// Follows an alias (symbolic link), and with resolveAliasChains every link of a chain.
OSErr ResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                       Boolean* wasAliased);

// --- Catalogue -------------------------------------------------------------------------

// ioFDirIndex > 0: the n-th item (from 1) of folder ioDirID, in name order; fnfErr past the
// last. 0: the item named by ioNamePtr (a name or partial path) in folder ioDirID; the folder
// itself when the name is empty or null. < 0: the folder ioDrDirID itself. The name goes to
// ioNamePtr when it is not null (at most 63 characters, so a Str63 buffer is enough; items
// whose names are longer, like those without a form in the system script, are not listed). On
// return ioDirID holds the item's own id (for a file too) and ioFlParID / ioDrParID its parent, as
// on the Mac: reset ioDirID before each call of an indexed walk.
OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock);
OSErr PBGetCatInfo(CInfoPBPtr paramBlock, Boolean async);

// --- File system references ------------------------------------------------------------

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);
// A reference to an existing item named by a UTF-8 POSIX path (relative paths are taken from
// the current directory).
OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The UTF-8 POSIX path of a reference, NUL-terminated; errFSNameTooLong when it does not fit.
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// Catalogue information, name, specification and parent of a reference; any output may be
// null.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
// noErr when both references name the same item, else errFSRefsDifferent.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// --- Forks by reference number ---------------------------------------------------------

// Opens the data fork. Write access (fsWrPerm, fsRdWrPerm) to a fork that another path
// already writes gives opWrErr with refNum set to that path; fsRdWrShPerm paths share with
// each other only; fsRdPerm always opens; fsCurPerm reads only while another path writes or
// when the file cannot be written. A folder gives notAFileErr.
OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum);
// Opens the resource fork: fnfErr when the file is missing; an existing file without a
// resource fork opens an empty one.
OSErr FSpOpenRF(const FSSpec* spec, SInt8 permission, SInt16* refNum);

// Reads count bytes at the mark; at the end of the fork eofErr with count set to the bytes
// read.
OSErr FSRead(SInt16 refNum, long* count, void* buffPtr);
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr);
OSErr FSWrite(SInt16 refNum, long* count, const void* buffPtr);
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr);
// Sets the mark; before the start posErr, past the end eofErr with the mark at the end.
OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff);
OSErr GetFPos(SInt16 refNum, long* filePos);
OSErr GetFPos(SInt16 refNum, SInt32* filePos);
OSErr GetEOF(SInt16 refNum, long* logEOF);
OSErr GetEOF(SInt16 refNum, SInt32* logEOF);
// Sets the fork's length; growing reads back zeros.
OSErr SetEOF(SInt16 refNum, long logEOF);
OSErr FSClose(SInt16 refNum);
// Writes to the disk what was written to the open forks of the volume since the last flush.
OSErr FlushVol(ConstStr63Param volName, SInt16 vRefNum);

// --- Forks by FSRef (64-bit) -----------------------------------------------------------

// The data fork's name is empty; the resource fork's is "RESOURCE_FORK".
OSErr FSGetDataForkName(HFSUniStr255* dataForkName);
OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName);

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                 SInt8 permissions, FSIORefNum* forkRefNum);
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position);
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
OSErr FSCloseFork(FSIORefNum forkRefNum);

// --- Bridges to POSIX paths (our own) -----------------------------------------------------

namespace fv::files {

// The POSIX path (UTF-8) of the item a specification names (the item need not exist; its
// folder must). noErr, dirNFErr, nsvErr or bdNamErr.
OSErr SpecToPath(const FSSpec& spec, std::string& path);
// The FSSpec of a POSIX path (absolute or relative to the current directory):
// fnfErr with a valid specification when the item is missing but its folder exists.
OSErr PathToSpec(const std::string& path, FSSpec& spec);
// The directory id of an existing folder's POSIX path (creating the id on first use).
OSErr DirIDForPath(const std::string& path, int32_t& dirID);
// The POSIX path of a directory id; dirNFErr when the id is unknown.
OSErr PathForDirID(int32_t dirID, std::string& path);

} // namespace fv::files
