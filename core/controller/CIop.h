// The scan controller: one at a time, reached by every other part of the data source through
// GetIop(). This is the part of the controller that the support library relies on; the
// opening, enabling, transfers and user-interface duties join it as they are built.
#pragma once

#include "toolbox/MacTypes.h"

struct FSSpec;

class CIop {
public:
    CIop();
    virtual ~CIop();
    CIop(const CIop&) = delete;
    CIop& operator=(const CIop&) = delete;

    static CIop* GetIop() { return sIop; }

    // The folder for temporary files: volume and directory id in the non-null outputs.
    virtual short GetFolderMdata(short* vRefNum, long* dirID);

    // The button monitor (StBMInit.cpp). Asks every running monitor to let go of the scanner;
    // true when each one found agreed, or when none runs.
    static bool SendConnectAppleEvent();
    // Tells every running monitor it may take the scanner back.
    static void SendDisconnectAppleEvent();
    // Set when the user closed the main window: the next give-back says so.
    static bool sUICloseFlag;

    // The capability block of the settings file (SettingsFile.cpp): its size, reading and
    // writing it, filling it from the capability store and back, and its byte order.
    virtual unsigned long GetFVCapDataSize();
    bool LoadCapabilities();
    bool SaveCapabilities();
    virtual bool LoadCapabilitiesSelf(const void* block);
    virtual bool SaveCapabilitiesSelf(void* block);
    virtual void LoadCapSwapBigToHost(void* block);
    virtual void SaveCapSwapHostToBig(void* block);
    // Applies a block in host order all or nothing: false, with the store as it was, when the
    // block is not applied or a capability refuses one of its values.
    bool ApplyWhole(const void* block);
    // The driver preferences folder itself, as a specification with an empty name.
    short LoadDefultPrefsFolder(FSSpec* spec);

    // Device actions that capability handlers start (0x841B calibrate now, 0x8421 the
    // interface mode into *value): 0, the device's error, or -1 when nothing was done.
    virtual short DoUIOffDeviceProcessing(unsigned short id, void* value) {
        (void)id;
        (void)value;
        return -1;
    }

private:
    static CIop* sIop;
};
