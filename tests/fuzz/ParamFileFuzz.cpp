// Feeds arbitrary bytes as an image-processing parameter file to the filters' readers: the
// shared look-up under each reader's rules and the parameter readers of the unsharp mask,
// grain correction and software dust removal.
#include "imaging/filters/AusmParam.h"
#include "imaging/filters/Dera2.h"
#include "imaging/filters/GercG.h"
#include "imaging/filters/ParamFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Runs the same bytes through the sub-block search under three sets of rules, then through the
// unsharp, grain and dust parameter readers with fixed requests. Only the search's answer is
// looked at, since the table walk needs a found block. The other results are dropped, so a bad
// input shows up there only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fv::filters;
    // Nine characters padded with spaces to 16, before the terminating null.
    static const char kProduct[] = "QX-88015K       ";
    const auto bytes = uint32_t(size);
    const struct {
        uint32_t module;
        const ParamLookupRules* rules;
        const char* tag;
        uint32_t version;
    } readers[] = {{kModuleGrain, &kGrainLookup, "GGPPSB  ", 0x20000},
                   {kModuleSoftwareDust, &kDustLookup, "FTPPSB  ", 0x20001},
                   {kModuleUnsharpMask, &kUnsharpLookup, "AUPPSB  ", 0x20000}};
    for (const auto& r : readers) {
        ParamSubBlock block;
        if (FindParamSubBlock(data, bytes, r.module, kProduct, *r.rules, r.tag, r.version,
                              &block) == 0) {
            CountedTableCursor cursor(block);
            CountedTableCursor::Table table;
            // The condition does all the work: the walk ends when Next gives no table or one with
            // a count of 0.
            while (cursor.Next(16, false, &table) && table.count > 0) {
            }
        }
    }
    // Zeroed once and used for both sources, so the second call gets whatever the first left in
    // it.
    auto record = std::make_unique<tagSEEP_AUSM_DATA>();
    const tagAUSM_IMAGE_INFO image{100, 300, 10, 600, 600, 3, 8};
    for (uint8_t source = 0; source < 2; ++source) {
        const tagAUSM_PARAM request{source, 0, 1, 0x1000, 0, 1};
        AusmParamAccess(record.get(), &image, &request, kProduct, data, bytes, 1);
    }
    for (uint16_t level = 0; level < 3; ++level) {
        const tagGERCG_DOCUMENT_INFO document{1, 1, 0x3000};
        const tagGERCG_IMAGE_INFO grain{100, 10, 2400, 2400, 3, 16};
        tagGERCG_PARAM param;
        GercGAccess(data, bytes, kProduct, &document, &grain, level, &param);
    }
    for (uint16_t code : {0x0000, 0x1000}) {
        tagDERA2_PARAM record;
        Dera2Param(&record, 600, 1, code, kProduct, data, bytes);
    }
    return 0;
}
