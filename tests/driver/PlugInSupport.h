// The driver plug-in as its clients reach it: the bundle of the build tree loaded through the
// plug-in service, its exported names, and the driver interface obtained from an instance.
#pragma once

#include "driver/plugin/DriverPlugIn.h"
#include "driver/plugin/DriverUUIDs.h"

#include "cf/CFString.h"

#include <cstring>

namespace fv::test {

using namespace fv::driver;

// The plug-in bundle as the build tree lays it out, loaded through the plug-in service.
inline CFPlugInRef PlugIn() {
    static CFPlugInRef plugIn = [] {
        const char* path = FV_DRIVER_PLUGIN;
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path), CFIndex(strlen(path)), true);
        CFPlugInRef p = CFPlugInCreate(kCFAllocatorDefault, url);
        CFRelease(url);
        return p;
    }();
    return plugIn;
}

template <class F>
F* Exported(const char* name) {
    CFStringRef str = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    void* p = CFBundleGetFunctionPointerForName(CFPlugInGetBundle(PlugIn()), str);
    CFRelease(str);
    return reinterpret_cast<F*>(p);
}

inline IUnknownVTbl** NewInstance() {
    return static_cast<IUnknownVTbl**>(
        CFPlugInInstanceCreate(kCFAllocatorDefault, DriverFactoryUUID(), DriverPlugInTypeUUID()));
}

inline PlugInHeaderInterface* Query(IUnknownVTbl** instance, const CFUUIDBytes& id,
                                    HRESULT* result) {
    LPVOID out = reinterpret_cast<LPVOID>(1);
    *result = (*instance)->QueryInterface(instance, id, &out);
    return static_cast<PlugInHeaderInterface*>(out);
}

// The driver interface as a client obtains it: instance, query, release of the instance.
inline PlugInHeaderInterface* DriverInterface() {
    IUnknownVTbl** instance = NewInstance();
    if (!instance)
        return nullptr;
    HRESULT result = 0;
    PlugInHeaderInterface* block = Query(instance, kDriverInterfaceUUIDBytes, &result);
    (*instance)->Release(instance);
    return block;
}

// A variable of the plug-in, found by its (linker) name; null when it does not export it.
template <class T>
T* ExportedData(const char* name) {
    CFStringRef str = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    void* p = CFBundleGetDataPointerForName(CFPlugInGetBundle(PlugIn()), str);
    CFRelease(str);
    return static_cast<T*>(p);
}

} // namespace fv::test
