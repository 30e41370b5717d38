// Helpers of the File Manager tests: Pascal-string literals and a temporary folder with its
// directory id.
#pragma once

#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace fv::test {

// A Pascal string of the given bytes.
struct PStr {
    explicit PStr(std::string_view bytes) {
        data[0] = static_cast<unsigned char>(bytes.size());
        std::memcpy(data.data() + 1, bytes.data(), bytes.size());
    }
    operator const unsigned char*() const { return data.data(); }
    std::string str() const {
        return std::string(reinterpret_cast<const char*>(data.data() + 1), data[0]);
    }
    std::array<unsigned char, 256> data{};
};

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
