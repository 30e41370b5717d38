// The data source as a user has it installed, for tests that open it on the emulated scanner:
// a home of the test's own, copies of the driver data and of the scanner's profiles (which the
// tests may damage), the emulator as the USB backend, no button monitor, and simulated time.
#pragma once

#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <filesystem>
#include <string>

namespace fv::test {

inline constexpr const char* kDriverFolder = "Quelmora 7100K";

struct InstalledSource {
    InstalledSource() {
        namespace fs = std::filesystem;
        const fs::path driver = prefs / kDriverFolder;
        fs::create_directories(driver);
        fs::copy(fs::path(FV_DRIVER_DATA_DIR) / kDriverFolder, driver);
        fs::create_directories(profiles);
        for (const char* kind : {"Reflective", "Negative", "Positive"}) {
            const std::string name = std::string("Quelmora 7100K ") + kind + ".icc";
            fs::copy_file(fs::path(FV_PROFILES_BUILD_DIR) / name, profiles / name);
        }
    }

    TempDir home;
    std::filesystem::path prefs = std::filesystem::path(home.path()) / "local-prefs";
    std::filesystem::path profiles = std::filesystem::path(home.path()) / "profiles";
    ScopedEnv homeEnv{"HOME", home.path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", home.path()};
    ScopedEnv localPrefsEnv{"FV_LOCAL_PREFERENCES_DIR", prefs.string()};
    ScopedEnv profilesEnv{"FV_LOCAL_PROFILES_DIR", profiles.string()};
    ScopedEnv backend{"FV_USB_BACKEND", "emulator"};
    fv::clock::ScopedSimulatedTime time;
};

} // namespace fv::test
