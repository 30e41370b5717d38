// Code Fragment Manager: a code fragment is a shared object, loaded with dlopen.
//
// A connection is the loader's handle for the object; each GetDiskFragment takes one more
// reference and CloseConnection gives it back. A shared object has no main symbol, so the
// main address is always null; symbols are found by name with FindSymbol.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/MacTypes.h"

using CFragConnectionID = struct OpaqueCFragConnectionID*;
using CFragArchitecture = OSType;
using CFragLoadOptions = UInt32;
using CFragSymbolClass = UInt8;

// Any architecture: the loader only takes objects built for this machine anyway.
constexpr CFragArchitecture kAnyCFragArch = FourCC("????");
// The fragment runs from its offset to the end of the file.
constexpr UInt32 kCFragGoesToEOF = 0;

enum : CFragLoadOptions {
    kReferenceCFrag = 0x0001, // load, or take a reference to the object already loaded
    kFindCFrag = 0x0002,      // only take a reference to an object already loaded
    kPrivateCFragCopy = 0x0005,
};

enum : CFragSymbolClass {
    kCodeCFragSymbol = 0,
    kDataCFragSymbol = 1,
};

enum : OSErr {
    cfragConnectionIDErr = -2801,
    cfragNoSymbolErr = -2802,
    cfragFragmentFormatErr = -2806,
};

// Loads the shared object in the file of `fileSpec`. The offset must be 0 and the length
// kCFragGoesToEOF (an object is loaded whole): paramErr otherwise. fnfErr when the file is
// missing; cfragNoLibraryErr when the loader refuses it (with kFindCFrag: when it is not
// loaded), and then the loader's reason in `errMessage`. A private copy is not available and
// is served as a reference.
OSErr GetDiskFragment(const FSSpec* fileSpec, UInt32 offset, UInt32 length,
                      ConstStr63Param fragName, CFragLoadOptions options, CFragConnectionID* connID,
                      Ptr* mainAddr, Str255 errMessage);
// The address of an exported symbol and whether it is code or data.
OSErr FindSymbol(CFragConnectionID connID, ConstStr255Param symName, Ptr* symAddr,
                 CFragSymbolClass* symClass);
// Gives the connection back and clears it.
OSErr CloseConnection(CFragConnectionID* connID);
