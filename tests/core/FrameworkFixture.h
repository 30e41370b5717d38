// A user's home with the framework's resources current, as while the data source runs.
#pragma once

#include "support/FrameworkResources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace fv::test {

class FrameworkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fv::test::OpenFrameworkResources(&frameworkRes_), noErr);
        UseResFile(frameworkRes_);
    }
    void TearDown() override { CloseResFile(frameworkRes_); }

    // The preferences folders of the user and of the local domain.
    std::string UserPrefs() const { return home_ / ".config"; }
    std::string LocalPrefs() const { return home_ / "local-prefs"; }

    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.path()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", home_ / "local-prefs"};
    ResFileRefNum frameworkRes_ = kResFileNotOpened;
};

} // namespace fv::test
