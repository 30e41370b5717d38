// Event channel messages and flat descriptors: the reader never reads past the input, and
// whatever it accepts writes back to the very bytes it came from.
#include "toolbox/AEWire.h"
#include "toolbox/MacErrors.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fv::appleevents;
    const std::span<const uint8_t> bytes(data, size);

    MessageReader reader;
    if (reader.Feed(bytes) == MessageReader::State::Complete) {
        MessageKind kind{};
        AEValue event;
        if (reader.Decode(kind, event) == noErr) {
            const std::vector<uint8_t> again = EncodeMessage(kind, event);
            if (again.size() > size || !std::equal(again.begin(), again.end(), data))
                __builtin_trap();
        }
    }

    AEDesc desc{typeNull, nullptr};
    if (UnflattenDesc(bytes, &desc) == noErr) {
        const std::vector<uint8_t> again = FlattenDesc(desc);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            __builtin_trap();
        AEDesc coerced{typeNull, nullptr};
        if (AECoerceDesc(&desc, typeAppParameters, &coerced) == noErr)
            AEDisposeDesc(&coerced);
    }
    AEDisposeDesc(&desc);
    return 0;
}
