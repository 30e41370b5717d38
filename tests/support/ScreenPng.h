// A picture in the build tree's screens/ (FV_SCREENS_DIR), for a person to look at: a write that
// fails fails the test.
#pragma once

#include "Screens.h"

#include <gtest/gtest.h>

#include <string>

namespace fv::test {

// Writes screens/<name>.png.
inline void WriteScreenPng(const std::string& name, const fv::screens::Image& image) {
    std::string why;
    EXPECT_TRUE(fv::screens::WritePng(std::string(FV_SCREENS_DIR) + "/" + name + ".png", image,
                                      &why))
        << why;
}

} // namespace fv::test
