// The film-capable scan controller, the one the data source creates. Its settings block
// carries the film adapter's settings after the controller's own.
#pragma once

#include "core/controller/CIop.h"

class CFIop : public CIop {
public:
    CFIop() = default;

    // 2996: the controller's block and the film part after it.
    unsigned long GetFVCapDataSize() override;
    // The film part is applied, with the controller's, only when its marker is right; a block
    // with a damaged film part changes nothing.
    bool LoadCapabilitiesSelf(const void* block) override;
    bool SaveCapabilitiesSelf(void* block) override;
    void LoadCapSwapBigToHost(void* block) override;
    void SaveCapSwapHostToBig(void* block) override;
};
