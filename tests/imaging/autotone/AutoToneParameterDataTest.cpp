/*
 * Checks the shipped parameter data through the same loading functions that serve a real parameter
 * file. The sub-blocks are first packed into a file image in memory, which is then handed to the
 * loaders as a pointer with its size. The tests go from the raw blocks over single lookups to
 * complete runs that recognise an image and build its gamma tables.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/LoadSecondBaseGamma.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

// The shipped sub-blocks in a parameter file laid out as a generator would write it.
std::vector<uint8_t> ShippedFile() {
    std::vector<Module> modules = {{0x10500, {}}, {0x10700, {}}};
    // Blocks are sorted into two modules by id, with 0x10500 going to the first and anything else
    // to the second. The product id is a fixed field of 16 characters, so its length is given and
    // no terminator is needed.
    for (const ParameterSubBlock& b : AutoToneParameterSubBlocks())
        modules[b.moduleId == 0x10500 ? 0 : 1].rows.push_back(
            {std::string(b.productId.data(), 16), b.deviceOption, b.bytes, b.timeStamp});
    return BuildParameterFile(modules);
}

} // namespace

TEST(AutoToneParameterData, EveryDeviceHasBothBlocks) {
    std::vector<ParameterSubBlock> blocks = AutoToneParameterSubBlocks();
    // Eight is four device options times two modules, so this number changes when a device is
    // added.
    ASSERT_EQ(blocks.size(), 8u);
    for (const ParameterSubBlock& b : blocks) {
        // Sixteen bytes are compared, so the padding with spaces is part of the check.
        EXPECT_EQ(std::memcmp(b.productId.data(), "QX-88015K       ", 16), 0);
        EXPECT_TRUE(b.deviceOption == 0x1000 || b.deviceOption == 0x1080 ||
                    b.deviceOption == 0x3100 || b.deviceOption == 0x3200);
        if (b.moduleId == 0x10500)
            EXPECT_EQ(b.bytes.size(), 1024u);
        else
            EXPECT_EQ(b.moduleId, 0x10700u);
    }
}

TEST(AutoToneParameterData, BlocksLoadAndCoverEveryResolution) {
    const std::vector<uint8_t> file = ShippedFile();
    for (uint16_t device : {0x1000, 0x1080, 0x3100, 0x3200}) {
        tagSTAD_IMAGE_INFO image{};
        image.DevType = device;
        tagSTAD_PARAMS params{};
        // The parameters are loaded once per device; the loop below then selects from them again
        // and again, so a selection must not spoil params for the next resolution.
        ASSERT_EQ(LoadParameterOfSTAD(kProduct.c_str(), &image, &params, uint32_t(file.size()),
                                      file.data()),
                  0);
        EXPECT_EQ(params.Format, 769u);
        // Covers 192 resolutions in steps of 50. A gap between the resolution ranges of the data
        // would show up as a code other than 0.
        for (uint32_t res = 50; res <= 9600; res += 50) {
            image.ResolutionX = res;
            ASSERT_EQ(SelectParameterOfSTAD(&image, &params), 0) << res;
            const float* c = params.Criteria;
            // The five criteria must fall strictly, because equal or crossed thresholds would
            // leave no room between neighbouring classes.
            EXPECT_TRUE(c[0] > c[1] && c[1] > c[2] && c[2] > c[3] && c[3] > c[4]) << res;
        }
    }
}

TEST(AutoToneParameterData, SecondBaseTablesRiseFromBlackToWhite) {
    const std::vector<uint8_t> file = ShippedFile();
    // Holds three tables of 65536 entries back to back, so table k begins at index 65536 * k and
    // ends at 65536 * k + 65535.
    std::vector<uint16_t> tables(3 * 65536);
    for (uint16_t document : {0, 1, 2, 3}) {
        tagL2BG_GAMMA_REQUEST request{0, 0x1080, document, 3, 1, 16, 16};
        tagL2BG_GAMMA_INFO info{};
        uint32_t bytes = 0;
        int code = LoadSecondBaseGamma(kProduct.c_str(), &request, &info, &bytes, tables.data(),
                                       uint32_t(file.size()), file.data());
        // Document 2 is expected to return 80 and the other three 0.
        EXPECT_EQ(code, document == 2 ? 80 : 0) << "text has no table of its own";
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(NonDecreasing(&tables[65536 * k], 65536));
            EXPECT_EQ(tables[65536 * k], 0);
            EXPECT_EQ(tables[65536 * k + 65535], 65535);
        }
    }
}

TEST(AutoToneParameterData, ShippedDataRecognisesAndBuildsRisingTables) {
    const std::vector<uint8_t> file = ShippedFile();
    TestImage text = TextPage(300, 200, 9);
    TestImage photo = Photograph(300, 200, 9);
    TestImage gray = ToGray16(photo);
    struct Case {
        TestImage* image;
        uint16_t type;
    };
    // The cases hold pointers, so the three images above must live until the loop ends. The grey
    // image is made from the photograph and must therefore get the same class.
    for (Case c : {Case{&text, 0x1000}, Case{&photo, 0x3000}, Case{&gray, 0x3000}}) {
        unsigned short type = 0;
        ASSERT_EQ(DocumentTypeRecognize(0, kProduct.c_str(), &c.image->info, c.image->pixels.data(),
                                        &type, uint32_t(file.size()), file.data()),
                  0);
        // Only the top four bits name the main class. The lower bits carry the subclass, so 0x3080
        // and 0x3048 both count as 0x3000.
        EXPECT_EQ(type & 0xF000, c.type);
        for (unsigned char kind : {0, 1, 2, 3, 4, 8, 12}) {
            tagSTAD_GAMMA_INFO gamma{};
            // Allocated anew for each kind and sized for three tables. NumberOfGammaTable says how
            // many were filled, and only those are checked.
            std::vector<uint16_t> tables(3 * 65536);
            ASSERT_EQ(AdaptiveGammaGenerate(&kind, kProduct.c_str(), &c.image->info,
                                            c.image->pixels.data(), &gamma, tables.data(),
                                            uint32_t(file.size()), file.data()),
                      0)
                << int(kind);
            for (uint32_t k = 0; k < gamma.NumberOfGammaTable; ++k)
                EXPECT_TRUE(NonDecreasing(&tables[65536 * k], 65536)) << int(kind);
        }
    }
}
