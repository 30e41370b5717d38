// The capabilities the controller reads while it is enabled, and the tests of them that
// several of its duties share.
#pragma once

#include <cstdint>

namespace iopcaps {

constexpr uint32_t kXferCount = 0x0001;   // CAP_XFERCOUNT
constexpr uint32_t kIndicators = 0x100B;  // CAP_INDICATORS
constexpr uint32_t kLightPath = 0x111E;   // ICAP_LIGHTPATH: 0 reflective, 1 transmissive
constexpr uint32_t kUIOffMode = 0x800A;   // scanning without the user interface
constexpr uint32_t kCloseAfterXfer = 0x8011; // the source asks to be closed after its transfers
constexpr uint32_t kFilmMode = 0x841A;    // the film adapter's film mode

// The film mode whose scans without a user interface run in the reduced window.
constexpr uint32_t kFilmModeReducedWindow = 4;
// The film mode that the toolbox's keyboard handler serves beside the flatbed.
constexpr uint32_t kFilmModeToolboxKeys = 5;

// Transmissive light path in the reduced-window film mode.
bool IsReducedWindowFilmCase();
// Private capability 0x800A set.
bool IsUIOff();
// CAP_XFERCOUNT as the host sees it (-1: any number).
int16_t GetXferCount();
void SetXferCount(int16_t count);

} // namespace iopcaps
