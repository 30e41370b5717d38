// Film and infrared sessions through the driver's C functions against the emulated scanner with
// its film adapter, on simulated time: the adapter mode picks the engine and its lamp, a film
// scan and the infrared scan of the same slide cover the same area, the infrared image alone
// shows the dust on the film, and a missing adapter or a failing lamp ends in a clear status.
#include "driver/asic/GL841Operations.h"
#include "driver/engine/CFAUScan.h"
#include "driver/engine/CIRScan.h"
#include "driver/plugin/CAPIController.h"
#include "driver/plugin/DriverAPI.h"
#include "driver/usb/USBIF.h"

#include "DriverTestSupport.h"
#include "emulator/EmulatorBus.h"
#include "emulator/FilmScene.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fv::driver;
namespace emu = fv::emulator;
namespace film = fv::emulator::film;
namespace chart = fv::emulator::chart;

namespace {

// Where the calibration mark of the emulated scanner puts the scan area's origin.
constexpr int kOriginLeft = 666;
constexpr int kOriginTop = 1381;
// The film engine calibrates and warms its lamp up this far beyond the origin's top.
constexpr int kFilmCalibrationTop = kOriginTop + 1050;

// More calls than any warm-up needs; the data source calls again half a second later.
constexpr int kMostModeCalls = 100;
constexpr UInt32 kRetryTicks = 30;

constexpr uint8_t kWarmingUp = 164;
constexpr uint8_t kBusy = 150;

uint8_t Status() {
    uint8_t status = 0xEE;
    EXPECT_TRUE(GetScannerStatus(&status));
    return status;
}

tagTPUParameter Mode(uint8_t throughAdapter, uint8_t infrared) {
    tagTPUParameter mode;
    WriteTPUParameter(TPUParameterFields{0, throughAdapter, infrared, 0}, mode);
    return mode;
}

const tagTPUParameter kFlatbedMode = Mode(0, 0);
const tagTPUParameter kFilmMode = Mode(1, 0);
const tagTPUParameter kInfraredMode = Mode(1, 1);

// One 8-bit colour image, green samples only.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> green;
    int At(int x, int y) const { return green[size_t(y) * size_t(width) + size_t(x)]; }
};

// A scan area in physical units (1/2400 inch from the sensor's left end and from home).
struct Area {
    int x, y, width, height;
};

class FilmSession : public fv::test::EmulatedScannerTest {
protected:
    void SetUp() override {
        EmulatedScannerTest::SetUp();
        scanner->SetTracing(false);
        gAPI.m_pEngine = std::make_unique<CBookScan>();
        gAPI.m_Kind = CAPIController::kFlatbed;
        gAPI.m_SavedLeft = 681;
        gAPI.m_SavedTop = 1447;
        gAPI.m_SavedConnection = 1;
        gAPI.m_SavedFound = 0;
        CBookScan::m_ViewLeft = 666;
        CBookScan::m_ViewTop = 1383;
        CBookScan::b_IsFindScanner = 0;
        Uapi_Ret = 0;
        emu::SceneOptions scene;
        scene.chart = false;
        scene.holder = emu::FilmHolder::Slides;
        scanner->SetScene(scene);
    }
    void TearDown() override {
        TerminateDriver();
        Uapi_Ret = 0;
        USB_Version = 0;
        EmulatedScannerTest::TearDown();
    }

    void Open() {
        ASSERT_TRUE(FindScannerEx(transport.c_str()));
        ASSERT_TRUE(InitializeDriver());
        ASSERT_TRUE(InitializeScanner());
        ASSERT_EQ(CBookScan::m_ViewLeft, kOriginLeft);
        ASSERT_EQ(CBookScan::m_ViewTop, kOriginTop);
    }

    // SetTPUMode until it answers anything but "warming up" or "busy"; the statuses seen.
    std::vector<uint8_t> SwitchMode(tagTPUParameter mode, uint32_t* result) {
        std::vector<uint8_t> statuses;
        *result = 0;
        for (int i = 0; i < kMostModeCalls; ++i) {
            *result = SetTPUMode(&mode);
            statuses.push_back(Status());
            if (*result || (statuses.back() != kWarmingUp && statuses.back() != kBusy))
                break;
            Delay(kRetryTicks, nullptr);
        }
        return statuses;
    }

    // One 8-bit colour scan of the area, read a few lines at a time.
    Image Scan(const Area& a, uint16_t res, uint8_t keepCarriage = 0) {
        ScanParameterFields f;
        f.xResolution = f.yResolution = res;
        f.left = uint16_t(a.x - kOriginLeft);
        f.top = uint16_t(a.y - kOriginTop);
        f.width = uint16_t(a.width);
        f.height = uint16_t(a.height);
        f.colorMode = 4;
        f.bitsPerPixel = 24;
        f.source = 2;
        f.filmFlag = 1;
        f.keepCarriage = keepCarriage;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        Image image;
        EXPECT_TRUE(SetScanParameter(&p));
        tagDataStatus data;
        EXPECT_TRUE(GetDataStatus(&data));
        const uint32_t bytesPerLine = ReadDataStatus(data).bytesPerLine;
        image.width = int(bytesPerLine / 3);
        image.height = int(ReadDataStatus(data).lines);
        std::vector<uint8_t> raw(size_t(bytesPerLine) * size_t(image.height));
        EXPECT_TRUE(StartScan());
        int read = 0;
        while (read < image.height) {
            const int chunk = std::min(16, image.height - read);
            uint8_t done = 0;
            if (!ReadScan(&done, raw.data() + size_t(read) * bytesPerLine,
                          uint32_t(chunk) * bytesPerLine) ||
                !done) {
                ADD_FAILURE() << "read stopped at line " << read << ", status " << int(Status());
                break;
            }
            read += chunk;
        }
        EXPECT_TRUE(StopScan());
        image.green.resize(raw.size() / 3);
        for (size_t i = 0; i < image.green.size(); ++i)
            image.green[i] = raw[3 * i + 1];
        return image;
    }
};

// The pixel where a profile first crosses the middle between its two ends' levels.
template <class At>
int Crossing(int count, At at) {
    const double mid = (double(at(0)) + double(at(count - 1))) / 2.0;
    const bool rising = at(count - 1) > at(0);
    for (int i = 0; i < count; ++i) {
        if (rising ? at(i) > mid : at(i) < mid)
            return i;
    }
    return -1;
}

// Edges of a bright opening in a dark surround: left, top, right and bottom, as pixel indexes
// of the first pixel inside, along a row and a column through the opening clear of its picture's
// subject.
struct Edges {
    int left, top, right, bottom;
};

Edges OpeningEdges(const Image& im, int row, int column) {
    const int half = im.width / 2;
    const int halfDown = im.height / 2;
    Edges e;
    e.left = Crossing(half, [&](int x) { return im.At(x, row); });
    e.right = im.width - 1 - Crossing(half, [&](int x) { return im.At(im.width - 1 - x, row); });
    e.top = Crossing(halfDown, [&](int y) { return im.At(column, y); });
    e.bottom =
        im.height - 1 - Crossing(halfDown, [&](int y) { return im.At(column, im.height - 1 - y); });
    return e;
}

// Dark specks: groups of pixels darker than everything on a ring of radius `ring` around them
// (by a fifth of that ring's darkest level). Large dark shapes (a subject, the mount, a long
// scratch) always have dark pixels on the ring and never count. The specks' centres.
struct Speck {
    double x, y;
};

std::vector<Speck> DarkSpecks(const Image& im, int ring) {
    std::vector<uint8_t> dark(im.green.size(), 0);
    for (int y = ring; y < im.height - ring; ++y) {
        for (int x = ring; x < im.width - ring; ++x) {
            int lowest = 255;
            for (int k = -ring; k <= ring; ++k) {
                lowest = std::min({lowest, im.At(x + k, y - ring), im.At(x + k, y + ring),
                                   im.At(x - ring, y + k), im.At(x + ring, y + k)});
            }
            if (im.At(x, y) * 5 < lowest * 4)
                dark[size_t(y) * size_t(im.width) + size_t(x)] = 1;
        }
    }
    std::vector<Speck> specks;
    std::vector<size_t> stack;
    for (size_t start = 0; start < dark.size(); ++start) {
        if (!dark[start])
            continue;
        double sx = 0, sy = 0;
        int n = 0;
        stack.assign(1, start);
        dark[start] = 0;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            const int x = int(i % size_t(im.width));
            const int y = int(i / size_t(im.width));
            sx += x;
            sy += y;
            ++n;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= im.width || ny >= im.height)
                        continue;
                    const size_t j = size_t(ny) * size_t(im.width) + size_t(nx);
                    if (dark[j]) {
                        dark[j] = 0;
                        stack.push_back(j);
                    }
                }
            }
        }
        specks.push_back({sx / n, sy / n});
    }
    return specks;
}

} // namespace

// Where a rectangle of the scene lies in a scan of `area` at `res`, in pixels.
double PixelOf(int physical, int areaStart, uint16_t res) {
    return double(physical - areaStart) * res / 2400.0;
}

TEST_F(FilmSession, AdapterModesPickTheEngineAndItsLamp) {
    Open();
    uint32_t ready = 0;
    // Without the adapter: the film engine refuses at once and leaves the lamps alone; the
    // infrared engine first waits for the carriage, then refuses.
    const uint8_t lampRegister = Register(0x03);
    std::vector<uint8_t> statuses = SwitchMode(kFilmMode, &ready);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(statuses, std::vector<uint8_t>{107});
    EXPECT_EQ(gAPI.m_Kind, CAPIController::kFilm);
    EXPECT_EQ(Register(0x03), lampRegister);
    EXPECT_EQ(scanner->TransparencyLampLight(), 0.0f);
    statuses = SwitchMode(kInfraredMode, &ready);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(statuses.back(), 107);
    EXPECT_GE(statuses.size(), 2u);
    EXPECT_FALSE(scanner->InfraredLampDriven());

    scanner->SetFilmAdapterAttached(true);
    // The transparency lamp warms up at the film calibration position.
    statuses = SwitchMode(kFilmMode, &ready);
    ASSERT_EQ(ready, 1u) << int(statuses.back());
    EXPECT_NE(dynamic_cast<CFAUScan*>(&gAPI.Engine()), nullptr);
    EXPECT_EQ(dynamic_cast<CIRScan*>(&gAPI.Engine()), nullptr);
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), kWarmingUp), 3);
    EXPECT_EQ(Status(), 0);
    EXPECT_GT(scanner->TransparencyLampLight(), 0.9f);
    EXPECT_NEAR(scanner->CarriagePosition(), kFilmCalibrationTop, 1.0);
    tagTPUParameter mode{};
    ASSERT_TRUE(GetTPUMode(&mode));
    EXPECT_EQ(mode.bytes[0], 1);

    // The infrared lamp has no warm-up: one call waits for the carriage, the next lights it.
    statuses = SwitchMode(kInfraredMode, &ready);
    ASSERT_EQ(ready, 1u) << int(statuses.back());
    EXPECT_NE(dynamic_cast<CIRScan*>(&gAPI.Engine()), nullptr);
    EXPECT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(scanner->InfraredLampDriven());

    // Back to the flatbed: its lamp, and the origin the mark gave, not searched again.
    statuses = SwitchMode(kFlatbedMode, &ready);
    ASSERT_EQ(ready, 1u) << int(statuses.back());
    EXPECT_EQ(gAPI.m_Kind, CAPIController::kFlatbed);
    EXPECT_FALSE(scanner->InfraredLampDriven());
    EXPECT_GT(scanner->LampLight(), 0.0f);
    EXPECT_EQ(CBookScan::m_ViewLeft, kOriginLeft);
    EXPECT_EQ(CBookScan::m_ViewTop, kOriginTop);
    EXPECT_EQ(CBookScan::b_IsFindScanner, 1);
}

TEST_F(FilmSession, FilmAndInfraredScansOfASlideAreRegisteredAndOnlyTheInfraredShowsDust) {
    Open();
    scanner->SetFilmAdapterAttached(true);
    struct Case {
        size_t slide;
        uint16_t res;
        bool infraredFirst; // straight after the film warm-up left the carriage out
    };
    const Case cases[] = {{2, 300, false}, {3, 600, true}}; // the slides with dust
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slide " << c.slide << ", " << c.res << " dpi");
        const film::Slide& slide = film::kSlides[c.slide];
        const Area area{slide.mount.x, slide.mount.y, slide.mount.width, slide.mount.height};
        const chart::Rect& opening = slide.picture.image;
        uint32_t ready = 0;
        auto scanIn = [&](const tagTPUParameter& mode) {
            SwitchMode(mode, &ready);
            EXPECT_EQ(ready, 1u);
            return Scan(area, c.res);
        };
        SwitchMode(kFilmMode, &ready);
        ASSERT_EQ(ready, 1u);
        const Image infrared = c.infraredFirst ? scanIn(kInfraredMode) : Image{};
        const Image visible = scanIn(kFilmMode);
        const Image& infraredImage = c.infraredFirst ? infrared : scanIn(kInfraredMode);
        ASSERT_EQ(visible.width, infraredImage.width);
        ASSERT_EQ(visible.height, infraredImage.height);

        // The opening's edges, along a row and a column clear of the picture's subject.
        const int row = int(PixelOf(opening.y + 200, area.y, c.res));
        const int column = int(PixelOf(opening.x + 200, area.x, c.res));
        const Edges seen = OpeningEdges(visible, row, column);
        const Edges infraredSeen = OpeningEdges(infraredImage, row, column);
        EXPECT_NEAR(seen.left, PixelOf(opening.x, area.x, c.res), 1.0);
        EXPECT_NEAR(seen.top, PixelOf(opening.y, area.y, c.res), 1.0);
        EXPECT_NEAR(seen.right, PixelOf(opening.x + opening.width, area.x, c.res) - 1, 1.0);
        EXPECT_NEAR(seen.bottom, PixelOf(opening.y + opening.height, area.y, c.res) - 1, 1.0);
        EXPECT_NEAR(infraredSeen.left, seen.left, 1);
        EXPECT_NEAR(infraredSeen.top, seen.top, 1);
        EXPECT_NEAR(infraredSeen.right, seen.right, 1);
        EXPECT_NEAR(infraredSeen.bottom, seen.bottom, 1);

        // Each dust grain on the slide shows as one speck where it lies, in the infrared only.
        std::vector<film::Dust> grains;
        for (const film::Dust& d : film::kDust) {
            if (d.holder == emu::FilmHolder::Slides && opening.Contains(d.x, d.y))
                grains.push_back(d);
        }
        ASSERT_FALSE(grains.empty());
        constexpr int kRing = 8;
        EXPECT_TRUE(DarkSpecks(visible, kRing).empty());
        const std::vector<Speck> specks = DarkSpecks(infraredImage, kRing);
        EXPECT_EQ(specks.size(), grains.size());
        for (const film::Dust& d : grains) {
            const double x = PixelOf(d.x, area.x, c.res);
            const double y = PixelOf(d.y, area.y, c.res);
            EXPECT_TRUE(
                std::any_of(specks.begin(), specks.end(),
                            [&](const Speck& s) { return std::hypot(s.x - x, s.y - y) <= 1.5; }))
                << "no speck at " << x << ", " << y;
        }
    }
}

TEST_F(FilmSession, AnAdapterUnpluggedBetweenScansIsReportedAndTheFlatbedStillWorks) {
    Open();
    scanner->SetFilmAdapterAttached(true);
    uint32_t ready = 0;
    ASSERT_EQ(SwitchMode(kFilmMode, &ready).back(), 0);
    const film::Slide& slide = film::kSlides[0];
    const Area area{slide.picture.image.x, slide.picture.image.y, 960, 960};
    EXPECT_EQ(Scan(area, 300).height, 120);

    scanner->SetFilmAdapterAttached(false);
    EXPECT_EQ(SwitchMode(kFilmMode, &ready), std::vector<uint8_t>{107});
    EXPECT_EQ(SwitchMode(kInfraredMode, &ready).back(), 107);
    EXPECT_EQ(ready, 0u);
    tagTPUParameter mode{};
    ASSERT_TRUE(GetTPUMode(&mode));
    EXPECT_EQ(mode.bytes[0], 0);

    // Pulled out after the mode switch: the scan runs to its end in the dark.
    ASSERT_EQ(SwitchMode(kFlatbedMode, &ready).back(), 0);
    scanner->SetFilmAdapterAttached(true);
    ASSERT_EQ(SwitchMode(kFilmMode, &ready).back(), 0);
    scanner->SetFilmAdapterAttached(false);
    const Image dark = Scan(area, 300);
    EXPECT_EQ(dark.height, 120);
    // Nothing above the black level the offset search sets (8 of 255) and its noise.
    EXPECT_LE(*std::max_element(dark.green.begin(), dark.green.end()), 12);

    // The flatbed engine takes over again.
    ASSERT_EQ(SwitchMode(kFlatbedMode, &ready).back(), 0);
    EXPECT_EQ(ready, 1u);
    EXPECT_EQ(Scan(Area{kOriginLeft, kOriginTop, 480, 480}, 150).height, 30);
}

TEST_F(FilmSession, LampFailuresEndInClearStatuses) {
    Open();
    scanner->SetFilmAdapterAttached(true);
    // A transparency lamp that never lights: the warm-up gives up with the lamp failure after
    // its dark checks and returns the carriage.
    emu::LampOptions dead;
    dead.fault = emu::LampFault::NeverLights;
    dead.warmUpMicros = 0;
    scanner->SetTransparencyLamp(dead);
    uint32_t ready = 0;
    std::vector<uint8_t> statuses = SwitchMode(kFilmMode, &ready);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(statuses.back(), 178);
    EXPECT_LT(statuses.size(), size_t(kMostModeCalls));
    EXPECT_EQ(std::lround(scanner->CarriagePosition()), 0);

    // The infrared lamp cannot be switched: the scanner stops confirming writes, the link is
    // lost, and every further call says so at once.
    scanner->SetTransparencyLamp(emu::LampOptions{});
    ASSERT_FALSE(SetTPUMode(const_cast<tagTPUParameter*>(&kInfraredMode)));
    ASSERT_EQ(Status(), kWarmingUp);
    scanner->FailWriteConfirmations(emu::EmulatedScanner::kAlways);
    statuses = SwitchMode(kInfraredMode, &ready);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(statuses, std::vector<uint8_t>{155});
    EXPECT_FALSE(scanner->InfraredLampDriven());
    EXPECT_FALSE(StartScan());
    EXPECT_EQ(Status(), 155);
    EXPECT_FALSE(StopScan());
    EXPECT_EQ(Status(), 155);
}

TEST_F(FilmSession, AnInfraredScanEndsWithTheTransparencyLampAndALostLinkFailsItsEnd) {
    Open();
    scanner->SetFilmAdapterAttached(true);
    uint32_t ready = 0;
    ASSERT_EQ(SwitchMode(kFilmMode, &ready).back(), 0);
    ASSERT_EQ(SwitchMode(kInfraredMode, &ready).back(), kWarmingUp);
    ASSERT_EQ(ready, 1u);
    EXPECT_TRUE(scanner->InfraredLampDriven());
    EXPECT_EQ(scanner->TransparencyLampLight(), 0.0f);
    const film::Slide& slide = film::kSlides[0];
    const Area area{slide.picture.image.x, slide.picture.image.y, 960, 960};
    EXPECT_EQ(Scan(area, 300).height, 120);
    EXPECT_FALSE(scanner->InfraredLampDriven());
    EXPECT_GT(scanner->TransparencyLampLight(), 0.0f);

    // The next infrared scan loses the scanner while it runs: its end fails with the lost link.
    ASSERT_EQ(SwitchMode(kInfraredMode, &ready).back(), kWarmingUp);
    ASSERT_EQ(ready, 1u);
    ScanParameterFields f;
    f.xResolution = f.yResolution = 300;
    f.left = uint16_t(area.x - kOriginLeft);
    f.top = uint16_t(area.y - kOriginTop);
    f.width = f.height = 960;
    f.colorMode = 4;
    f.bitsPerPixel = 24;
    SCANPARAMETER p;
    WriteScanParameter(f, p);
    ASSERT_TRUE(SetScanParameter(&p));
    ASSERT_TRUE(StartScan());
    std::vector<uint8_t> lines(360 * 3 * 10);
    uint8_t done = 0;
    ASSERT_TRUE(ReadScan(&done, lines.data(), uint32_t(lines.size())));
    emu::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE(ReadScan(&done, lines.data(), uint32_t(lines.size())));
    EXPECT_FALSE(StopScan());
    EXPECT_EQ(Status(), 155);
}

TEST_F(FilmSession, FramesOfAMultiFrameRunLandWhereTheyLieWithoutHoming) {
    emu::SceneOptions scene;
    scene.chart = false;
    scene.holder = emu::FilmHolder::Strips;
    scanner->SetScene(scene);
    Open();
    scanner->SetFilmAdapterAttached(true);
    uint32_t ready = 0;
    ASSERT_EQ(SwitchMode(kFilmMode, &ready).back(), 0);
    const film::Strip& strip = film::kStrips[0];
    constexpr int kMargin = 150;
    constexpr uint16_t kRes = 300;
    const size_t frames[] = {0, 1, 2};
    for (size_t i : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const chart::Rect& frame = strip.frames[i].image;
        const Area area{frame.x - kMargin, frame.y - kMargin, frame.width + 2 * kMargin,
                        frame.height + 2 * kMargin};
        const bool last = i == std::size(frames) - 1;
        const Image image = Scan(area, kRes, last ? 0 : 1);
        // The negative's frame is denser than the film around it: its edges, along the middle.
        const int top =
            Crossing(image.height / 2, [&](int y) { return image.At(image.width / 2, y); });
        const int left =
            Crossing(image.width / 2, [&](int x) { return image.At(x, image.height / 2); });
        EXPECT_NEAR(top, PixelOf(frame.y, area.y, kRes), 1.0);
        // Across, the scan starts on the sensor's grid of 4 units at this speed, up to 3/4 of a
        // pixel before the area's edge, and the pixel the frame's edge then halves is the
        // frame's or the film's by a level.
        EXPECT_NEAR(left, PixelOf(frame.x, area.x, kRes), 1.5);
        if (!last) {
            EXPECT_GT(scanner->CarriagePosition(), frame.y + frame.height);
        }
    }
    // The last frame lets the carriage go home (a few seconds from the strip's end).
    Delay(600, nullptr);
    EXPECT_EQ(std::lround(scanner->CarriagePosition()), 0);
}
