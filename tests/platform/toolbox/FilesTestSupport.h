// Helpers of the File Manager tests: Pascal-string literals and a temporary folder with its
// directory id.
#pragma once

#include "PStr.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace fv::test {

inline std::string Name(const FSSpec& spec) {
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

// A temporary folder and its directory id.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(noErr, fv::files::DirIDForPath(dir.path(), dirID)); }

    FSSpec Spec(std::string_view macName) const {
        FSSpec spec{};
        FSMakeFSSpec(0, dirID, PStr(macName), &spec);
        return spec;
    }
    FSSpec Create(std::string_view macName, OSType type = FourCC("????"),
                  OSType creator = FourCC("????")) const {
        FSSpec spec = Spec(macName);
        EXPECT_EQ(noErr, FSpCreate(&spec, creator, type, smRoman));
        return spec;
    }
    std::string Path(const std::string& leaf) const { return dir / leaf; }

    TempDir dir;
    int32_t dirID = 0;
};

} // namespace fv::test
