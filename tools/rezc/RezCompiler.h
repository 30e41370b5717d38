// Compiles resource texts (the language is described in main.cpp) into a resource file.
#pragma once

#include "toolbox/ResourceMap.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fv::rezc {

// A compiled resource and where its text defined it ("file:line").
struct CompiledResource {
    resources::ResourceEntry entry;
    std::string origin;
};

// Compiles one text, appending its resources to `out`; false with `error` ("file:line:
// message") at the first fault.
bool CompileResourceText(std::string_view text, const std::string& fileName,
                         std::vector<CompiledResource>& out, std::string& error);

// The command line `rezc -o OUTPUT INPUT...`: compiles every input into one resource file
// written as a data fork. Answers 0, 1 when an input is faulty or the output cannot be
// written, 2 for a malformed command line; messages go to `diagnostics`. Nothing is written
// unless everything compiled.
int RunRezc(const std::vector<std::string>& args, std::ostream& diagnostics);

} // namespace fv::rezc
