/*
 * Renders one row of the scene under the sensor as linear light values, one channel at a time, at
 * sample positions x0, x0 + pitch and so on. Scene::FillRow clears the output, then picks a
 * painter by illumination: film and its holder for transmitted or infrared light, otherwise the
 * white strip, the lid, and prints or a chart. The painters share a RowSpan, which turns scene
 * coordinates into sample indices, and they work from back to front, so a later fill replaces an
 * earlier one. SceneFromEnvironment builds the options that choose among these contents.
 */
#include "emulator/Scene.h"

#include "emulator/FilmScene.h"
#include "emulator/PhotoScene.h"
#include "emulator/TestChart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>

namespace fv::emulator {
namespace {

constexpr float kOutside = 0.0f; // the housing beyond the strip and the glass

// The samples of a row that fall in [left, right).
class RowSpan {
public:
    // Needs a pitch above 0, since Index divides by it; the samples stay in the caller's buffer,
    // which must outlive this object.
    RowSpan(int32_t x0, int32_t pitch, std::span<float> out) : x0_(x0), pitch_(pitch), out_(out) {}

    size_t First(int32_t left) const { return Index(left); }
    size_t End(int32_t right) const { return Index(right); }
    int32_t X(size_t k) const { return x0_ + int32_t(k) * pitch_; }

    void Fill(int32_t left, int32_t right, float value) {
        // Both ends are rounded up to a sample, so an interval lying between two samples paints
        // nothing. A reversed interval, as clipping can produce, also falls through here.
        const size_t a = First(left);
        const size_t b = End(right);
        if (a < b)
            std::fill(out_.begin() + std::ptrdiff_t(a), out_.begin() + std::ptrdiff_t(b), value);
    }

    void Set(size_t k, float value) { out_[k] = value; }

    template <class InkAt>
    void Ink(int32_t left, int32_t right, float ink, InkAt inkAt) {
        // Samples where inkAt is false keep what was painted before, so the paper shows between
        // the bars and letters.
        for (size_t k = First(left), end = End(right); k < end; ++k) {
            if (inkAt(X(k)))
                out_[k] = ink;
        }
    }

private:
    // The first sample at or after x.
    size_t Index(int32_t x) const {
        // Besides being a shortcut, this keeps the numerator below from going negative, which
        // would turn into a huge index as size_t.
        if (x <= x0_)
            return 0;
        // Division rounded up, in 64 bits so the difference cannot overflow: with x0 = 0 and pitch
        // 16, x = 33 gives (33 + 15) / 16 = 3, the sample at 48. The result is capped at the
        // sample count, so it serves as an end index too.
        const int64_t k = (int64_t(x) - x0_ + pitch_ - 1) / pitch_;
        return size_t(std::min<int64_t>(k, int64_t(out_.size())));
    }

    int32_t x0_;
    int32_t pitch_;
    std::span<float> out_;
};

float Component(const chart::Srgb& c, int channel) {
    return chart::SrgbToLinear(channel == 0 ? c.r : channel == 1 ? c.g : c.b);
}

// The paper goes first because its fill spans the full paper width and would wipe out patches,
// ramp and ink painted before it.
void FillChart(RowSpan& row, int32_t y, int channel) {
    using namespace chart;
    if (y < kPaper.y || y >= kPaper.Bottom())
        return;
    row.Fill(kPaper.x, kPaper.Right(), kPaperReflectance);
    for (size_t i = 0; i < kPatchCount; ++i) {
        const Rect r = PatchRect(i);
        if (y >= r.y && y < r.Bottom())
            row.Fill(r.x, r.Right(), Component(kPatches[i].srgb, channel));
    }
    if (y >= kGrayRamp.y && y < kGrayRamp.Bottom()) {
        for (size_t s = 0; s < kGrayStepCount; ++s) {
            const Rect r = GrayStepRect(s);
            row.Fill(r.x, r.Right(), SrgbToLinear(GrayStepValue(s)));
        }
    }
    const float ink = Component(kInk, channel);
    if (y >= kWedge.y && y < kWedge.Bottom()) {
        for (size_t g = 0; g < kWedgeBarWidths.size(); ++g) {
            const Rect r = WedgeGroupRect(g);
            row.Ink(r.x, r.Right(), ink, [&](int32_t x) { return WedgeInk(g, x - r.x); });
        }
    }
    if (y >= kText.y && y < kText.Bottom())
        row.Ink(kText.x, kText.Right(), ink, [&](int32_t x) { return TextInk(x, y); });
}

void FillPrints(RowSpan& row, int32_t y, int channel, const SceneOptions& options) {
    // Held in a local array because the span below only points at it. A cornerGap of 0 or more
    // selects this print alone and outranks onePrint.
    const photos::Print corner[] = {photos::CornerPrint(options.cornerGap)};
    const std::span<const photos::Print> prints =
        options.cornerGap >= 0 ? std::span<const photos::Print>(corner)
        : options.onePrint     ? std::span<const photos::Print>(photos::kPrints).first(1)
                               : std::span<const photos::Print>(photos::kPrints);
    for (const photos::Print& p : prints) {
        const chart::Rect b = photos::Bounds(p);
        if (y < b.y || y >= b.Bottom())
            continue;
        // The bounding box only narrows the search; OnPrint decides for each sample and supplies
        // the u and v that PictureColour takes. Where prints overlap, the later one in the list
        // wins.
        for (size_t k = row.First(b.x), end = row.End(b.Right()); k < end; ++k) {
            double u = 0, v = 0;
            if (photos::OnPrint(p, row.X(k), y, u, v))
                row.Set(k, Component(photos::PictureColour(p, u, v), channel));
        }
    }
}

bool InRows(const chart::Rect& r, int32_t y) {
    return y >= r.y && y < r.Bottom();
}

float Channel(const film::Density& d, int channel) {
    return film::Transmittance(d[size_t(channel)]);
}

void FillFrame(RowSpan& row, int32_t y, int channel, const film::Frame& f, bool infrared) {
    if (!InRows(f.image, y))
        return;
    if (infrared)
        return; // the dyes are clear: the film's infrared is already there
    row.Fill(f.image.x, f.image.Right(), Channel(f.background, channel));
    if (InRows(f.subject, y))
        row.Fill(f.subject.x, f.subject.Right(), Channel(f.subjectDensity, channel));
}

// Makes dust and scratches opaque where they lie on film (`film` lists the film's rectangles).
template <size_t N>
void FillDust(RowSpan& row, int32_t y, FilmHolder holder,
              const std::array<chart::Rect, N>& film) {
    // Cuts a mark to each film rectangle on this row, so dust beside the film leaves the holder's
    // openings as they were.
    auto clipped = [&](int32_t left, int32_t right) {
        for (const chart::Rect& f : film) {
            if (InRows(f, y))
                row.Fill(std::max(left, f.x), std::min(right, f.Right()), 0.0f);
        }
    };
    for (const film::Dust& d : film::kDust) {
        if (d.holder != holder)
            continue;
        const int32_t dy = y - d.y;
        // Half the chord of the dust disc comes from radius² - dy²: radius 5 and dy 3 leave 16, so
        // h is 4 and 9 units are covered, from d.x - 4 to d.x + 4. A negative rest means the row
        // misses the disc.
        const int64_t rest = int64_t(d.radius) * d.radius - int64_t(dy) * dy;
        if (rest < 0)
            continue;
        auto h = int32_t(std::sqrt(double(rest)));
        // The two loops correct any rounding of the floating-point root, making h exactly the
        // largest integer whose square fits in rest.
        while (int64_t(h) * h > rest)
            --h;
        while (int64_t(h + 1) * (h + 1) <= rest)
            ++h;
        clipped(d.x - h, d.x + h + 1);
    }
    for (size_t i = 0; i < film::kScratchCount; ++i) {
        const chart::Rect& s = film::kScratches[i];
        if (film::kScratchHolders[i] == holder && InRows(s, y))
            clipped(s.x, s.Right());
    }
}

void FillAdapter(RowSpan& row, int32_t y, int channel, const SceneOptions& options,
                 bool infrared) {
    using namespace film;
    if (InRows(kCalibrationWindow, y))
        row.Fill(kCalibrationWindow.x, kCalibrationWindow.Right(), 1.0f);
    if (options.holder == FilmHolder::Strips) {
        if (!InRows(kStripOpening, y))
            return;
        row.Fill(kStripOpening.x, kStripOpening.Right(), 1.0f);
        // A strip number out of range falls back to strip 0.
        const Strip& s = kStrips[options.strip < kStripCount ? options.strip : 0];
        if (InRows(s.area, y)) {
            row.Fill(s.area.x, s.area.Right(),
                     infrared ? kFilmInfrared
                              : Transmittance(UnexposedDensity(s, channel, y)));
            for (const Frame& f : s.frames)
                FillFrame(row, y, channel, f, infrared);
        }
        // Dust comes last because the frame fills would cover it. Infrared shows it unless
        // dustFree is set; visible light also needs dustInVisible.
        if (!options.dustFree && (infrared || options.dustInVisible))
            FillDust(row, y, FilmHolder::Strips, std::array<chart::Rect, 1>{s.area});
        return;
    }
    std::array<chart::Rect, kSlideCount> openings{};
    for (size_t i = 0; i < kSlideCount; ++i) {
        const Frame& f = kSlides[i].picture;
        // Collected for every slide, whether or not it meets this row, because FillDust does its
        // own row test.
        openings[i] = f.image;
        // FillFrame paints nothing in infrared, so the film's level has to be laid down here;
        // strips get theirs from the fill of the whole strip area.
        if (InRows(f.image, y) && infrared)
            row.Fill(f.image.x, f.image.Right(), kFilmInfrared);
        FillFrame(row, y, channel, f, infrared);
    }
    if (!options.dustFree && (infrared || options.dustInVisible))
        FillDust(row, y, FilmHolder::Slides, openings);
}

} // namespace

void Scene::FillRow(int32_t y, int channel, int32_t x0, int32_t pitch, std::span<float> out,
                    Illumination light) const {
    using namespace chart;
    std::fill(out.begin(), out.end(), kOutside);
    // The output is already cleared at this point, so a bad pitch still yields defined values. The
    // lid fill below also relies on there being a last sample.
    if (pitch <= 0 || out.empty())
        return;
    RowSpan row(x0, pitch, out);
    if (light != Illumination::Reflected) {
        FillAdapter(row, y, channel, options_, light == Illumination::Infrared);
        return;
    }
    if (y >= kWhiteStrip.y && y < kWhiteStrip.Bottom()) {
        row.Fill(kWhiteStrip.x, kWhiteStrip.Right(), kStripReflectance);
        if (options_.darkMark && y >= kDarkMark.y && y < kDarkMark.Bottom())
            row.Fill(kDarkMark.x, kDarkMark.Right(), kMarkReflectance);
        return;
    }
    if (y < kGlass.y || y >= kGlass.Bottom())
        return;
    // One past the last sample's x, so that Index rounds up to the sample count: three samples at
    // pitch 16 from 0 end at 33, and (33 + 15) / 16 = 3.
    row.Fill(x0, row.X(out.size() - 1) + 1, kLidReflectance);
    if (options_.photographs)
        FillPrints(row, y, channel, options_);
    else if (options_.chart)
        FillChart(row, y, channel);
}

SceneOptions SceneFromEnvironment() {
    SceneOptions options;
    const char* scene = std::getenv("FV_EMULATOR_SCENE");
    // A pixel at 150 dpi is 16 units.
    constexpr int32_t kPixel150 = chart::kUnitsPerInch / 150;
    // getenv returns null for an unset variable, and a string_view must not be built from a null
    // pointer. A name that matches no branch leaves the default options.
    const std::string_view name = scene ? scene : "";
    if (name == "photographs") {
        options.photographs = true;
    } else if (name == "one-photo") {
        options.photographs = true;
        options.onePrint = true;
    } else if (name == "empty") {
        options.chart = false;
    } else if (name == "photo-in-corner-5" || name == "photo-in-corner-10") {
        options.photographs = true;
        // The gap is converted from 150 dpi pixels to scene units: 5 pixels become 80 and 10
        // become 160.
        options.cornerGap = (name == "photo-in-corner-5" ? 5 : 10) * kPixel150;
    }
    return options;
}

} // namespace fv::emulator
