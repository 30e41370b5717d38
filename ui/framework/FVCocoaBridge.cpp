#include "ui/framework/FVCocoaBridge.h"

#include "toolbox/MacErrors.h"

namespace {

// The window property that would hold a window's wrapper.
constexpr PropertyCreator kWrapperCreator = 'OrFV';
constexpr PropertyTag kWrapperTag = 'NSWd';
constexpr OSStatus kCFUnknownErr = -4960;

bool sCheckClient = false;
bool sIsCocoaClient = false;

} // namespace

OSStatus LoadMachOFramework(CFStringRef, CFBundleRef* bundle) {
    if (bundle)
        *bundle = nullptr;
    return kCFUnknownErr;
}

bool IsCocoaClient() {
    if (sCheckClient)
        return sIsCocoaClient;
    sCheckClient = true;
    // A Cocoa host needs the Cocoa framework and its shared application object; neither
    // exists here.
    CFBundleRef cocoa = nullptr;
    sIsCocoaClient = LoadMachOFramework(CFSTR("Cocoa.framework"), &cocoa) == noErr && cocoa;
    if (cocoa)
        CFRelease(cocoa);
    return sIsCocoaClient;
}

void* GetRelationalCacoaWindow(WindowRef window) {
    void* wrapper = nullptr;
    if (!window || GetWindowProperty(window, kWrapperCreator, kWrapperTag, sizeof(wrapper),
                                     nullptr, &wrapper) != noErr)
        return nullptr;
    return wrapper;
}

// Without a Cocoa host there is no wrapper to make, order, key or release.
void RegisterCocoaWindow(WindowRef) {}
void UnregisterCocoaWindow(WindowRef) {}
void MakeKeyWindow(WindowRef) {}
void MakeMainWindow(WindowRef) {}

bool IsKeyWindow(WindowRef window) {
    return IsCocoaClient() && GetRelationalCacoaWindow(window) != nullptr;
}

void* AutoreleasePool() {
    return nullptr;
}

void ReleasePool(void*) {}
