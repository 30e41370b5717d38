// Helpers for the drawing tests: an offscreen world made current for the test, and pixel
// read-back as 0xRRGGBB.
#pragma once

#include "PStr.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace fv::test {

inline uint32_t Rgb(const RGBColor& c) {
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

inline RGBColor Color(uint32_t rgb) {
    return RGBColor{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257),
                    uint16_t((rgb & 0xFF) * 257)};
}

// The colour of a pixel of a port, by local coordinates.
inline uint32_t PixelOf(CGrafPtr port, short h, short v) {
    CGrafPtr saved;
    GDHandle savedDevice;
    GetGWorld(&saved, &savedDevice);
    SetGWorld(port, nullptr);
    RGBColor c;
    GetCPixel(h, v, &c);
    SetGWorld(saved, savedDevice);
    return Rgb(c);
}

// Counts the pixels of `r` whose colour satisfies `pred`.
inline int CountPixels(CGrafPtr port, const Rect& r, const std::function<bool(uint32_t)>& pred) {
    int n = 0;
    for (short v = r.top; v < r.bottom; ++v) {
        for (short h = r.left; h < r.right; ++h)
            n += pred(PixelOf(port, h, v)) ? 1 : 0;
    }
    return n;
}

// A 32-bit offscreen world over {0, 0, height, width}, current for the test's lifetime.
class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override { Make(100, 100); }
    void TearDown() override {
        SetGWorld(savedPort_, savedDevice_);
        if (world_)
            DisposeGWorld(world_);
    }

    void Make(short width, short height, short depth = 32) {
        if (!savedPort_)
            GetGWorld(&savedPort_, &savedDevice_);
        if (world_)
            DisposeGWorld(world_);
        Rect bounds{0, 0, height, width};
        ASSERT_EQ(NewGWorld(&world_, depth, &bounds, nullptr, nullptr, 0), noErr);
        SetGWorld(world_, nullptr);
    }

    uint32_t At(short h, short v) const { return PixelOf(world_, h, v); }

    GWorldPtr world_ = nullptr;
    CGrafPtr savedPort_ = nullptr;
    GDHandle savedDevice_ = nullptr;
};

} // namespace fv::test
