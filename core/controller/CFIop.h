// The film-capable scan controller, the one the data source creates. Its settings block
// carries the film adapter's settings after the controller's own.
#pragma once

#include "core/controller/CIop.h"

class CFIop : public CIop {
public:
    explicit CFIop(NotifyProc notify = nullptr) : CIop(notify) {}

    // The film's data files and profiles are required as well.
    short CheckSubFileExistence() override;
    // The film adapter's saved scan area goes to the device before the settings are set up.
    short SetupCapabilities() override;
    // The film profiles are named as the flatbed's are.
    short SetDefaultCapabilities() override;
    // For film, the input profile is the negative or the positive film's.
    short SetCurrentProfile() override;
    // The film windows are registered once they exist.
    void SetRegisterUIClass() override;
    // A film scan shows the film progress dialog (210), a flatbed scan the controller's.
    short GetScanDlog() override;

    // 2996: the controller's block and the film part after it.
    unsigned long GetFVCapDataSize() override;
    // The film part is applied, with the controller's, only when its marker is right; a block
    // with a damaged film part changes nothing.
    bool LoadCapabilitiesSelf(const void* block) override;
    bool SaveCapabilitiesSelf(void* block) override;
    void LoadCapSwapBigToHost(void* block) override;
    void SaveCapSwapHostToBig(void* block) override;
};
