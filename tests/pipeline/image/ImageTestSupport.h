// A cache folder of the tests' own for image objects, and small pixel helpers.
#pragma once

#include "pipeline/image/CImage.h"

#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fv::test {

// Opens the image cache in a fresh folder for the test and closes it at the end.
class ImageCacheTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(noErr, fv::files::DirIDForPath(dir.path(), dirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
    }
    void TearDown() override { CImage::ReleaseImageCache(); }

    bool Exists(const std::string& name) const {
        struct stat st {};
        return ::lstat((dir / name).c_str(), &st) == 0;
    }

    TempDir dir;
    int32_t dirID = 0;
};

inline Rect MakeRect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    return Rect{top, left, bottom, right};
}

inline std::vector<unsigned char> RandomBytes(size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> bytes(count);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(gen());
    return bytes;
}

// Three gamma tables (R, G, B one after the other) whose entries follow a seed.
inline std::vector<uint16_t> GammaTables(uint16_t seed) {
    std::vector<uint16_t> tables(3 * kGammaEntries);
    for (size_t i = 0; i < tables.size(); ++i)
        tables[i] = static_cast<uint16_t>(i * 7 + seed);
    return tables;
}

} // namespace fv::test
