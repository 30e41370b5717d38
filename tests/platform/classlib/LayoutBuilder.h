// Writes layout streams for the tests of the reanimator and of the windows it makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fv::test {

// The pieces are plain byte vectors, so a caller can append the fields of a particular class to a
// pane or window before wrapping it. Object comes last, because it records the length of the
// finished data.
class LayoutBuilder {
public:
    using Bytes = std::vector<uint8_t>;

    // Writes the low `width` bytes, highest first. Negative values keep their two's complement
    // form: -5 in two bytes is FF FB.
    static void Put(Bytes& out, int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
    }
    // The length goes into a single byte, so the text may have 255 characters at most.
    static void PutText(Bytes& out, const std::string& text) {
        out.push_back(uint8_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    // The stream has the size before the position, the reverse of the parameters, and widens left
    // and top to four bytes.
    static Bytes Pane(int32_t id, int16_t left, int16_t top, int16_t width, int16_t height,
                      bool visible = true, bool enabled = true) {
        Bytes b;
        Put(b, id, 4);
        Put(b, width, 2);
        Put(b, height, 2);
        b.push_back(visible);
        b.push_back(enabled);
        Put(b, left, 4);
        Put(b, top, 4);
        Put(b, 0, 4);
        return b;
    }
    // Window data: pane, class, attributes, kind, title.
    static Bytes Window(int32_t id, int16_t width, int16_t height, int16_t windowClass,
                        uint32_t attributes, int16_t kind, const std::string& title) {
        Bytes b = Pane(id, 0, 0, width, height);
        Put(b, windowClass, 2);
        Put(b, attributes, 4);
        Put(b, kind, 2);
        PutText(b, title);
        return b;
    }
    static Bytes Control(Bytes pane, int32_t message, int32_t value, int32_t min, int32_t max,
                         const std::string& title) {
        Put(pane, message, 4);
        Put(pane, value, 4);
        Put(pane, min, 4);
        Put(pane, max, 4);
        PutText(pane, title);
        return pane;
    }
    // An object: class id, data length, data, then the children already written.
    static Bytes Object(uint32_t classID, const Bytes& data,
                        const std::vector<Bytes>& children = {}) {
        Bytes b;
        Put(b, classID, 4);
        // Counts the object's own data only, neither this header nor the children.
        Put(b, int64_t(data.size()), 4);
        b.insert(b.end(), data.begin(), data.end());
        Put(b, int64_t(children.size()), 2);
        for (const Bytes& child : children)
            b.insert(b.end(), child.begin(), child.end());
        return b;
    }
};

} // namespace fv::test
