// Fixtures of the automatic-tone tests: parameter files built in memory, preview images, and
// the working buffers of the library for tests that call its steps directly.
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/autotone/AutoToneParameterData.h"
#include "imaging/autotone/AutoToneWorkspace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::autotone::test {

inline const std::string kProduct = "QX-88015K       ";

struct ProductRow {
    std::string productId; // 16 bytes
    uint16_t deviceOption;
    std::vector<uint8_t> bytes;
    uint32_t timeStamp = 0x01020304;
    uint16_t reserved = 0;
};

struct Module {
    uint32_t id;
    std::vector<ProductRow> rows;
};

// An image-processing parameter file: header, module directory, then the module blocks with
// their product rows and sub-blocks.
std::vector<uint8_t> BuildParameterFile(const std::vector<Module>& modules);

// Byte offsets of a built file, for tests that damage it.
uint32_t ModuleBlockOffset(const std::vector<uint8_t>& file, int module);
uint32_t ReadLE32(const std::vector<uint8_t>& file, size_t at);
void WriteLE32(std::vector<uint8_t>& file, size_t at, uint32_t v);

// A small automatic-tone block with known values: clip depth 4, thresholds -0.6, -1.6, -2.4,
// -3.0, -5.0, configuration bytes 0x33, selectors 2 (second generation).
STADParameterBlock TestSTADBlock();
// Second base gamma tables: R, G, B and M of document 0 holding `table`.
std::vector<SecondBaseGammaTable> CommonTables(const std::vector<uint32_t>& table);
std::vector<uint32_t> IdentityTable();

// A parameter file with the block for 0x1080 and, unless empty, the second base gamma.
std::vector<uint8_t> FileWith(const STADParameterBlock& block,
                              const std::vector<SecondBaseGammaTable>& secondBase = {});

// A preview image with its record (the whole image as area, 16-bit tables requested).
struct TestImage {
    tagSTAD_IMAGE_INFO info{};
    std::vector<uint8_t> pixels;
};

TestImage MakeImage(uint32_t width, uint32_t height, uint16_t colors, uint16_t bits);
void SetSample(TestImage& image, uint32_t x, uint32_t y, int channel, uint32_t value);

// Synthetic previews of an 8-bit colour scan: a text page (strokes on paper) and a
// photograph (smooth shading with fine texture), both with sensor noise.
TestImage TextPage(uint32_t width, uint32_t height, unsigned seed);
TestImage Photograph(uint32_t width, uint32_t height, unsigned seed);
// The same scene as one 16-bit channel (byte order 1).
TestImage ToGray16(const TestImage& rgb8);

// The library's working buffers for the test's scope, with a table geometry.
class WorkingBuffers {
public:
    WorkingBuffers();
    ~WorkingBuffers();
    WorkingBuffers(const WorkingBuffers&) = delete;
    WorkingBuffers& operator=(const WorkingBuffers&) = delete;
    void SetGeometry(int unitSize, uint32_t tableSize, uint32_t tables);
};

// True when every entry is at least the one before it.
bool NonDecreasing(const uint16_t* table, size_t entries);

} // namespace fv::autotone::test
