// Resource Manager: resource files in the classic format (ResourceMap.h), a chain of open
// files and a current file.
//
// Files. A file's resource fork lives in its AppleDouble sidecar (File Manager); a data-fork
// resource file (a bundle's Contents/Resources/*.rsrc) is opened with FSOpenResourceFile. The
// reference number of an open resource file is that of its open fork. Reference number 0 is
// the system file, an empty read-only map at the bottom of the chain.
//
// Chain. Opening a file puts it on top of the chain and makes it current. GetResource and the
// other chain-wide calls search from the current file down to the bottom of the chain (files
// put below the system file come after it); the Get1 calls look in the current file only.
// InsertResourceFile moves an open file within the chain; the application map is the file
// named by fv::resources::SetApplicationResFile (none at first, and then the positions
// relative to it fall just above the system file).
//
// Resources. A loaded resource is a Memory Manager handle owned by its file: GetResource
// answers the same handle while it stays loaded, ReleaseResource frees it, DetachResource
// gives it to the caller, RemoveResource takes the resource out of the file and gives the
// handle to the caller. AddResource adopts a handle. Changes (ChangedResource, AddResource,
// RemoveResource, SetResInfo, SetResAttrs) are written by UpdateResFile, WriteResource and
// CloseResFile; the fork is rewritten as a whole. Files opened read-only refuse every change.
//
// ResError answers the result of the calling thread's last Resource Manager call. All calls
// are thread-safe.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/MacTypes.h"

using ResFileRefNum = SInt16;
using ResID = SInt16;
using ResAttributes = SInt16;
using ResFileAttributes = SInt16;
using RsrcChainLocation = SInt16;

constexpr ResFileRefNum kResFileNotOpened = -1;
constexpr ResFileRefNum kSystemResFile = 0;

enum : RsrcChainLocation {
    kRsrcChainBelowSystemMap = 0,
    kRsrcChainBelowApplicationMap = 1,
    kRsrcChainAboveApplicationMap = 2,
    kRsrcChainAboveAllMaps = 4,
};

// Resource attributes. resChanged is kept in memory only: written resources lose it.
enum : ResAttributes {
    resSysHeap = 64,
    resPurgeable = 32,
    resLocked = 16,
    resProtected = 8,
    resPreload = 4,
    resChanged = 2,
};

// Resource file attributes. mapChanged is kept in memory only.
enum : ResFileAttributes {
    mapReadOnly = 128,
    mapCompact = 64,
    mapChanged = 32,
};

OSErr ResError();

// --- Files and the chain -----------------------------------------------------------------

ResFileRefNum CurResFile();
void UseResFile(ResFileRefNum refNum);

// Creates the file when it is missing and writes an empty map into its resource fork;
// dupFNErr when the resource fork is not empty.
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
// Opens the resource fork of a file (fsRdPerm, fsCurPerm, fsWrPerm, fsRdWrPerm, fsRdWrShPerm);
// kResFileNotOpened on failure (see ResError: fnfErr, eofErr for an empty fork, mapReadErr).
// A file already open answers its reference number, unless write access is asked of a
// read-only open (opWrErr).
ResFileRefNum FSpOpenResFile(const FSSpec* spec, SInt8 permission);
// Opens a resource file in the named fork of a file (an empty name is the data fork).
OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                         SInt8 permissions, ResFileRefNum* refNum);
// Writes the file's changes, frees its resources and closes it. When it was current, the
// next file down the chain becomes current.
void CloseResFile(ResFileRefNum refNum);
void UpdateResFile(ResFileRefNum refNum);
OSErr InsertResourceFile(ResFileRefNum refNum, RsrcChainLocation where);

// --- Finding resources -------------------------------------------------------------------

// While off, resources are found without reading their data (an empty handle); LoadResource
// reads it later.
void SetResLoad(Boolean load);
Handle GetResource(ResType type, ResID id);
Handle Get1Resource(ResType type, ResID id);
Handle GetNamedResource(ResType type, ConstStr255Param name);
Handle Get1NamedResource(ResType type, ConstStr255Param name);
// Counts and indexes (from 1) over the types and resources of the current file.
SInt16 Count1Resources(ResType type);
Handle Get1IndResource(ResType type, SInt16 index);
SInt16 Count1Types();
// Out of range: type 0 and resNotFound.
void Get1IndType(ResType* type, SInt16 index);
void LoadResource(Handle resource);

// Item `index` (from 1) of the 'STR#' list `listID` in the chain; an empty string when the
// list or the item is missing.
void GetIndString(Str255 theString, SInt16 strListID, SInt16 index);

// --- Resources ---------------------------------------------------------------------------

// Both refuse (resAttrErr) a resource whose changes are not written yet, which keeps them.
void ReleaseResource(Handle resource);
void DetachResource(Handle resource);
ResFileRefNum HomeResFile(Handle resource);
void GetResInfo(Handle resource, ResID* id, ResType* type, Str255 name);
// A null name leaves the name as it is; an empty name removes it.
void SetResInfo(Handle resource, ResID id, ConstStr255Param name);
ResAttributes GetResAttrs(Handle resource);
void SetResAttrs(Handle resource, ResAttributes attrs);

// Adds the handle as a new resource of the current file; the file owns it from then on. An
// older resource of the same type and id stays in the file, behind the new one.
void AddResource(Handle data, ResType type, ResID id, ConstStr255Param name);
// Takes the resource out of its file; the caller owns and disposes the handle.
void RemoveResource(Handle resource);
void ChangedResource(Handle resource);
void WriteResource(Handle resource);

namespace fv::resources {

// Names the application's own resource file, the reference point of the chain positions
// kRsrcChainBelowApplicationMap and kRsrcChainAboveApplicationMap; kResFileNotOpened for none.
void SetApplicationResFile(ResFileRefNum refNum);

} // namespace fv::resources
