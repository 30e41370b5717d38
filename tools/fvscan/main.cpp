// fvscan: scans one image through the TWAIN data source and writes it as TIFF or PNG.
#include "Scan.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return static_cast<int>(fv::scan::RunCommand(args));
}
