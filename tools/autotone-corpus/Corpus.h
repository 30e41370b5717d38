// The automatic-tone corpus: real photographs and scanned text from an installed image
// collection, text pages rendered with installed faces, smooth noisy gradients like a scanned
// sky, each in scanner-like variants; and the run of document-type recognition and adaptive
// gamma over it with the shipped parameters.
#pragma once

#include "CorpusImage.h"

#include "imaging/autotone/AdaptiveGammaDocumentRecognize.h"
#include "imaging/autotone/AutoToneParameterData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::autotone::corpus {

// Any: shown in the table, not counted (text photographed under uneven light, neither a
// scanned page nor a plain photograph).
enum class Expected { Photograph, Text, Any };

struct CorpusEntry {
    std::string source;  // image or page name
    std::string variant; // the change applied
    Expected expected;
    int half; // 0 chooses the thresholds, 1 checks them
    CorpusImage image;
    uint16_t bits;
    uint32_t resolution;
};

struct CorpusFolders {
    std::string imageFolder; // PNG photographs and scanned pages
    std::string fontFolder;  // TrueType faces
};

// A source before its variants.
struct CorpusSource {
    std::string name;
    Expected expected;
    int half;
    CorpusImage image;
};

// The sources found in the folders; a file that is missing or cannot be decoded is reported
// in `missing` and left out.
std::vector<CorpusSource> LoadSources(const CorpusFolders& folders,
                                      std::vector<std::string>& missing);
// The scanner-like variants of one source.
std::vector<CorpusEntry> Variants(const CorpusSource& source);

// What the shipped parameters make of one entry.
struct Outcome {
    int code = 0;
    uint16_t type = 0;
    double kx = 0, ky = 0;     // mean figures
    double minFigure = 0;      // lowest channel figure
    double maxFigure = 0;      // highest channel figure
    uint16_t curve[5] = {};    // first table at inputs 0, 64, 128, 192, 255, on 8 bits
    DocumentRecognizeFigures figures{};
};

// The parameter file holding the shipped automatic-tone blocks; `flatbed` replaces the block
// of the flatbed when given (to try other thresholds).
std::vector<uint8_t> ShippedParameterFile(const STADParameterBlock* flatbed = nullptr);
Outcome Run(const CorpusEntry& entry, const std::vector<uint8_t>& parameterFile);

// True when the recognised type is right for the expected kind: photographs as photograph or
// pure photograph, text as text or pure text.
bool IsRight(Expected expected, uint16_t type);
// True when the type is text or pure text.
bool IsText(uint16_t type);

const char* TypeName(uint16_t type);

} // namespace fv::autotone::corpus
