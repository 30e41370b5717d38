// The plug-in shell: the factory the platform's plug-in service calls, the IUnknown-shaped
// instance it hands out, and the driver interface blocks built for each query.
#pragma once

#include "cf/CFPlugIn.h"
#include "driver/plugin/DriverInterface.h"

#include <cstdint>

// The instance made by the factory: word 0 points at its table, which lies in words 1 to 4.
struct PlugInInstance {
    IUnknownVTbl* table;
    IUnknownVTbl functions;
    uint32_t refCount; // starts at 1
};

// A driver interface block: word 0 points at the 35 slots that follow it, then the count.
struct InterfaceImpl {
    PlugInInterfaceTable* table;
    PlugInInterfaceTable slots;
    uint32_t refCount; // starts at 1
};

extern "C" {

// Named by the bundle's Info.plist: an instance for the plug-in type, null for any other.
void* MyFactoryFunction(CFAllocatorRef allocator, CFUUIDRef typeID);

// The older loading scheme's entry points and table, kept for that scheme.
int32_t CFM_Initialization();
void CFM_Termination();
void incmac();
void decmac();
extern int32_t gRefCount;
extern uint32_t gEnterTime;
extern int32_t gInitCount;
extern int32_t gMacCount;

using ShlbFunction = void (*)();
struct ShlbDispatchTable {
    uint32_t header; // 0x00030000
    // FindScannerEx to ReadPushButton in slot order, then SetGammaTable, SetSecondGamma and
    // SetMaskingTable.
    ShlbFunction functions[29];
};
extern const ShlbDispatchTable theShlbDispatchTable;

} // extern "C"

// IUnknown: the IUnknown id answers the instance itself (counted once more), the driver
// interface id a new interface block; anything else null and "no such interface".
HRESULT QueryInterface(void* instance, REFIID iid, LPVOID* out);
ULONG IUnknownAddRef(void* instance);
// Counts down and frees the instance at zero, returning the new count. The factory's instance
// registration stays: the interface block's Release removes it.
ULONG IUnknownRelease(void* instance);

// A new interface block with count 1 in *out (null when it cannot be allocated).
bool CreateInterface(InterfaceImpl** out);
uint32_t Retain(PlugInHeaderInterface* block);
// Clears the caller's pointer, then counts down; at zero the block is freed and the factory's
// instance registration removed.
uint32_t Release(PlugInHeaderInterface** holder);
uint32_t GetAPIVersion(PlugInHeaderInterface* block, PlugInAPIVersion* version);
