// mkprofiles: writes the scanner's own ICC input profiles into a folder.
//
//   mkprofiles OUTPUT-FOLDER
#include "tools/mkprofiles/ScannerProfiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Returns 2 for a wrong call and 1 at the first failure. Profiles already renamed into place by
// then stay in the folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkprofiles OUTPUT-FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // With an error code passed in, the filesystem calls report failure through it instead of
    // throwing, and no handler is needed here.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "mkprofiles: %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    for (const auto& profile : fv::mkprofiles::ScannerProfiles()) {
        const std::vector<uint8_t> bytes = fv::colorsync::MakeMatrixProfile(profile.spec);
        const std::filesystem::path path = folder / std::string(profile.fileName);
        // No bytes means that no profile could be made, so the loop stops before a file is opened
        // for it.
        if (bytes.empty()) {
            std::fprintf(stderr, "mkprofiles: cannot make %s\n", path.c_str());
            return 1;
        }
        // Written beside and renamed into place, so a reader never sees half a profile.
        const std::filesystem::path partial = path.string() + ".part";
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The close flushes the buffer, so the test after it also catches late write errors. Both
        // must come before the rename, or a damaged file could replace a good one.
        out.close();
        if (!out) {
            std::fprintf(stderr, "mkprofiles: cannot write %s\n", partial.c_str());
            return 1;
        }
        std::filesystem::rename(partial, path, ec);
        if (ec) {
            std::fprintf(stderr, "mkprofiles: %s: %s\n", path.c_str(), ec.message().c_str());
            return 1;
        }
    }
    return 0;
}
