// mkparams: writes the driver data of the preferences folder from its readable description:
// the image-processing parameter file and the parameter-block files.
//
//   mkparams DESCRIPTION OUTPUT-FOLDER...
#include "tools/mkparams/ModuleProviders.h"
#include "tools/mkparams/ParamBlockWriter.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Replaces any earlier content of the file. The stream is closed before it is tested because
// buffered bytes may reach the disk only at the close, so a full disk can show up there and not at
// the write.
void WriteWhole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    // At least one folder has to follow the description. A wrong call returns 2, a failure while
    // working returns 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkparams DESCRIPTION OUTPUT-FOLDER...\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        std::ostringstream text;
        text << in.rdbuf();
        const fv::mkparams::DriverData data = fv::mkparams::ParseDriverData(text.str());
        if (data.paramFileName.empty())
            throw std::runtime_error("the description names no parameter-file");
        // The description supplies only this file's name; its content comes from ShippedSubBlocks.
        // It is built once, before a folder is touched, so a failure here leaves the output
        // folders as they were.
        const std::vector<uint8_t> paramFile =
            fv::mkparams::BuildParamFile(fv::mkparams::ShippedSubBlocks());
        // Folders are filled one after the other, so an error in the second leaves the first
        // complete.
        for (int i = 2; i < argc; ++i) {
            const std::filesystem::path folder(argv[i]);
            std::filesystem::create_directories(folder);
            WriteWhole(folder / data.paramFileName, paramFile);
            for (const auto& [name, bytes] : data.files)
                WriteWhole(folder / name, bytes);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkparams: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
