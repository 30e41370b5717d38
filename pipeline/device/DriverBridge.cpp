#include "pipeline/device/DriverBridge.h"

#include "cf/CFBundle.h"
#include "cf/CFString.h"
#include "core/runtime/CThread.h"
#include "driver/plugin/DriverUUIDs.h"
#include "driver/usb/TransportGuard.h"
#include "toolbox/Folders.h"
#include "toolbox/Timer.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

bool gLibraryLoaded = false;
CFPlugInRef gPluginRef = nullptr;
PlugInHeaderInterface* gLLDAPI = nullptr;

namespace lld {
#define FV_LLD_DEFINE(name) decltype(PlugInInterfaceTable::name) name = nullptr;
FV_LLD_OPERATIONS(FV_LLD_DEFINE)
#undef FV_LLD_DEFINE
} // namespace lld

namespace {

CRefCount sDisableCommandRetry;

// The driver's own entries for a cancel, found by name in the loaded plug-in.
using DriverWaitEntry = void (*)();
std::atomic<DriverWaitEntry> sCancelWaits{nullptr};
std::atomic<DriverWaitEntry> sClearWaitCancel{nullptr};
// Driver operations under way (the calibration runs on a thread of its own), and whether a
// cancel was passed on during them.
std::mutex sCancelLock;
uint32_t sOperations = 0;
bool sCancelPassed = false;

// Marks a driver operation under way; at its end a cancel passed on and not used up by a wait
// is taken back.
class StDriverOperation {
public:
    StDriverOperation() {
        std::lock_guard<std::mutex> hold(sCancelLock);
        ++sOperations;
    }
    ~StDriverOperation() {
        std::lock_guard<std::mutex> hold(sCancelLock);
        if (--sOperations == 0 && std::exchange(sCancelPassed, false)) {
            if (const DriverWaitEntry clear = sClearWaitCancel.load())
                clear();
        }
    }
    StDriverOperation(const StDriverOperation&) = delete;
    StDriverOperation& operator=(const StDriverOperation&) = delete;
};

DriverWaitEntry PlugInEntry(const char* name) {
    CFBundleRef bundle = gPluginRef ? CFPlugInGetBundle(gPluginRef) : nullptr;
    if (!bundle)
        return nullptr;
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    if (!text)
        return nullptr;
    void* entry = CFBundleGetFunctionPointerForName(bundle, text);
    CFRelease(text);
    return reinterpret_cast<DriverWaitEntry>(entry);
}

constexpr short kLoadFailed = -43; // the plug-in was not found

constexpr const char* kDataSourceName = "Quelmora 7100K.ds";
constexpr const char* kPlugInName = "QVLR7731_Library.plugin";

CFUUIDRef UUIDFromText(const char* text) {
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    if (!string)
        return nullptr;
    CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, string);
    CFRelease(string);
    return uuid;
}

// Releases what loading made, whatever the outcome.
struct LoadResources {
    CFURLRef url = nullptr;
    CFUUIDRef type = nullptr;
    CFUUIDRef interface = nullptr;
    CFUUIDRef factory = nullptr;
    ~LoadResources() {
        for (CFTypeRef made : {CFTypeRef(url), CFTypeRef(type), CFTypeRef(interface),
                               CFTypeRef(factory)}) {
            if (made)
                CFRelease(made);
        }
    }
};

// Runs one driver operation as the wrappers do: the status byte of its answer, asked again
// every 30 ticks while the driver is busy and retrying is allowed, for a bounded time and
// yielding to the other cooperative threads in between. A false answer with no reason given
// is a lost connection, never a success.
template <class Operation>
uint8_t Execute(Operation&& operation) {
    if (!gLibraryLoaded)
        return kLLDStatusNotReached;
    uint8_t status = kLLDStatusOK;
    const UInt32 first = TickCount();
    for (;;) {
        status = kLLDStatusOK;
        bool answered = false;
        {
            StDriverOperation underWay;
            answered = operation();
        }
        if (!answered) {
            if (!lld::GetScannerStatus || !lld::GetScannerStatus(&status) ||
                status == kLLDStatusOK)
                status = kLLDStatusNotReached;
        }
        if (status != kLLDStatusBusy || sDisableCommandRetry.Get() != 0)
            return status;
        const UInt32 next = TickCount() + kBusyRetryTicks;
        if (next - first > kBusyRetryLimitTicks)
            return status;
        ThreadID self = kNoThreadID;
        if (GetCurrentThread(&self) == noErr) // the calibration thread has nobody to yield to
            CThread::Yield(nullptr);
        const UInt32 now = TickCount();
        if (int32_t(next - now) > 0)
            Delay(next - now, nullptr);
    }
}

} // namespace

// The plug-in lies in the data source's own bundle, wherever that was installed: this code is
// the framework inside it, <bundle>/Contents/Frameworks/<name>.framework/Contents/Linux/<file>.
// Built into something that is not inside a bundle, the code looks in the TWAIN folder.
std::string DriverPlugInFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DriverPlugInFolder), &info) && info.dli_fname) {
        const std::filesystem::path library =
            std::filesystem::absolute(info.dli_fname).lexically_normal();
        const std::filesystem::path frameworks =
            library.parent_path().parent_path().parent_path().parent_path();
        if (frameworks.filename() == "Frameworks" &&
            frameworks.parent_path().filename() == "Contents")
            return (frameworks.parent_path() / "Plugins").string();
    }
    return fv::folders::TwainDataSourcesDir() + "/" + kDataSourceName + "/Contents/Plugins";
}

std::string DriverPlugInPath() {
    return DriverPlugInFolder() + "/" + kPlugInName;
}

short load_library() {
    return load_library_in(DriverPlugInFolder());
}

short load_library_in(const std::string& folder) {
    if (gLibraryLoaded)
        return 0;
    // Code is loaded only from a bundle that nobody but its owner can change, reached without
    // links, directly inside the data source's Plugins folder.
    const std::string plugIn = folder + "/" + kPlugInName;
    const std::string path = fv::driver::TrustedTransportBundleIn(plugIn.c_str(), {folder});
    if (path.empty())
        return kLoadFailed;

    LoadResources made;
    made.url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()),
        true);
    if (!made.url)
        return kLoadFailed;
    made.type = UUIDFromText(kDriverPlugInTypeUUIDString);
    made.interface = UUIDFromText(kDriverInterfaceUUIDString);
    if (!made.type || !made.interface)
        return kLoadFailed;
    if (!gPluginRef)
        gPluginRef = CFPlugInCreate(kCFAllocatorDefault, made.url);
    made.factory = UUIDFromText(kDriverFactoryUUIDString);
    if (!gPluginRef || !made.factory)
        return kLoadFailed;

    auto** instance = static_cast<IUnknownVTbl**>(
        CFPlugInInstanceCreate(kCFAllocatorDefault, made.factory, made.type));
    if (!instance)
        return kLoadFailed;
    LPVOID found = nullptr;
    (*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(made.interface), &found);
    (*instance)->Release(instance);
    gLLDAPI = static_cast<PlugInHeaderInterface*>(found);
    if (!gLLDAPI || !*gLLDAPI)
        return kLoadFailed;
    gLibraryLoaded = true;
    dispatch_function();
    // Both or neither: a cancel is passed on only when it can be taken back.
    const DriverWaitEntry cancel = PlugInEntry("CancelScannerWaits");
    const DriverWaitEntry clear = PlugInEntry("ClearScannerWaitCancel");
    sClearWaitCancel = cancel && clear ? clear : nullptr;
    sCancelWaits = cancel && clear ? cancel : nullptr;
    return 0;
}

void dispatch_function() {
    const PlugInInterfaceTable& table = **gLLDAPI;
#define FV_LLD_COPY(name) lld::name = table.name;
    FV_LLD_OPERATIONS(FV_LLD_COPY)
#undef FV_LLD_COPY
}

bool CancelDriverWaits() {
    std::lock_guard<std::mutex> hold(sCancelLock);
    const DriverWaitEntry cancel = sCancelWaits.load();
    if (sOperations == 0 || !cancel)
        return false;
    // Once is enough: a second pass would end a wait that follows the first one's end (the
    // carriage settling after the stop).
    if (!sCancelPassed)
        cancel();
    sCancelPassed = true;
    return true;
}

bool unload_library() {
    sCancelWaits = nullptr;
    sClearWaitCancel = nullptr;
    if (gLLDAPI) {
        if (*gLLDAPI && (*gLLDAPI)->Release)
            (*gLLDAPI)->Release(&gLLDAPI);
        gLLDAPI = nullptr;
    }
    if (gPluginRef) {
        CFRelease(gPluginRef);
        gPluginRef = nullptr;
    }
    gLibraryLoaded = false;
    return true;
}

// A slot the driver left empty answers as a failed call would.
#define FV_LLD_CALL(name, ...) Execute([&] { return lld::name && lld::name(__VA_ARGS__); })

uint8_t exec_FindScannerEx(char* name) {
    return FV_LLD_CALL(FindScannerEx, name);
}
uint8_t exec_InitializeDriver() {
    return FV_LLD_CALL(InitializeDriver);
}
uint8_t exec_TerminateDriver() {
    return FV_LLD_CALL(TerminateDriver);
}
uint8_t exec_InitializeScanner() {
    return FV_LLD_CALL(InitializeScanner);
}
uint8_t exec_GetScannerAbilityEx(SCANNERABILITYEX* ability) {
    return FV_LLD_CALL(GetScannerAbilityEx, ability);
}
uint8_t exec_GetTPUMode(tagTPUParameter* mode) {
    return FV_LLD_CALL(GetTPUMode, mode);
}
uint8_t exec_SetTPUMode(tagTPUParameter* mode) {
    return FV_LLD_CALL(SetTPUMode, mode);
}
uint8_t exec_SetScanParameter(SCANPARAMETER* parameter) {
    return FV_LLD_CALL(SetScanParameter, parameter);
}
uint8_t exec_DoCalibration(uint8_t target, uint8_t kind, uint16_t value) {
    return FV_LLD_CALL(DoCalibration, target, kind, value);
}
uint8_t exec_StartScan() {
    return FV_LLD_CALL(StartScan);
}
uint8_t exec_ReadScan(uint8_t* done, uint8_t* buffer, uint32_t byteCount) {
    return FV_LLD_CALL(ReadScan, done, buffer, byteCount);
}
uint8_t exec_StopScan() {
    return FV_LLD_CALL(StopScan);
}
uint8_t exec_GetDataStatus(tagDataStatus* status) {
    return FV_LLD_CALL(GetDataStatus, status);
}
uint8_t exec_GetScannerStatus(uint8_t* status) {
    return FV_LLD_CALL(GetScannerStatus, status);
}
uint8_t exec_GetCalibrationStatus(uint8_t* needed) {
    return FV_LLD_CALL(GetCalibrationStatus, needed);
}
uint8_t exec_SetAGData(tagsAgParameter* data) {
    return FV_LLD_CALL(SetAGData, data);
}
uint8_t exec_GetAGData(tagsAgParameter* data) {
    return FV_LLD_CALL(GetAGData, data);
}
uint8_t exec_TestScanner(uint8_t kind, uint8_t a, uint8_t b, uint8_t c) {
    return FV_LLD_CALL(TestScanner, kind, a, b, c);
}
uint8_t exec_SetFirstGamma(uint8_t* table, uint8_t channel, uint32_t byteCount) {
    return FV_LLD_CALL(SetFirstGamma, table, channel, byteCount);
}
uint8_t exec_SetSecondGamma(uint8_t* table, uint8_t channel, uint32_t byteCount) {
    // The driver takes the table as 16-bit entries; the bytes are passed through unchanged.
    return FV_LLD_CALL(SetSecondGamma, reinterpret_cast<uint16_t*>(table), channel, byteCount);
}
uint8_t exec_SetMaskingTable(uint8_t* table) {
    return FV_LLD_CALL(SetMaskingTable, table);
}

#undef FV_LLD_CALL

StDisableCommandRetry::StDisableCommandRetry() : mGuard(&sDisableCommandRetry) {}
