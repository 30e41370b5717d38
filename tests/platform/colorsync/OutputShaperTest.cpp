/*
 * Holds the project's tone curve reversal and output shaper to what Little CMS computes, byte for
 * byte. The curve tests send stored, random and parametric curves through one helper, which
 * reverses each curve both ways and compares the tables. The world test runs grids of pixels in
 * three layouts through pairs of matrix profiles and compares them with a plain transform. The
 * last test checks which profiles StoreOutputShaper takes, and that a BToA0 tag is present
 * afterwards just when it reports success.
 */
#include "colorsync/OutputShaper.h"

#include "colorsync/BuiltInProfiles.h"
#include "colorsync/ColorSync.h"

#include "TestProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace colorsync_test;

namespace {

// Owns one tone curve and frees it. Copying is deleted because two owners would free it twice;
// helpers can still return a Curve by value, since the result is built directly in the caller's
// variable.
struct Curve {
    cmsToneCurve* curve;
    explicit Curve(cmsToneCurve* c) : curve(c) {}
    Curve(const Curve&) = delete;
    ~Curve() {
        if (curve)
            cmsFreeToneCurve(curve);
    }
    // Little CMS keeps a 16-bit table for parametric curves too, so this serves both kinds. The
    // curve must not be null.
    std::vector<cmsUInt16Number> Table() const {
        const cmsUInt16Number* t = cmsGetToneCurveEstimatedTable(curve);
        return {t, t + cmsGetToneCurveEstimatedTableEntries(curve)};
    }
};

Curve Tabulated(const std::vector<cmsUInt16Number>& table) {
    return Curve(
        cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data()));
}

// The table of a parametric curve, as a profile of version 2 stores it.
std::vector<cmsUInt16Number> Sampled(int type, std::vector<double> params) {
    // Pads with zeros to ten values, the size of a Little CMS segment's parameter array, so that
    // no parameter a curve type reads lies past the end of the vector.
    params.resize(10);
    const Curve c(cmsBuildParametricToneCurve(nullptr, type, params.data()));
    return c.Table();
}

// Reverses the same curve with both implementations and wants the same form as well as the same
// table. The parametric type is 0 for a tabulated result and non-zero for a single formula, so a
// result of the wrong kind fails even where its table agrees.
void ExpectReversedAsLittleCms(const cmsToneCurve* curve, cmsUInt32Number samples,
                               const std::string& what) {
    const Curve want(cmsReverseToneCurveEx(samples, curve));
    const Curve got(fv::colorsync::ReverseToneCurve(nullptr, curve, samples));
    ASSERT_TRUE(want.curve && got.curve) << what;
    EXPECT_EQ(cmsGetToneCurveParametricType(got.curve), cmsGetToneCurveParametricType(want.curve))
        << what;
    const auto a = got.Table(), b = want.Table();
    // The sizes have to agree first, because mismatch below walks the second table by the length
    // of the first.
    ASSERT_EQ(a.size(), b.size()) << what;
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
    // The message dereferences both iterators, but it is built only when the check fails, and then
    // they point at a real entry.
    EXPECT_TRUE(differ.first == a.end())
        << what << ": point " << (differ.first - a.begin()) << " is " << *differ.first
        << ", Little CMS makes " << *differ.second;
}

} // namespace

TEST(ReverseToneCurve, MakesLittleCmsTableOfEveryKindOfCurve) {
    struct Case {
        const char* what;
        std::vector<cmsUInt16Number> table;
    };
    // Mostly shapes with no unique inverse, or none for part of the range, where the choice of
    // interval decides the result. In the clipped curve, (1.3x - 0.1)^1.8 stays 0 up to x of about
    // 0.077 and passes 1 from about 0.846.
    const std::vector<Case> cases = {
        {"sRGB as stored", Sampled(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})},
        {"gamma 1.8", Sampled(1, {1.8})},
        {"clipped at both ends", Sampled(3, {1.8, 1.3, -0.1, 0.0, 0.1})},
        {"two entries", {0, 65535}},
        {"short of both ends", {1000, 20000, 50000}},
        {"falling", {65535, 30000, 200, 0}},
        {"flat", {5000, 5000, 5000}},
        {"a bump", {0, 40000, 20000, 65535}},
        {"rises and falls back", {100, 65535, 100}},
        {"plateaus", {0, 0, 0, 9000, 9000, 30000, 65535, 65535}},
        {"one entry", {12345}},
    };
    for (const Case& c : cases) {
        const Curve curve = Tabulated(c.table);
        ASSERT_TRUE(curve.curve) << c.what;
        // Two samples leave only the end points, and 4099 goes past the usual 4096, so a table
        // size fixed inside the reversal would show here.
        for (cmsUInt32Number samples : {4096u, 2u, 255u, 4099u})
            ExpectReversedAsLittleCms(curve.curve, samples,
                                      std::string(c.what) + ", " + std::to_string(samples));
    }
}

TEST(ReverseToneCurve, MakesLittleCmsTableOfRandomTables) {
    // A fixed seed gives the same tables on each run, so the number in a failure message leads
    // back to the same table.
    std::mt19937 random(20261218);
    for (int n = 0; n < 300; ++n) {
        std::vector<cmsUInt16Number> table(2 + random() % 4200);
        // Kind 0 is sorted rising, 1 sorted falling, 2 left in random order, and 3 holds just the
        // values 0, 20000, 40000 and 60000, which gives many repeats and jumps.
        const int kind = n % 4;
        // The largest value allowed in this table, so that many tables stop short of 65535. Adding
        // 1 below keeps the divisor above zero: a top of 0 gives a table of zeros.
        const cmsUInt16Number top = cmsUInt16Number(random());
        for (auto& v : table)
            v = cmsUInt16Number(kind == 3 ? random() % 4 * 20000 : random() % (top + 1u));
        if (kind == 0)
            std::sort(table.begin(), table.end());
        if (kind == 1)
            std::sort(table.rbegin(), table.rend());
        const Curve curve = Tabulated(table);
        ExpectReversedAsLittleCms(curve.curve, 4096,
                                  "table " + std::to_string(n) + " of " +
                                      std::to_string(table.size()));
    }
}

TEST(ReverseToneCurve, LeavesParametricAndSegmentedCurvesAsLittleCmsReversesThem) {
    const double gamma[10] = {2.2};
    const Curve power(cmsBuildParametricToneCurve(nullptr, 1, gamma));
    // Little CMS reverses a single parametric segment by inverting its formula, not by searching a
    // table, so the type check in the helper matters here.
    ExpectReversedAsLittleCms(power.curve, 4096, "gamma 2.2");
    // Two segments: a line, then a power law.
    cmsCurveSegment segments[2] = {};
    // The segments meet at 0.1 without joining up: type 6 with these parameters is 0.5x and
    // reaches 0.05, while x squared starts from 0.01. With two segments there is no single formula
    // to invert, so the reversal goes through the table.
    segments[0].x0 = -1e22;
    segments[0].x1 = 0.1;
    segments[0].Type = 6;
    segments[0].Params[0] = 1;
    segments[0].Params[1] = 0.5;
    segments[1].x0 = 0.1;
    segments[1].x1 = 1e22;
    segments[1].Type = 1;
    segments[1].Params[0] = 2.0;
    const Curve joined(cmsBuildSegmentedToneCurve(nullptr, 2, segments));
    ASSERT_TRUE(joined.curve);
    ExpectReversedAsLittleCms(joined.curve, 4096, "two segments");
}

namespace {

using Bytes = std::vector<unsigned char>;

constexpr fv::colorsync::Chromaticity kD65{0.3127, 0.3290};

// A scanner-like profile: the sRGB primaries, gamma 1.8 and each channel's own levels, so
// that its curves are tabulated, clipped and unequal.
Bytes LevelledProfile() {
    fv::colorsync::MatrixProfileSpec spec{
        "Levelled", 'scnr', kD65, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, 1.8};
    // Each pair is a channel's black and white level. Red is clipped at both ends, green only at
    // the bottom and blue only at the top.
    spec.levels[0] = {0.004, 0.97};
    spec.levels[1] = {0.02, 1.0};
    spec.levels[2] = {0.0, 0.9};
    return fv::colorsync::MakeMatrixProfile(spec);
}

// An unknown name gives an empty vector, so callers have to check for that before opening the
// result.
Bytes BuiltIn(std::string_view name) {
    const auto* bytes = fv::colorsync::BuiltInProfileBytes(name);
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes{};
}

Bytes GrayBytes() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // With version 2.1 set, the version cannot be the reason why the shaper refuses this profile.
    cmsSetProfileVersion(p, 2.1);
    const Bytes bytes = Save(p);
    cmsFreeToneCurve(curve);
    return bytes;
}

// The ICC header keeps the rendering intent big-endian in bytes 64 to 67, so byte 67 alone holds
// the values 0 to 3: perceptual, relative, saturation and absolute. The profile is passed by
// value, which leaves the caller's bytes alone.
Bytes WithIntent(Bytes profile, unsigned char intent) {
    profile[67] = intent;
    return profile;
}

// Every combination of the values, red slowest, for a transform of the given layout.
template <typename T>
std::vector<unsigned char> Grid(const std::vector<T>& r, const std::vector<T>& g,
                                const std::vector<T>& b, int alpha) {
    std::vector<T> samples;
    for (T x : r)
        for (T y : g)
            for (T z : b) {
                // An alpha of 0 means that pixels have no extra sample, so a pad value of 0 cannot
                // be asked for. Any other value goes in front of the colours, as the xRGB layout
                // has it.
                if (alpha)
                    samples.push_back(T(alpha));
                samples.insert(samples.end(), {x, y, z});
            }
    // Hands the samples out as raw bytes in host order, two for each uint16_t.
    const auto* p = reinterpret_cast<const unsigned char*>(samples.data());
    return {p, p + samples.size() * sizeof(T)};
}

template <typename T>
std::vector<T> Steps(int step, int top) {
    // The top value is added after the loop, so it appears exactly once whether or not the step
    // divides it: step 5 to 255 gives 0, 5 and so on to 250, then 255, 52 values. Counting in int
    // matters, as a uint8_t or uint16_t counter could wrap before reaching the top.
    std::vector<T> v;
    for (int x = 0; x < top; x += step)
        v.push_back(T(x));
    v.push_back(T(top));
    return v;
}

} // namespace

TEST(OutputShaper, ColourWorldsMatchEveryLayoutAsLittleCmsDoes) {
    const Bytes srgb = BuiltIn(fv::colorsync::kSystemProfileFileName);
    const Bytes adobe = BuiltIn("Compatible with Adobe RGB 1998.icc");
    const Bytes levelled = LevelledProfile();
    const Bytes linear = LinearRGBBytes();
    ASSERT_FALSE(srgb.empty() || adobe.empty() || levelled.empty());
    struct Pair {
        const char* what;
        Bytes from, to;
    };
    // The intent variants change the header of the source profile only; the destination keeps its
    // own.
    const std::vector<Pair> pairs = {
        {"scanner to sRGB", levelled, srgb},
        {"scanner to sRGB, relative", WithIntent(levelled, 1), srgb},
        {"scanner to sRGB, absolute", WithIntent(levelled, 3), srgb},
        {"sRGB to the scanner's clipped curves", srgb, levelled},
        {"linear to sRGB, saturation", WithIntent(linear, 2), srgb},
        {"sRGB to Adobe RGB", srgb, adobe},
    };
    // 39 by 42 by 46 values, 75348 pixels. The unequal steps keep most pixels off the gray axis.
    const auto wide = Grid<uint16_t>(Steps<uint16_t>(1771, 65535), Steps<uint16_t>(1601, 65535),
                                     Steps<uint16_t>(1489, 65535), 0);
    const auto rgb =
        Grid<uint8_t>(Steps<uint8_t>(3, 255), Steps<uint8_t>(5, 255), Steps<uint8_t>(7, 255), 0);
    const auto xrgb =
        Grid<uint8_t>(Steps<uint8_t>(5, 255), Steps<uint8_t>(7, 255), Steps<uint8_t>(3, 255), 0xA5);
    struct Layout {
        // A reference, so the grids must outlive the array of layouts.
        const std::vector<unsigned char>& pixels;
        long pixelSize;
        CMBitmapColorSpace space;
        cmsUInt32Number format;
    };
    const Layout layouts[] = {{wide, 48, cmRGB48LSpace, TYPE_RGB_16},
                              {rgb, 24, cmRGB24Space, TYPE_RGB_8},
                              {xrgb, 32, cmXRGB32Space, TYPE_ARGB_8}};
    for (const Pair& pair : pairs) {
        CMProfileRef src = Open(pair.from), dst = Open(pair.to);
        CMWorldRef world = nullptr;
        ASSERT_EQ(NCWNewColorWorld(&world, src, dst), 0) << pair.what;
        for (const Layout& layout : layouts) {
            const long bytesPerPixel = layout.pixelSize / 8;
            const long count = long(layout.pixels.size()) / bytesPerPixel;
            std::vector<unsigned char> want =
                Reference(pair.from, pair.to, layout.format, layout.pixels, size_t(count));
            std::vector<unsigned char> got = layout.pixels;
            // The whole grid is one line without padding, which makes rowBytes exactly the size of
            // the pixel data.
            CMBitmap bitmap{reinterpret_cast<char*>(got.data()),
                            count,
                            1,
                            count * bytesPerPixel,
                            layout.pixelSize,
                            layout.space,
                            0,
                            0};
            ASSERT_EQ(CWMatchBitmap(world, &bitmap, nullptr, nullptr, nullptr), 0);
            EXPECT_TRUE(got == want) << pair.what << ", " << layout.pixelSize << " bits a pixel";
            // Rules out a pass in which neither side changed any pixel.
            EXPECT_NE(got, layout.pixels) << pair.what;
        }
        CWDisposeColorWorld(world);
        CMCloseProfile(src);
        CMCloseProfile(dst);
    }
}

TEST(OutputShaper, TakesOnlyVersion2MatrixProfilesWithoutTablesOfTheirOwn) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool taken;
    };
    const Bytes v4 = SRGBBytes();
    const std::vector<Case> cases = {
        {"built-in sRGB", BuiltIn(fv::colorsync::kSystemProfileFileName), true},
        {"scanner", LevelledProfile(), true},
        {"version 4 sRGB", v4, false},
        {"gray", GrayBytes(), false},
    };
    for (const Case& c : cases) {
        cmsHPROFILE p = cmsOpenProfileFromMem(c.bytes.data(), cmsUInt32Number(c.bytes.size()));
        ASSERT_TRUE(p) << c.what;
        // The shaper works on the open profile handle, so the tag is looked for on that same
        // handle and the source bytes play no further part.
        EXPECT_EQ(fv::colorsync::StoreOutputShaper(p), c.taken) << c.what;
        EXPECT_EQ(bool(cmsIsTag(p, cmsSigBToA0Tag)), c.taken) << c.what;
        cmsCloseProfile(p);
    }
    // A matrix profile that also has a table for some intent keeps its own.
    const Bytes srgb = BuiltIn(fv::colorsync::kSystemProfileFileName);
    cmsHPROFILE tabled = cmsOpenProfileFromMem(srgb.data(), cmsUInt32Number(srgb.size()));
    cmsPipeline* own = cmsPipelineAlloc(nullptr, 3, 3);
    // Null curves make an identity stage, enough to put a valid table in the profile. The pipeline
    // takes over the stage, while cmsWriteTag stores a copy of the pipeline, so only the pipeline
    // is freed here.
    cmsPipelineInsertStage(own, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    ASSERT_TRUE(cmsWriteTag(tabled, cmsSigBToA2Tag, own));
    cmsPipelineFree(own);
    // The table sits under BToA2, so looking for BToA0 alone would not be enough to refuse this
    // profile.
    EXPECT_FALSE(fv::colorsync::StoreOutputShaper(tabled));
    EXPECT_FALSE(cmsIsTag(tabled, cmsSigBToA0Tag));
    cmsCloseProfile(tabled);
    // Colorants without an inverse: Little CMS refuses the transform, and so the profile is
    // left for it to refuse.
    cmsHPROFILE flat = cmsOpenProfileFromMem(v4.data(), cmsUInt32Number(v4.size()));
    // Lowers the version of the sRGB profile refused above, so that its colorants are what decides
    // this time.
    cmsSetProfileVersion(flat, 2.1);
    // Three equal colorants give a matrix with equal columns, whose determinant is 0.
    const cmsCIEXYZ grey{0.3, 0.3, 0.3};
    for (cmsTagSignature tag :
         {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag})
        cmsWriteTag(flat, tag, &grey);
    EXPECT_FALSE(fv::colorsync::StoreOutputShaper(flat));
    EXPECT_FALSE(cmsIsTag(flat, cmsSigBToA0Tag));
    cmsCloseProfile(flat);
}
