// fvscan: scans one image through the TWAIN data source and writes it as TIFF or PNG.
#include "Scan.h"

#include <malloc.h>

#include <string>
#include <vector>

namespace {

// A scan allocates and frees blocks of up to megabytes again and again (calibration buffers,
// bands, strips), on threads that take turns. Pages this process has touched once are cheap to
// use again; fresh ones cost a page fault each. So the threads share one heap, blocks of up to
// 16 MB come from it rather than from mappings of their own, and free memory goes back to the
// system only beyond 64 MB.
void KeepFreedMemoryForReuse() {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace

int main(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return static_cast<int>(fv::scan::RunCommand(args));
}
