// Scans of the emulated scanner's test chart through the chip operations: the black patch must
// appear where the chart puts it, its edges within one pixel and one line, with the three
// colour rows realigned onto the same line (no colour fringes).
#include "AsicTestSupport.h"

#include "driver/asic/GL841Operations.h"
#include "driver/asic/ScanSetup.h"
#include "emulator/TestChart.h"

#include <cmath>
#include <cstring>
#include <string>

namespace chart = fv::emulator::chart;

namespace {

// The line time and speed code the flatbed engine uses at each resolution.
struct Timing {
    uint16_t resolution;
    double lineTime;
    uint8_t speed;
};
constexpr Timing kTimings[] = {
    {150, 3.563, 4}, {300, 3.563, 4}, {600, 3.563, 4}, {1200, 7.125, 2}, {2400, 8.25, 1},
};

class ChartScanTest : public fv::test::AsicTest {
protected:
    void SetUp() override {
        AsicTest::SetUp();
        Uapi_Ret = 0;
        Be_Init = 0;
        gMotorPosition = 0;
        ASSERT_EQ(GL_CheckScannerLinked(transport.c_str()), 1);
        GL_InitiateAsic();
        ASSERT_EQ(Uapi_Ret, 1);
    }
    void TearDown() override {
        Uapi_Ret = 0;
        Be_Init = 0;
        gMotorPosition = 0;
        ScanObj.m_ScanMode = 0;
        AsicTest::TearDown();
    }

    // Waits (on simulated time) until the motor is still; false when it never stops.
    bool WaitStill() {
        for (int i = 0; i < 100000; ++i) {
            if (GL_GetMotorStatus() == 0)
                return Uapi_Ret == 1;
        }
        return false;
    }

    // The carriage back towards home; answers where it stands.
    int32_t GoHome() {
        GL_StartAutoGoHome(0.01);
        EXPECT_EQ(Uapi_Ret, 1);
        EXPECT_TRUE(WaitStill());
        return int32_t(std::lround(scanner->CarriagePosition()));
    }
};

// One sample of a delivered line.
uint32_t Sample(const std::vector<uint8_t>& image, size_t lineBytes, size_t line, size_t pixel,
                int channel, int channels, bool wide) {
    const size_t index = pixel * size_t(channels) + size_t(channel);
    const uint8_t* p = image.data() + line * lineBytes + index * (wide ? 2 : 1);
    if (!wide)
        return p[0];
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The edge from the paper to the patch that ends the samples: the first position after the
// brightest sample (the paper) that falls below the middle of the paper and the patch; -1
// when the samples end no darker than the paper.
template <class At>
int FirstDark(int count, At at) {
    int paper = 0;
    for (int i = 1; i < count; ++i) {
        if (at(i) > at(paper))
            paper = i;
    }
    const double mid = (double(at(paper)) + double(at(count - 1))) / 2.0;
    if (!(double(at(count - 1)) < mid))
        return -1;
    for (int i = paper; i < count; ++i) {
        if (at(i) < mid)
            return i;
    }
    return -1;
}

} // namespace

TEST_F(ChartScanTest, BlackPatchLiesWhereTheChartPutsIt) {
    const chart::Rect patch = chart::PatchRect(23);
    ASSERT_EQ(chart::kPatches[23].name, "black");
    for (const Timing& t : kTimings) {
        for (uint8_t bits : {8, 16}) {
            for (bool gray : {false, true}) {
                const uint32_t res = t.resolution;
                // A window of 0.3 inch around the patch's top-left corner, starting on whole
                // pixels.
                const int32_t span = 720;
                const int32_t x0 = patch.x - span / 2;
                const int32_t y0 = patch.y - span / 2;
                const uint16_t pixels = uint16_t(span * res / 2400);
                const uint16_t lines = uint16_t(span * res / 2400);

                // The previous scan was cancelled mid-way: going home must bring the carriage
                // back to the sensor, so that this scan lands where the chart is.
                ASSERT_EQ(GoHome(), 0) << res;
                ASSERT_EQ(GL_GetHomeSensorStatus(), 1) << res;
                ASSERT_EQ(gMotorPosition, 0) << res;
                sUniScanParam p;
                p.wXStart = uint16_t(x0);
                p.wPixels = pixels;
                p.wYStart = uint16_t(y0);
                p.wLines = lines;
                p.wXRes = p.wYRes = uint16_t(res);
                p.bBitsPerSample = bits;
                p.bOneChannel = gray ? 1 : 0;
                p.bChannel = gray ? 3 : 0;
                p.dLineTime = t.lineTime;
                for (double& e : p.dChannelTime)
                    e = t.lineTime;
                p.bSpeed = t.speed;
                p.fLineCorrection = 1;
                uint8_t length = 0;
                GL_SetScanParameter(&length, &p);
                const std::string what = std::to_string(res) + " dpi " + std::to_string(bits) +
                                         (gray ? " gray" : " colour");
                ASSERT_EQ(Uapi_Ret, 1) << what;

                const bool wide = bits == 16;
                const int channels = gray ? 1 : 3;
                const size_t lineBytes = size_t(pixels) * channels * (wide ? 2 : 1);
                std::vector<uint8_t> image(lineBytes * lines);
                ASSERT_EQ(GL_ReadScanData(lines, image.data(), 0), 1) << what;
                GL_CancelScan();
                ASSERT_EQ(Uapi_Ret, 1) << what;

                const double expectedX = double(patch.x - x0) * res / 2400.0;
                const double expectedY = double(patch.y - y0) * res / 2400.0;
                // A row and a column well inside the patch.
                const size_t row = size_t(lines) * 3 / 4;
                const size_t column = size_t(pixels) * 3 / 4;
                for (int c = 0; c < channels; ++c) {
                    const int left = FirstDark(pixels, [&](int x) {
                        return Sample(image, lineBytes, row, size_t(x), c, channels, wide);
                    });
                    const int top = FirstDark(lines, [&](int y) {
                        return Sample(image, lineBytes, size_t(y), column, c, channels, wide);
                    });
                    EXPECT_NEAR(left, expectedX, 1.0) << what << " channel " << c;
                    EXPECT_NEAR(top, expectedY, 1.0) << what << " channel " << c;
                }
                bestop = 0;
            }
        }
    }
}

TEST_F(ChartScanTest, GoHomeReturnsToTheHomeSensor) {
    for (int16_t steps : {int16_t(2000), int16_t(9000)}) {
        GL_AutoRunMotor(0.01, steps);
        ASSERT_EQ(Uapi_Ret, 1);
        ASSERT_TRUE(WaitStill());
        EXPECT_NEAR(scanner->CarriagePosition(), steps, 1.0) << steps;
        EXPECT_EQ(GL_GetHomeSensorStatus(), 0);
        EXPECT_EQ(gMotorPosition, steps);
        GoHome();
        EXPECT_EQ(GL_GetHomeSensorStatus(), 1) << steps;
        EXPECT_NEAR(scanner->CarriagePosition(), 0.0, 1.0) << steps;
        EXPECT_EQ(gMotorPosition, 0);
    }
    // A locked carriage never leaves home; the driver still counts the move it asked for.
    scanner->SetCarriageLocked(true);
    GL_AutoRunMotor(0.01, 3000);
    ASSERT_TRUE(WaitStill());
    EXPECT_NEAR(scanner->CarriagePosition(), 0.0, 1.0);
    EXPECT_EQ(GL_GetHomeSensorStatus(), 1);
    EXPECT_EQ(gMotorPosition, 0);
}

// A cancel mid-scan drops the lines the chip still held and leaves the driver's carriage position
// where the carriage stands, run-out included, whether the top edge fits the acceleration or not;
// going home from there reaches the home sensor.
TEST_F(ChartScanTest, CancelMidScanThenGoHomeReachesTheSensor) {
    struct Case {
        uint16_t resolution;
        uint16_t top; // in 1/2400 inch; 0 and 20 are shorter than every scan ramp
    };
    constexpr Case kCases[] = {{150, 0}, {150, 2000}, {300, 20}, {300, 2000}, {600, 0},
                               {600, 2000}};
    for (const Case& c : kCases) {
        const std::string what = std::to_string(c.resolution) + " dpi from " +
                                 std::to_string(c.top);
        ASSERT_EQ(GoHome(), 0) << what;
        ASSERT_EQ(gMotorPosition, 0) << what;
        const Timing& t = kTimings[0];
        sUniScanParam p;
        p.wXStart = 1000;
        p.wPixels = 200;
        p.wYStart = c.top;
        p.wLines = 300;
        p.wXRes = p.wYRes = c.resolution;
        p.bBitsPerSample = 8;
        p.dLineTime = t.lineTime;
        for (double& e : p.dChannelTime)
            e = t.lineTime;
        p.bSpeed = t.speed;
        p.fLineCorrection = 1;
        uint8_t length = 0;
        GL_SetScanParameter(&length, &p);
        ASSERT_EQ(Uapi_Ret, 1) << what;
        std::vector<uint8_t> image(size_t(p.wPixels) * 3 * 100);
        ASSERT_EQ(GL_ReadScanData(100, image.data(), 0), 1) << what;
        GL_CancelScan();
        ASSERT_EQ(Uapi_Ret, 1) << what;
        ASSERT_TRUE(WaitStill()) << what;
        // Nothing waits in the chip's buffer, though lines were counted past those read.
        EXPECT_EQ(Register(0x43), 0) << what;
        EXPECT_EQ(Register(0x44), 0) << what;
        EXPECT_NE(Register(0x41) & 0x40, 0) << what;
        // The first line lies at the top edge or after the acceleration, whichever is further;
        // the carriage then runs out by the acceleration's length again.
        const uint32_t counted = uint32_t(Register(0x4B)) << 16 | uint32_t(Register(0x4C)) << 8 |
                                 Register(0x4D);
        EXPECT_GT(counted, 100u) << what;
        const int32_t ramp = int32_t(TableOf(fv::emulator::MotorTable::Scan1).size()) /
                             std::max<int32_t>(ScanObj.m_Table1Steps, 1);
        const int32_t expected = std::max<int32_t>(c.top, ramp) + ramp +
                                 int32_t(counted) * (2400 / c.resolution);
        EXPECT_NEAR(scanner->CarriagePosition(), expected, 1.0) << what;
        EXPECT_NEAR(gMotorPosition, expected, 1.0) << what;

        GoHome();
        EXPECT_EQ(GL_GetHomeSensorStatus(), 1) << what;
        EXPECT_NEAR(scanner->CarriagePosition(), 0.0, 1.0) << what;
        bestop = 0;
    }
}

// Full-width scans of a band through the third patch row: the left edge of its first patch, near
// the glass's left end, and the right edge of its last, far across, lie where the chart puts them
// (a wrong pixel pitch or window start shifts them apart).
TEST_F(ChartScanTest, FullWidthScansPlaceEdgesAcrossTheGlass) {
    const chart::Rect first = chart::PatchRect(12); // blue
    const chart::Rect last = chart::PatchRect(17); // cyan
    ASSERT_EQ(first.y, last.y);
    for (uint16_t res : {uint16_t(150), uint16_t(600)}) {
        const Timing& t = res == 150 ? kTimings[0] : kTimings[2];
        const std::string what = std::to_string(res) + " dpi";
        const int32_t x0 = chart::kGlass.x;
        const int32_t y0 = first.y - 360;
        const uint16_t pixels = uint16_t(chart::kGlass.width * res / 2400);
        const uint16_t lines = uint16_t(720 * res / 2400);
        ASSERT_EQ(GoHome(), 0) << what;
        sUniScanParam p;
        p.wXStart = uint16_t(x0);
        p.wPixels = pixels;
        p.wYStart = uint16_t(y0);
        p.wLines = lines;
        p.wXRes = p.wYRes = res;
        p.bBitsPerSample = 8;
        p.dLineTime = t.lineTime;
        for (double& e : p.dChannelTime)
            e = t.lineTime;
        p.bSpeed = t.speed;
        p.fLineCorrection = 1;
        uint8_t length = 0;
        GL_SetScanParameter(&length, &p);
        ASSERT_EQ(Uapi_Ret, 1) << what;
        const size_t lineBytes = size_t(pixels) * 3;
        std::vector<uint8_t> image(lineBytes * lines);
        ASSERT_EQ(GL_ReadScanData(lines, image.data(), 0), 1) << what;
        GL_CancelScan();
        ASSERT_EQ(Uapi_Ret, 1) << what;

        const double scale = res / 2400.0;
        const size_t row = size_t(lines) * 3 / 4;
        // From the paper between the patches into each patch, leftwards for the last one.
        const int leftFrom = int(std::lround((first.x - 120 - x0) * scale));
        const int rightFrom = int(std::lround((last.Right() + 120 - x0) * scale));
        const int reach = int(std::lround(480 * scale));
        for (int c = 0; c < 3; ++c) {
            const int left = FirstDark(reach, [&](int i) {
                return Sample(image, lineBytes, row, size_t(leftFrom + i), c, 3, false);
            });
            const int right = FirstDark(reach, [&](int i) {
                return Sample(image, lineBytes, row, size_t(rightFrom - i), c, 3, false);
            });
            ASSERT_GE(left, 0) << what << " channel " << c;
            ASSERT_GE(right, 0) << what << " channel " << c;
            EXPECT_NEAR(leftFrom + left, (first.x - x0) * scale, 1.0) << what << " channel " << c;
            // The last pixel inside the patch.
            EXPECT_NEAR(rightFrom - right + 1, (last.Right() - x0) * scale, 1.0)
                << what << " channel " << c;
        }
        bestop = 0;
    }
}
