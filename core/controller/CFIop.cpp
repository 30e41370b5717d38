#include "core/controller/CFIop.h"

#include "core/controller/SettingsFile.h"

using namespace fv::settings;

unsigned long CFIop::GetFVCapDataSize() {
    return kFilmCapBlockSize;
}

bool CFIop::LoadCapabilitiesSelf(const void* block) {
    const auto* b = static_cast<const uint8_t*>(block);
    // Checked before anything is applied, so that a damaged block leaves every default.
    if (HostLong(b, kFilmPartOffset) != kFilmPartMarker)
        return false;
    if (!CIop::LoadCapabilitiesSelf(block))
        return false;
    ApplyCapFields(FilmCapFields(), b);
    return true;
}

bool CFIop::SaveCapabilitiesSelf(void* block) {
    if (!CIop::SaveCapabilitiesSelf(block))
        return false;
    auto* b = static_cast<uint8_t*>(block);
    SetHostLong(b, kFilmPartOffset, kFilmPartMarker);
    StoreCapFields(FilmCapFields(), b);
    return true;
}

void CFIop::LoadCapSwapBigToHost(void* block) {
    CIop::LoadCapSwapBigToHost(block);
    auto* b = static_cast<uint8_t*>(block);
    Long_SwapBigToHost(b + kFilmPartOffset);
    SwapCapFields(FilmCapFields(), b, true);
}

void CFIop::SaveCapSwapHostToBig(void* block) {
    CIop::SaveCapSwapHostToBig(block);
    auto* b = static_cast<uint8_t*>(block);
    Long_SwapHostToBig(b + kFilmPartOffset);
    SwapCapFields(FilmCapFields(), b, false);
}
