// Fuzz target of the corpus tool's PNG reader: any bytes either decode into an image whose
// sample count matches its size or are refused.
// fuzz-link: autotone_corpus
#include "CorpusImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<fv::autotone::corpus::CorpusImage> image =
        fv::autotone::corpus::DecodePng(data, size, 1u << 20);
    if (image && image->samples.size() != size_t(image->width) * image->height * image->colors)
        std::abort();
    return 0;
}
