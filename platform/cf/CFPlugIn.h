// CFPlugIn: plug-ins are bundles whose Info.plist names their factories and the types they make:
//   CFPlugInFactories  a dictionary: factory UUID string -> name of the factory function
//   CFPlugInTypes      a dictionary: type UUID string -> array of factory UUID strings
// A factory function, exported by the bundle's executable, takes an allocator and the requested
// type and returns an instance: an object whose first word points at an IUnknown-shaped table
// (reserved word, QueryInterface, AddRef, Release), or null.
//
// The executable is loaded when the first instance is made and stays loaded for the rest of the
// process: an interface handed out may outlive every instance count.
#pragma once

#include "cf/CFArray.h"
#include "cf/CFBase.h"
#include "cf/CFBundle.h"
#include "cf/CFURL.h"
#include "cf/CFUUID.h"

using CFPlugInRef = CFBundleRef;
using CFPlugInFactoryFunction = void* (*)(CFAllocatorRef allocator, CFUUIDRef typeUUID);

// The component model's shapes.
using HRESULT = SInt32;
using ULONG = UInt32;
using LPVOID = void*;
using REFIID = CFUUIDBytes;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80000004);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);

// 00000000-0000-0000-C000-000000000046
#define IUnknownUUID                                                                               \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  \
                                   0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

#define IUNKNOWN_C_GUTS                                                                            \
    void* _reserved;                                                                               \
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);                         \
    ULONG (*AddRef)(void* thisPointer);                                                            \
    ULONG (*Release)(void* thisPointer)

struct IUnknownVTbl {
    IUNKNOWN_C_GUTS;
};

extern const CFStringRef kCFPlugInFactoriesKey;
extern const CFStringRef kCFPlugInTypesKey;

CFTypeID CFPlugInGetTypeID();
// The bundle at the URL, with the factories and types of its Info.plist registered (once per
// bundle; entries that are not well formed are left out). Null when the URL names no bundle.
CFPlugInRef CFPlugInCreate(CFAllocatorRef alloc, CFURLRef plugInURL);
CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn);

// New arrays of the UUIDs of the factories that make the type (in all plug-ins, or in one).
CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID);
CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn);

// Asks the factory for an instance of the type; null when the factory is unknown, does not make
// that type, or its function cannot be found or answers null.
void* CFPlugInInstanceCreate(CFAllocatorRef alloc, CFUUIDRef factoryUUID, CFUUIDRef typeUUID);

// Registers a factory implemented by a function of the calling program, and a type it makes.
Boolean CFPlugInRegisterFactoryFunction(CFUUIDRef factoryUUID, CFPlugInFactoryFunction func);
Boolean CFPlugInRegisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID);

// Counts the live instances of a factory (a count never falls below zero).
void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);

namespace fv::cf {

// The live instances of a factory, as counted above (0 for an unknown factory).
CFIndex PlugInInstanceCount(CFUUIDRef factoryID);

} // namespace fv::cf
