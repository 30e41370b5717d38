#include "tools/mkparams/ModuleProviders.h"

#include "imaging/autotone/AutoToneParameterData.h"
#include "irclean/IrParameterData.h"

namespace fv::mkparams {

std::vector<ParamSubBlock> ShippedSubBlocks() {
    std::vector<ParamSubBlock> blocks;
    for (const auto& s : fv::autotone::AutoToneParameterSubBlocks())
        blocks.push_back({s.moduleId, s.productId, s.deviceOption, s.timeStamp, s.bytes});
    for (const auto& s : fv::irclean::IrParameterSubBlocks())
        blocks.push_back({s.moduleId, s.productId, s.deviceOption, s.timeStamp, s.bytes});
    return blocks;
}

} // namespace fv::mkparams
