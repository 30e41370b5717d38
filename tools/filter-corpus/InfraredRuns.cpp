/*
 * Runs the infrared dust removal on synthetic film frames and measures how much dirt it takes away
 * and what it changes elsewhere. A frame's two scans go to temporary files, the library cleans the
 * visible one in place using a parameter file held in memory, and the result is compared with the
 * clean original. The report does this with the shipped parameters, while the search turns
 * settings of its knobs into parameter files and scores them. It scores on one half of the films
 * and prints the other half at the end.
 */
#include "InfraredRuns.h"

#include "CorpusImage.h"
#include "platform/toolbox/Files.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <unistd.h>

namespace fv::filters::corpus {

namespace {

using irclean::corpus::SyntheticFrame;

uint8_t Quiet(uint8_t) {
    return 0;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, FSSpec& spec) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return out && files::PathToSpec(path, spec) == noErr;
}

// The level the data source passes for the user's infrared cleaning.
constexpr uint16_t kLevel = 1;
// Each of these needs a shipped row at level 1 for both film kinds; ShippedRow throws otherwise.
constexpr uint32_t kResolutions[] = {1200, 2400, 4800};

struct Film {
    const char* photo;
    bool negative;
};
// Half 0 chooses, half 1 is held out.
constexpr Film kFilms[2][2] = {{{"astronaut.png", false}, {"motorcycle_left.png", true}},
                               {{"coffee.png", false}, {"chelsea.png", true}}};

struct Frame {
    std::string name;
    SyntheticFrame frame;
};

// Builds up to six frames for a half, two films at three resolutions. An unusable photograph is
// skipped, so a half can come out shorter or empty; out must not be null here.
std::vector<Frame> Frames(const std::string& imageFolder, int half, FILE* out) {
    std::vector<Frame> frames;
    for (const Film& film : kFilms[half]) {
        const auto photo = autotone::corpus::ReadPngFile(imageFolder + "/" + film.photo);
        if (!photo || photo->colors != 3) {
            std::fprintf(out, "  left out %s (missing or not in colour)\n", film.photo);
            continue;
        }
        for (uint32_t dpi : kResolutions) {
            irclean::corpus::PhotoFrameSpec spec;
            spec.dpi = dpi;
            spec.negative = film.negative;
            // Gives seeds 1, 2 and 4 to the positives and 8, 9 and 11 to the negatives, so no two
            // frames of a half share their dirt.
            spec.seed = dpi / 1200 + (film.negative ? 7 : 0);
            frames.push_back({std::string(film.photo) + " " + std::to_string(dpi) + " dpi " +
                                  (film.negative ? "negative" : "positive"),
                              irclean::corpus::MakePhotoFrame(photo->samples, photo->width,
                                                              photo->height, spec)});
        }
    }
    return frames;
}

struct Summary {
    // restored holds a sum until Summarise divides it at the end; least starts at 1, the largest
    // possible share, so that the minimum works from the first frame.
    double restored = 0, least = 1; // mean and least share of the dirt restored
    uint64_t farChanged = 0;
    int frames = 0, failed = 0;
};

Summary Summarise(const std::vector<Frame>& frames, const std::vector<uint8_t>& file, FILE* out) {
    Summary s;
    for (const Frame& f : frames) {
        const auto figures = EvaluateInfrared(f.frame, file, kLevel);
        // A frame without dirty pixels has no share to average, so it counts as failed and stays
        // out of both the mean and the least.
        if (!figures || figures->dirty == 0) {
            ++s.failed;
            continue;
        }
        s.restored += figures->Restored();
        s.least = std::min(s.least, figures->Restored());
        s.farChanged += figures->farChanged;
        ++s.frames;
        if (out)
            std::fprintf(out,
                         "  %-36s %5.1f %% of %5llu dirty pixels within 10 levels (%llu not "
                         "found), mean error %5.1f -> %4.1f; %llu of %llu pixels far from the "
                         "dirt changed\n",
                         f.name.c_str(), 100 * figures->Restored(),
                         static_cast<unsigned long long>(figures->dirty),
                         static_cast<unsigned long long>(figures->untouched), figures->errorBefore,
                         figures->errorAfter, static_cast<unsigned long long>(figures->farChanged),
                         static_cast<unsigned long long>(figures->far));
    }
    if (s.frames)
        s.restored /= s.frames;
    return s;
}

void PrintSummary(FILE* out, int half, const Summary& s) {
    std::fprintf(out,
                 "  half %d: dirt restored within 10 levels %.1f %% (least %.1f %%); pixels far "
                 "from the dirt changed %llu; frames refused %d\n",
                 half, 100 * s.restored, 100 * s.least,
                 static_cast<unsigned long long>(s.farChanged), s.failed);
}

// What a search changes: each knob moves the field of every row of the level at once, scaled
// with the resolution where the shipped rows scale it.
struct Knobs {
    // Offsets and percentages act on the shipped value while the other knobs replace it, so
    // default knobs need not reproduce the shipped rows.
    int expand = 0;       // added to the widening radius
    int patternRun = 100; // percent of the shipped longest pattern-covered run
    int patternTolerance = 12, patternPasses = 1;
    int diagonal = 1, diagonalTolerance = 24, diagonalReach = 100; // reach in percent
    int octagonReach = 100, octagonMinHits = 2;
    int averagePattern = 8, averageOctagon = 4;
    int threshold = 0; // tenths added to the band's and the blocks' threshold coefficients
};

irclean::IrParameterBlock Apply(const Knobs& k) {
    irclean::IrParameterBlock b = irclean::ShippedIrParameters();
    // Truncates, with a floor of 1: 150 percent of 5 gives 7, and 50 percent of 1 gives 1.
    const auto percent = [](uint16_t v, int p) { return uint16_t(std::max(1, v * p / 100)); };
    // Rewrites a ratio in tenths before moving it: 5/2 becomes 25/10, and a threshold of -10 makes
    // it 15/10. Anything finer than a tenth is dropped, and the floor of one tenth keeps the
    // coefficient above zero.
    const auto shift = [&](irclean::Ratio16& q) {
        const int tenths = q.numerator * 10 / std::max<int>(1, q.denominator) + k.threshold;
        q = {uint16_t(std::max(1, tenths)), 10};
    };
    for (irclean::IrParameterRow& r : b.rows) {
        if (r.level != kLevel)
            continue;
        r.expandRadius = uint16_t(std::clamp(r.expandRadius + k.expand, 0, 10));
        // Zero has to bypass percent, whose floor would turn it into 1.
        r.patternMaxRun = k.patternRun ? percent(r.patternMaxRun, k.patternRun) : 0;
        r.patternTolerance = uint16_t(k.patternTolerance);
        r.patternPasses = uint16_t(k.patternPasses);
        r.diagonal = uint16_t(k.diagonal);
        r.diagonalTolerance = uint16_t(k.diagonalTolerance);
        r.diagonalReach = percent(r.diagonalReach, k.diagonalReach);
        r.octagonReach = percent(r.octagonReach, k.octagonReach);
        r.octagonMinHits = uint16_t(k.octagonMinHits);
        r.averageWeightPattern = uint16_t(k.averagePattern);
        r.averageWeightOctagon = uint16_t(k.averageOctagon);
        shift(r.thrCoefLow);
        shift(r.thrCoefHigh);
        shift(r.blockCoefLow);
        shift(r.blockCoefHigh);
    }
    return b;
}

} // namespace

// Returns nothing when a file cannot be written, the library refuses the frame or the result has
// another size; Summarise counts these as failed. A pixel is judged by the worst of its three
// channels, with 10 levels as the limit both for being dirty and for being restored.
std::optional<InfraredFigures>
EvaluateInfrared(const SyntheticFrame& f, const std::vector<uint8_t>& paramFile, uint16_t level) {
    std::string folder = (std::filesystem::temp_directory_path() / "filter-corpus-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return std::nullopt;
    // Declared once the folder exists, so each later return deletes it. The error code keeps the
    // destructor from throwing, and the stream opened further down is closed before this runs.
    struct Remover {
        std::string path;
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remover{folder};
    // The data source's names for the two scans of a frame.
    const std::string visPath = folder + "/~VisFile.tmp", irPath = folder + "/~IrFile.tmp";
    FSSpec vis{}, ir{};
    if (!WriteBytes(visPath, f.dirty, vis) || !WriteBytes(irPath, f.infrared, ir))
        return std::nullopt;
    // The budget the data source gives at the resolution.
    const uint32_t budget = f.vis.dwResX >= 2400 ? 0x1400000 : 0xA00000;
    if (Dera1Execute(&vis, &f.vis, &ir, &f.ir, budget, paramFile.data(), uint32_t(paramFile.size()),
                     irclean::kIrProductId, level, 10, &Quiet) != kDera1Ok)
        return std::nullopt;
    std::ifstream in(visPath, std::ios::binary);
    const std::vector<uint8_t> cleaned{std::istreambuf_iterator<char>(in), {}};
    // Sample reads the cleaned bytes with the layout of f.vis, so a shorter result would be read
    // past its end.
    if (cleaned.size() != f.dirty.size())
        return std::nullopt;
    InfraredFigures o;
    const uint32_t W = f.vis.dwWidth, H = f.vis.dwHeight;
    // The cap must stay above the 8 tested below: distances stop at 9 here, and with a cap of 8 no
    // pixel would count as far.
    const std::vector<uint32_t> dist = irclean::corpus::DefectDistance(f, 9);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            int dirt = 0, left = 0;
            bool changed = false;
            for (uint32_t k = 0; k < 3; ++k) {
                const int c = int(irclean::corpus::Sample(f.vis, f.clean, x, y, k));
                const int d = int(irclean::corpus::Sample(f.vis, f.dirty, x, y, k));
                const int r = int(irclean::corpus::Sample(f.vis, cleaned, x, y, k));
                dirt = std::max(dirt, std::abs(d - c));
                left = std::max(left, std::abs(r - c));
                changed = changed || r != d;
            }
            // Leaves out defect pixels the dirt hardly alters, such as dark dust on a dark part of
            // a positive. A positive's 120 under half cover becomes 69, a dirt of 51; cleaned to
            // 112 it has 8 left and counts as restored.
            if (f.defect[size_t(y) * W + x] && dirt > 10) {
                ++o.dirty;
                o.restored += left <= 10;
                o.untouched += !changed;
                o.errorBefore += dirt;
                o.errorAfter += left;
            }
            if (dist[size_t(y) * W + x] > 8) {
                ++o.far;
                o.farChanged += changed;
            }
        }
    if (o.dirty) {
        o.errorBefore /= double(o.dirty);
        o.errorAfter /= double(o.dirty);
    }
    return o;
}

std::vector<uint8_t> InfraredParamFile(const irclean::IrParameterBlock& block) {
    std::array<char, 16> product{};
    std::memcpy(product.data(), irclean::kIrProductId, 16);
    return mkparams::BuildParamFile(
        {{irclean::kIrModuleId, product, irclean::kIrDeviceOption, 0, block.Serialize()}});
}

void ReportInfrared(const std::string& imageFolder, FILE* out) {
    const std::vector<uint8_t> file = InfraredParamFile(irclean::ShippedIrParameters());
    std::fprintf(out, "infrared cleaning, level %u, film frames at 1200, 2400 and 4800 dpi:\n",
                 kLevel);
    for (int half : {0, 1})
        PrintSummary(out, half, Summarise(Frames(imageFolder, half, out), file, out));
}

// Climbs one knob at a time: an axis is tried over its list with the others held, its best value
// is kept, and the next axis starts from there. It can therefore stop where only a joint change of
// two knobs would help.
void SearchInfrared(const std::string& imageFolder, FILE* out) {
    const std::vector<Frame> choose = Frames(imageFolder, 0, out);
    const std::vector<Frame> check = Frames(imageFolder, 1, out);
    Knobs k;
    // The dirt restored on the choosing frames, the least frame counting half again; a pixel
    // changed far from the dirt costs a frame's whole share.
    const auto score = [&]() {
        const Summary s = Summarise(choose, InfraredParamFile(Apply(k)), nullptr);
        // One refused frame rules the setting out; otherwise losing a hard frame could raise the
        // mean.
        if (s.failed)
            return -std::numeric_limits<double>::infinity();
        // A mean of 0.90 and a least of 0.80 score 1.30; one changed pixel far from the dirt
        // brings that down to 0.30.
        return s.restored + 0.5 * s.least - double(s.farChanged);
    };
    struct Axis {
        const char* name;
        std::vector<int> values;
        int* field;
    };
    // The pointers aim into k, so a value written through an axis takes effect at the next score.
    // A round makes 48 trials, the 60 listed values less the 12 in force, and each trial cleans
    // the whole choosing half again.
    std::vector<Axis> axes{{"expand", {-1, 0, 1, 2, 3}, &k.expand},
                           {"avgPattern", {0, 1, 2, 4, 8, 16, 64}, &k.averagePattern},
                           {"avgOctagon", {0, 1, 2, 4, 8, 16, 64}, &k.averageOctagon},
                           {"patternRun%", {0, 50, 100, 150, 200}, &k.patternRun},
                           {"patternTol", {4, 8, 12, 20, 32, 48}, &k.patternTolerance},
                           {"patternPasses", {0, 1, 2, 3}, &k.patternPasses},
                           {"diagonal", {0, 1}, &k.diagonal},
                           {"diagonalTol", {8, 16, 24, 40, 64, 128}, &k.diagonalTolerance},
                           {"diagonalReach%", {50, 100, 150, 200}, &k.diagonalReach},
                           {"octagonReach%", {50, 100, 150, 200}, &k.octagonReach},
                           {"minHits", {1, 2, 3, 4, 5}, &k.octagonMinHits},
                           {"threshold", {-10, -5, 0, 5, 10}, &k.threshold}};
    std::fprintf(out, "infrared search, level %u:\n", kLevel);
    double best = score();
    for (int round = 0; round < 3; ++round) {
        bool moved = false;
        for (Axis& axis : axes) {
            const int kept = *axis.field;
            int chosen = kept;
            for (int v : axis.values) {
                if (v == kept)
                    continue;
                *axis.field = v;
                const double s = score();
                // The margin keeps rounding noise from passing as progress, and on a tie the
                // earlier value stays.
                if (s > best + 1e-9) {
                    best = s;
                    chosen = v;
                    moved = true;
                }
            }
            *axis.field = chosen;
        }
        std::fprintf(out, "    round %d: score %.4f:", round, best);
        for (const Axis& axis : axes)
            std::fprintf(out, " %s %d", axis.name, *axis.field);
        std::fprintf(out, "\n");
        std::fflush(out);
        // Another round after one without a move would repeat the same trials, so the search ends
        // before its limit of three.
        if (!moved)
            break;
    }
    const std::vector<uint8_t> file = InfraredParamFile(Apply(k));
    PrintSummary(out, 0, Summarise(choose, file, out));
    // These frames never entered the score, so a large gap to the line above points to settings
    // fitted to the choosing photographs.
    PrintSummary(out, 1, Summarise(check, file, out));
}

} // namespace fv::filters::corpus
