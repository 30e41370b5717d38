#pragma once
// The emulated film adapter as the scanning window's film tests open it: the frame search's
// settings where the install puts them, and the device found, initialised and handed the
// adapter's area, as the data source's controller does when it sets up the settings (the film
// profiles that set-up also reads are not installed here).
#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/device/CFV101.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace fv::test {

inline void InstallFrameSearchSettings() {
    const char* prefs = std::getenv("FV_LOCAL_PREFERENCES_DIR");
    const char* source = std::getenv("FV_SOURCE_DIR");
    ASSERT_TRUE(prefs && source);
    const std::filesystem::path folder = std::filesystem::path(prefs) / "Quelmora 7100K";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(source) / "tools/mkparams/frame-search.txt",
                               folder / "QVR7731 Frame Search.txt",
                               std::filesystem::copy_options::overwrite_existing);
}

// `controller` is a test's film-capable controller with a `UseDevice` of its own.
template <typename Controller>
void OpenFilmDevice(CFV101& device, Controller& controller) {
    ASSERT_TRUE(device.Find(false));
    ASSERT_EQ(device.Initialize(), 0);
    controller.UseDevice(&device);
    // The adapter's area, left, top, right, bottom at the base resolution.
    const auto* edges = static_cast<const uint32_t*>(CCapMgr::GetCapPtr(0x8080));
    ASSERT_NE(edges, nullptr);
    TRect<uint32_t> area(edges[0], edges[1], edges[2], edges[3]);
    device.SetFilmScanArea(area);
}

} // namespace fv::test
