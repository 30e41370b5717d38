/*
 * Hands a client the driver's functions in two ways. In the first, the plug-in service calls the
 * factory for an instance, the client queries that instance for the driver interface, and it gets
 * a block whose table leads to the driver functions. Instance and block are separate allocations
 * with separate counts, so a block outlives the instance it was queried from. The second way is a
 * fixed dispatch table with its own entry points and counters. The counts are plain integers
 * changed without locking.
 */
#include "driver/plugin/DriverPlugIn.h"

#include "driver/plugin/DriverAPI.h"
#include "driver/plugin/DriverUUIDs.h"
#include "toolbox/Timer.h"

#include <cstdlib>
#include <cstring>

using fv::driver::DriverFactoryUUID;
using fv::driver::DriverPlugInTypeUUID;
using fv::driver::kDriverInterfaceUUIDBytes;

namespace {

// A CFUUIDBytes is sixteen single-byte fields without padding, so comparing raw memory compares
// the identifiers.
bool SameUUID(const CFUUIDBytes& a, const CFUUIDBytes& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The well-known IUnknown identifier of COM, 00000000-0000-0000-C000-000000000046.
constexpr CFUUIDBytes kIUnknownBytes = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Filled by position, so the order must match PlugInInterfaceTable. The compiler catches a
// misplaced entry only when the signatures differ: StartScan and StopScan could change places
// unnoticed.
constexpr PlugInInterfaceTable kDriverSlots = {
    Retain,
    Release,
    GetAPIVersion,
    FindScannerEx,
    InitializeDriver,
    TerminateDriver,
    InitializeScanner,
    GetADFMode,
    GetScannerAbilityEx,
    GetTPUMode,
    SetTPUMode,
    ResetScannerParameter,
    SetScanParameter,
    GetScanParameter,
    DoCalibration,
    StartScan,
    ReadScan,
    StopScan,
    GetDataStatus,
    GetScannerStatus,
    GetCalibrationStatus,
    GetShadingData,
    SetShadingData,
    SetAGData,
    GetAGData,
    TestScanner,
    SelfCheck,
    InitialButton,
    ReadPushButton,
    SetFirstGamma,
    SetSecondGamma,
    SetMaskingTable,
    GetCarriagePosition,
    StartScanEx,
    StopScanEx,
};

template <class F>
ShlbFunction Entry(F* function) {
    // Erases the signature so that unlike functions fit one array; a caller must cast an entry
    // back to its real type before calling it.
    return reinterpret_cast<ShlbFunction>(function);
}

} // namespace

extern "C" {

int32_t gRefCount = 0;
uint32_t gEnterTime = 0;
int32_t gInitCount = 0;
int32_t gMacCount = 0;

// Entry i is interface slot i + 3, so ReadScan (slot 16) is entry 13. Entry 26 differs: it holds
// SetGammaTable where slot 29 holds SetFirstGamma. Slots 32 to 34 have no entry here.
const ShlbDispatchTable theShlbDispatchTable = {
    0x00030000,
    {Entry(FindScannerEx),     Entry(InitializeDriver), Entry(TerminateDriver),
     Entry(InitializeScanner), Entry(GetADFMode),       Entry(GetScannerAbilityEx),
     Entry(GetTPUMode),        Entry(SetTPUMode),       Entry(ResetScannerParameter),
     Entry(SetScanParameter),  Entry(GetScanParameter), Entry(DoCalibration),
     Entry(StartScan),         Entry(ReadScan),         Entry(StopScan),
     Entry(GetDataStatus),     Entry(GetScannerStatus), Entry(GetCalibrationStatus),
     Entry(GetShadingData),    Entry(SetShadingData),   Entry(SetAGData),
     Entry(GetAGData),         Entry(TestScanner),      Entry(SelfCheck),
     Entry(InitialButton),     Entry(ReadPushButton),   Entry(SetGammaTable),
     Entry(SetSecondGamma),    Entry(SetMaskingTable)},
};

void* MyFactoryFunction(CFAllocatorRef allocator, CFUUIDRef typeID) {
    (void)allocator;
    if (!typeID || !CFEqual(typeID, DriverPlugInTypeUUID()))
        return nullptr;
    // IUnknownRelease returns this memory with std::free, so it has to come from the calloc family
    // and not from new.
    auto* instance = static_cast<PlugInInstance*>(std::calloc(1, sizeof(PlugInInstance)));
    if (!instance)
        return nullptr;
    // The leading null is the reserved word that CFPlugIn's IUnknown layout puts before the three
    // functions.
    instance->functions = IUnknownVTbl{nullptr, QueryInterface, IUnknownAddRef, IUnknownRelease};
    // Points into the instance itself, so an instance must not be copied or moved.
    instance->table = &instance->functions;
    instance->refCount = 1;
    // Tells the plug-in service that an instance is in use, which keeps it from unloading this
    // code.
    CFPlugInAddInstanceForFactory(DriverFactoryUUID());
    return instance;
}

int32_t CFM_Initialization() {
    // The old value is tested: the first call sees 0 and resets the counters, a second sees 1 and
    // leaves them alone.
    if (gRefCount++ == 0) {
        gEnterTime = TickCount();
        gInitCount = 0;
        gOpenDriverCount = 0;
    }
    return 0;
}

void CFM_Termination() {
    --gRefCount;
}

void incmac() {
    ++gMacCount;
}

void decmac() {
    if (gMacCount > 0)
        --gMacCount;
}

} // extern "C"

HRESULT QueryInterface(void* instance, REFIID iid, LPVOID* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!instance)
        return E_POINTER;
    if (SameUUID(iid, kIUnknownBytes)) {
        static_cast<PlugInInstance*>(instance)->table->AddRef(instance);
        *out = instance;
        return S_OK;
    }
    // The block gets its own count of 1 and the instance's count stays as it is. Every successful
    // query builds another block, which the client must release separately.
    if (SameUUID(iid, kDriverInterfaceUUIDBytes)) {
        InterfaceImpl* block = nullptr;
        if (!CreateInterface(&block))
            return E_UNEXPECTED;
        *out = block;
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG IUnknownAddRef(void* instance) {
    if (!instance)
        return 0;
    return ++static_cast<PlugInInstance*>(instance)->refCount;
}

ULONG IUnknownRelease(void* instance) {
    auto* state = static_cast<PlugInInstance*>(instance);
    // The count is unsigned, so taking one from 0 would wrap to 4294967295.
    if (!state || state->refCount == 0)
        return 0;
    if (--state->refCount > 0)
        return state->refCount;
    std::free(state);
    return 0;
}

bool CreateInterface(InterfaceImpl** out) {
    if (!out)
        return false;
    auto* block = static_cast<InterfaceImpl*>(std::calloc(1, sizeof(InterfaceImpl)));
    if (block) {
        // Each block carries its own copy of the slots, and its first word points at that copy.
        block->slots = kDriverSlots;
        block->table = &block->slots;
        block->refCount = 1;
    }
    *out = block;
    return block != nullptr;
}

uint32_t Retain(PlugInHeaderInterface* block) {
    // The cast works because the table pointer is the first member of InterfaceImpl, so both
    // pointer types hold the same address.
    if (block)
        ++reinterpret_cast<InterfaceImpl*>(block)->refCount;
    return 0;
}

uint32_t Release(PlugInHeaderInterface** holder) {
    if (!holder || !*holder)
        return 0;
    auto* block = reinterpret_cast<InterfaceImpl*>(*holder);
    *holder = nullptr;
    if (block->refCount == 0)
        return 0;
    // With a count of 2, this leaves 1: the caller's pointer is already null, but the block lives
    // on for its other holder.
    if (--block->refCount == 0) {
        CFPlugInRemoveInstanceForFactory(DriverFactoryUUID());
        std::free(block);
    }
    return 0;
}

uint32_t GetAPIVersion(PlugInHeaderInterface* block, PlugInAPIVersion* version) {
    (void)block;
    if (version)
        *version = PlugInAPIVersion{{1, 0, 1, 0}};
    return 0;
}
