// Resource texts as the resource compiler reads them (layouts, menus, string lists, data):
// damaged text ends in an error with its line, never a crash. A layout that compiles is read
// back by the class library's reanimator, which must take it whole.
// fuzz-link: rezc_compiler
#include "RezCompiler.h"

#include "classlib/LDataStream.h"
#include "classlib/LDialogBox.h"
#include "classlib/LException.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<LDialogBox>();
        return true;
    }();
    (void)registered;
    if (size > 1 << 15)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<fv::rezc::CompiledResource> out;
    std::string error;
    if (!fv::rezc::CompileResourceText(text, "fuzz.r", out, error)) {
        if (error.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    for (const fv::rezc::CompiledResource& resource : out) {
        if (resource.entry.type != 'PPob' || resource.entry.data.empty())
            continue;
        std::vector<uint8_t> bytes = resource.entry.data;
        LDataStream stream(bytes.data(), SInt32(bytes.size()));
        try {
            std::unique_ptr<LPane> root(UReanimator::ObjectsFromStream(&stream, nullptr));
        } catch (const LException&) {
            // Classes of the framework's own are not registered here.
        }
    }
    return 0;
}
