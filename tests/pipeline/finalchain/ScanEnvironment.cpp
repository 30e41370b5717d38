/*
 * Builds a parameter file in memory and sets up the surroundings a final scan reads it from.
 * FilterParamFile serialises three filter blocks, each wrapped by SubBlock under the same product
 * id. The ScanEnvironment constructor opens the resources, stores the given file in the
 * preferences folder, then creates the controller and initialises UImage; the destructor ends
 * UImage, the controller and the resources in reverse order.
 */
#include "ScanEnvironment.h"

#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/Dera2ParameterData.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/ParamFile.h"
#include "pipeline/imageops/UImage.h"
#include "support/FrameworkResources.h"
#include "toolbox/Files.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fv::test {

namespace {

fv::mkparams::ParamSubBlock SubBlock(uint32_t module, uint32_t timeStamp,
                                     std::vector<uint8_t> bytes) {
    fv::mkparams::ParamSubBlock block{module, {}, 0, timeStamp, std::move(bytes)};
    std::memcpy(block.productId.data(), fv::filters::kFilterProductId, block.productId.size());
    return block;
}

} // namespace

std::vector<uint8_t> FilterParamFile(bool identity) {
    fv::filters::AusmParameterBlock ausm = fv::filters::ShippedAusmParameters();
    if (identity)
        for (auto& row : ausm.rows) {
            row.seepOn = 0;
            row.ausmOn = 0;
        }
    return fv::mkparams::BuildParamFile(
        {SubBlock(fv::filters::kModuleUnsharpMask, fv::filters::kAusmShippedTimeStamp,
                  ausm.Serialize()),
         SubBlock(fv::filters::kModuleSoftwareDust, fv::filters::kDera2ShippedTimeStamp,
                  fv::filters::ShippedDera2Parameters().Serialize()),
         SubBlock(fv::filters::kModuleGrain, fv::filters::kGercGShippedTimeStamp,
                  fv::filters::ShippedGercGParameters().Serialize())});
}

ScanEnvironment::ScanEnvironment(const std::vector<uint8_t>& paramFile) {
    // EXPECT rather than ASSERT, because ASSERT contains a return that a constructor does not
    // allow. Construction goes on after a failed open, so the destructor checks for an open file
    // before closing it.
    EXPECT_EQ(fv::test::OpenFrameworkResources(&frameworkRes_), noErr);
    UseResFile(frameworkRes_);
    const std::string folder = prefs_ / "Quelmora 7100K";
    std::filesystem::create_directories(folder);
    // The iterator pair keeps zero bytes, at which a C string would end.
    WriteFile(folder + "/QVR7731P.dat", std::string(paramFile.begin(), paramFile.end()));
    iop_ = std::make_unique<CIop>();
    UImage::Initialize();
}

ScanEnvironment::~ScanEnvironment() {
    UImage::Terminate();
    iop_.reset();
    if (frameworkRes_ != kResFileNotOpened)
        CloseResFile(frameworkRes_);
}

std::vector<std::string> ScanEnvironment::TempFiles() const {
    std::vector<std::string> names;
    // The iteration order is unspecified, so callers cannot rely on the order of the names.
    // Subfolders are listed but not entered.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace fv::test
