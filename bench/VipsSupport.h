// libvips in the benchmarks: their figures beside ours, in the same process.
#pragma once

#ifdef FV_BENCH_LIBVIPS
#include <vips/vips.h>

#include <cstddef>

namespace fv::bench {

// Computes `image` whole into memory, as our filters deliver their bands; false on failure.
inline bool Materialise(VipsImage* image) {
    size_t size = 0;
    void* memory = vips_image_write_to_memory(image, &size);
    g_free(memory);
    return memory != nullptr;
}

// Starts libvips once, with one worker thread and no operation cache; false when it cannot.
inline bool StartVips() {
    static const bool started = VIPS_INIT("bench_pipeline") == 0;
    if (started) {
        vips_concurrency_set(1);
        vips_cache_set_max(0);
    }
    return started;
}

} // namespace fv::bench
#endif
