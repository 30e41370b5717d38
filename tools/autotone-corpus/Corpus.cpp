/*
 * Builds a set of labelled test images, multiplies each into degraded variants and measures how
 * the document recognition and gamma code treats them. LoadSources gathers decoded, computed and
 * rendered images, Variants turns one source into several entries, and Run feeds one entry
 * together with a parameter file from ShippedParameterFile through both calls. The resulting type
 * can then be judged by IsRight. Each source carries a half, 0 or 1, which its variants inherit,
 * so variants of one source never end up in both halves.
 */
#include "Corpus.h"

#include "TextPage.h"

#include "imaging/autotone/AdaptiveGammaDocumentRecognize.h"
#include "imaging/autotone/AutoToneParameterData.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <algorithm>
#include <cmath>

namespace fv::autotone::corpus {

namespace {

// Photographs of the image collection: people, animals, objects, textures, microscopy, a
// low-contrast moon, a motion-blurred clock.
constexpr const char* kPhotographs[] = {
    "astronaut.png", "camera.png",         "chelsea.png",  "coffee.png",
    "coins.png",     "moon.png",           "grass.png",    "gravel.png",
    "brick.png",     "motorcycle_left.png", "ihc.png",     "cell.png",
    "microaneurysms.png", "clock_motion.png", "motorcycle_right.png",
};
// Scanned and photographed text of the collection.
constexpr const char* kScannedText[] = {"page.png"};
constexpr const char* kPhotographedText = "text.png";

struct FaceUse {
    const char* file;
    uint32_t pixelSize;
};
// Rendered pages: several faces, weights and sizes (in pixels of the preview).
constexpr FaceUse kFaces[] = {
    {"DejaVuSans.ttf", 12},           {"DejaVuSerif.ttf", 14},
    {"DejaVuSans-Bold.ttf", 16},      {"DejaVuSerif-Bold.ttf", 11},
    {"DejaVuSansMono.ttf", 13},       {"DejaVuSansCondensed.ttf", 20},
    {"DejaVuSans-ExtraLight.ttf", 18}, {"DejaVuSerif-Italic.ttf", 24},
    {"DejaVuSans-Oblique.ttf", 10},   {"DejaVuSansMono-Bold.ttf", 9},
};

// A smooth photograph: a sky-like gradient with a soft horizon and faint cloud texture, the
// kind of image a scanner's noise turns most text-like.
CorpusImage SmoothScene(uint32_t width, uint32_t height, int style) {
    CorpusImage image;
    image.width = width;
    image.height = height;
    image.colors = 3;
    image.samples.resize(size_t(width) * height * 3);
    // For styles 0 to 3 these ends stay between 70 and 230, so with the cloud term of at most 6
    // either way the samples keep within 0 to 255 without clamping. Style 3, for instance, runs
    // from 130, 140, 155 at the top to 135, 155, 140.
    const double top[3] = {70.0 + 20 * style, 110.0 + 10 * style, 200.0 - 15 * style};
    const double bottom[3] = {210.0 - 25 * style, 215.0 - 20 * style, 230.0 - 30 * style};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            double t = double(y) / height;
            // The same offset goes to all three channels, so the texture changes brightness and
            // not the colour balance; style shifts the phase of the first wave.
            double cloud = 6 * std::sin(0.05 * x + 0.03 * y + style) * std::sin(0.021 * y - 0.013 * x);
            for (int c = 0; c < 3; ++c)
                image.At(x, y, c) = static_cast<float>(top[c] + (bottom[c] - top[c]) * t + cloud);
        }
    return image;
}

// A sparse page: the page's first lines of text kept, the rest left as bare paper (a short
// note, a form, an address on an envelope). Most of such a page is paper, and under a
// scanner's noise its figures lie nearer those of a photograph than a full page's do.
CorpusImage SparsePage(const CorpusImage& page, uint32_t keptLines, float paper) {
    CorpusImage out = page;
    // keptLines counts pixel rows, not lines of text; when it reaches the page height the copy
    // stays unchanged.
    for (uint32_t y = std::min(keptLines, page.height); y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (int c = 0; c < page.colors; ++c)
                out.At(x, y, c) = paper;
    return out;
}

} // namespace

std::vector<CorpusSource> LoadSources(const CorpusFolders& folders,
                                      std::vector<std::string>& missing) {
    std::vector<CorpusSource> sources;
    // Advances only for images that load, so the halves stay balanced when files are missing, but
    // a missing file also moves the later photographs to the other half.
    int n = 0;
    for (const char* name : kPhotographs) {
        std::optional<CorpusImage> image = ReadPngFile(folders.imageFolder + "/" + name);
        if (!image) {
            missing.push_back(name);
            continue;
        }
        sources.push_back({name, Expected::Photograph, n++ % 2, std::move(*image)});
    }
    for (int style = 0; style < 4; ++style)
        sources.push_back({"sky-" + std::to_string(style), Expected::Photograph, style % 2,
                           SmoothScene(320 + 40 * uint32_t(style), 240, style)});
    // Text alternates on its own count, which runs on from the scanned pages into the full
    // rendered pages below.
    n = 0;
    for (const char* name : kScannedText) {
        std::optional<CorpusImage> image = ReadPngFile(folders.imageFolder + "/" + name);
        if (!image) {
            missing.push_back(name);
            continue;
        }
        sources.push_back({name, Expected::Text, n++ % 2, std::move(*image)});
    }
    // Expected::Any is not counted, so this image has a fixed half and leaves n alone.
    if (std::optional<CorpusImage> image =
            ReadPngFile(folders.imageFolder + "/" + kPhotographedText))
        sources.push_back({kPhotographedText, Expected::Any, 1, std::move(*image)});
    else
        missing.push_back(kPhotographedText);
    uint32_t seed = 1;
    for (const FaceUse& face : kFaces) {
        PageStyle style{folders.fontFolder + "/" + face.file, face.pixelSize, 360, 300};
        // The seed advances before rendering can fail, so a missing face does not change the seeds
        // of those after it. It is already the next value in the test below: the first face
        // renders with 1 and tests 2, so faces 1, 3, 5, 7 and 9 get a sparse page, with halves 1,
        // 0, 1, 0, 1.
        style.seed = seed++;
        std::optional<CorpusImage> page = RenderTextPage(style);
        if (!page) {
            missing.push_back(face.file);
            continue;
        }
        const std::string name = std::string(face.file) + "@" + std::to_string(face.pixelSize);
        // Every other face also as a sparse page of two lines of text, alternating halves of
        // their own so that the full pages keep theirs.
        if (seed % 2 == 0)
            sources.push_back(
                {name + " sparse", Expected::Text, int(seed / 2) % 2,
                 SparsePage(*page, std::max(8u, face.pixelSize) + 3 * face.pixelSize,
                            style.paper)});
        // The page is moved away here, so the sparse copy has to be made first.
        sources.push_back({name, Expected::Text, n++ % 2, std::move(*page)});
    }
    return sources;
}

std::vector<CorpusEntry> Variants(const CorpusSource& s) {
    std::vector<CorpusEntry> out;
    auto add = [&](std::string variant, CorpusImage image, uint16_t bits, uint32_t resolution) {
        out.push_back({s.name, std::move(variant), s.expected, s.half, std::move(image), bits,
                       resolution});
    };
    // Derived from the name alone, so renaming a source changes its noise. The offsets added below
    // give the other variants seeds of their own, while the four plain noise levels share this
    // one.
    const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(s.name));
    add("clean", s.image, 8, 300);
    // Three characters of the number are enough for these values: 3.6 prints as "3.600000" and
    // becomes "3.6".
    for (double sigma : {1.0, 2.0, 3.6, 6.0})
        add("noise " + std::to_string(sigma).substr(0, 3), AddNoise(s.image, sigma, seed), 8,
            300);
    // Noise goes on last here and in the variants below, so that blurring, contrast reduction or
    // halving does not alter its strength.
    add("blur, noise 2", AddNoise(Blur(s.image), 2.0, seed + 1), 8, 300);
    add("contrast 0.6, noise 2", AddNoise(ReduceContrast(s.image, 0.6), 2.0, seed + 2), 8, 300);
    add("16 bits, noise 3", AddNoise(s.image, 3.0, seed + 3), 16, 300);
    if (s.image.colors == 3)
        add("grey, noise 2", AddNoise(ToGrey(s.image), 2.0, seed + 4), 8, 300);
    // Smaller sources are not halved; at the limit of 200 the halved side is about 100 pixels.
    if (s.image.width >= 200 && s.image.height >= 200) {
        add("150 dpi, noise 2", AddNoise(HalfSize(s.image), 2.0, seed + 5), 8, 150);
        add("150 dpi, noise 6", AddNoise(HalfSize(s.image), 6.0, seed + 6), 8, 150);
    }
    return out;
}

std::vector<uint8_t> ShippedParameterFile(const STADParameterBlock* flatbed) {
    std::vector<mkparams::ParamSubBlock> blocks;
    for (const ParameterSubBlock& b : AutoToneParameterSubBlocks()) {
        blocks.push_back({b.moduleId, b.productId, b.deviceOption, b.timeStamp, b.bytes});
        // Only the bytes are replaced; the identifiers and time stamp of the shipped block stay.
        // The product is not compared, so a block of any product with this module and option is
        // replaced.
        if (flatbed && b.moduleId == 0x10500 && b.deviceOption == 0x1080)
            blocks.back().bytes = flatbed->Serialize();
    }
    // Orders the blocks by module; being stable, the sort keeps blocks of one module in their
    // listed order.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto& a, const auto& b) { return a.moduleId < b.moduleId; });
    return mkparams::BuildParamFile(blocks);
}

Outcome Run(const CorpusEntry& entry, const std::vector<uint8_t>& file) {
    Outcome o;
    Preview p = MakePreview(entry.image, entry.bits, entry.resolution);
    unsigned short type = 0;
    o.code = DocumentTypeRecognize(0, kAutoToneProductId, &p.info, p.pixels.data(), &type,
                                   uint32_t(file.size()), file.data());
    o.type = type;
    // Read straight after recognition and copied into the outcome before AdaptiveGammaGenerate
    // runs, because f is only a reference to figures held elsewhere.
    const DocumentRecognizeFigures& f = RecognizeFigures();
    o.kx = f.Kx;
    o.ky = f.Ky;
    o.figures = f;
    // Colour entries take the extremes over both directions of all three channels, others over the
    // single pair KxM and KyM.
    if (entry.image.colors == 3) {
        const double all[6] = {f.KxR, f.KxG, f.KxB, f.KyR, f.KyG, f.KyB};
        o.minFigure = *std::min_element(all, all + 6);
        o.maxFigure = *std::max_element(all, all + 6);
    } else {
        o.minFigure = std::min(f.KxM, f.KyM);
        o.maxFigure = std::max(f.KxM, f.KyM);
    }
    unsigned char kind = 0;
    tagSTAD_GAMMA_INFO gamma{};
    std::vector<uint16_t> tables(3 * 65536);
    const int code = AdaptiveGammaGenerate(&kind, kAutoToneProductId, &p.info, p.pixels.data(),
                                           &gamma, tables.data(), uint32_t(file.size()),
                                           file.data());
    // The first failure is the one reported: a gamma error shows only when recognition succeeded.
    if (o.code == 0)
        o.code = code;
    // The curve depends on the gamma call alone and stays all zero when that fails.
    if (code == 0) {
        const int inputs[5] = {0, 64, 128, 192, 255};
        // Multiplying by 257 spreads 0 to 255 over the 65536 entries, 255 landing on the last,
        // 65535; dividing by 257 brings the output back. Input 128 reads entry 32896, and a stored
        // 32896 gives 128.
        for (int k = 0; k < 5; ++k)
            o.curve[k] = static_cast<uint16_t>(std::lround(tables[size_t(inputs[k]) * 257] / 257.0));
    }
    return o;
}

bool IsText(uint16_t type) {
    return type == kDocTypeText || type == kDocTypePureText;
}

bool IsRight(Expected expected, uint16_t type) {
    if (expected == Expected::Any)
        return true;
    if (expected == Expected::Text)
        return IsText(type);
    // Only Photograph gets here. Illustration and unknown therefore count as wrong for both
    // photographs and text.
    return type == kDocTypePhoto || type == kDocTypePurePhoto;
}

// Returns string literals, so the caller frees nothing; a value outside the listed types gives
// "other", distinct from "unknown".
const char* TypeName(uint16_t type) {
    switch (type) {
    case kDocTypeText: return "text";
    case kDocTypePureText: return "pure text";
    case kDocTypeIllustration: return "illustration";
    case kDocTypePhoto: return "photograph";
    case kDocTypePurePhoto: return "pure photograph";
    case kDocTypeUnknown: return "unknown";
    default: return "other";
    }
}

} // namespace fv::autotone::corpus
