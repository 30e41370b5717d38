/*
 * Collects the shipped parameter blocks of several imaging modules into one flat list for the
 * parameter file. The automatic-tone and infrared modules hand over lists whose entries are copied
 * field by field, while the three correction filters are serialised here from their shipped
 * parameter objects.
 */
#include "tools/mkparams/ModuleProviders.h"

#include "imaging/autotone/AutoToneParameterData.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/Dera2ParameterData.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/ParamFile.h"
#include "irclean/IrParameterData.h"

namespace fv::mkparams {

namespace {

// Copies exactly 16 characters and does not stop at a terminator, so `id` must have at least 16
// readable characters.
std::array<char, 16> ProductId(const char* id) {
    std::array<char, 16> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = id[i];
    return out;
}

} // namespace

std::vector<ParamSubBlock> ShippedSubBlocks() {
    std::vector<ParamSubBlock> blocks;
    for (const auto& s : fv::autotone::AutoToneParameterSubBlocks())
        blocks.push_back({s.moduleId, s.productId, s.deviceOption, s.timeStamp, s.bytes});
    for (const auto& s : fv::irclean::IrParameterSubBlocks())
        blocks.push_back({s.moduleId, s.productId, s.deviceOption, s.timeStamp, s.bytes});
    // The initialisers are positional, so their order must follow the fields of ParamSubBlock; the
    // 0 is the device option.
    blocks.push_back({fv::filters::kModuleUnsharpMask, ProductId(fv::filters::kFilterProductId),
                      0, fv::filters::kAusmShippedTimeStamp,
                      fv::filters::ShippedAusmParameters().Serialize()});
    blocks.push_back({fv::filters::kModuleGrain, ProductId(fv::filters::kFilterProductId), 0,
                      fv::filters::kGercGShippedTimeStamp,
                      fv::filters::ShippedGercGParameters().Serialize()});
    blocks.push_back({fv::filters::kModuleSoftwareDust, ProductId(fv::filters::kFilterProductId),
                      0, fv::filters::kDera2ShippedTimeStamp,
                      fv::filters::ShippedDera2Parameters().Serialize()});
    return blocks;
}

} // namespace fv::mkparams
