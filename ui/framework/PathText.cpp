/*
 * Turns a UTF-8 path into a Pascal string and fits it to a pane. Two cuts can apply: PathToPString
 * limits the bytes to what a length byte can hold, then ShowPathInPane limits the pixels.
 */
#include "ui/framework/PathText.h"

#include "classlib/StGrafPortSaver.h"
#include "classlib/UTextTraits.h"
#include "toolbox/QuickDrawText.h"
#include "toolbox/TextEncoding.h"

#include <cstring>

namespace fv::ui {

namespace {

constexpr ResIDT kPathTraits = 16010;
constexpr unsigned char kMacRomanEllipsis = 0xC9;

// One character of UTF-8 text at `at`: its length in bytes (1 for a stray byte).
size_t CharLength(const std::string& text, size_t at) {
    // The lead byte's high bits give the length: 0xC3 shifted right by 5 is 6, so 2 bytes. A
    // sequence cut off by the end of the text counts as 1.
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t n = lead < 0x80         ? 1
               : (lead >> 5) == 6  ? 2
               : (lead >> 4) == 14 ? 3
               : (lead >> 3) == 30 ? 4
                                   : 1;
    return at + n <= text.size() ? n : 1;
}

// Converts character by character, so one that fails costs a single '?' and not the whole path.
std::string MacRoman(const std::string& utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const size_t n = CharLength(utf8, at);
        const auto mac = fv::text::Utf8ToMac(std::string_view(utf8).substr(at, n), smRoman);
        out += mac && mac->size() == 1 ? *mac : std::string("?");
        at += n;
    }
    return out;
}

} // namespace

void PathToPString(const std::string& path, unsigned char* out) {
    std::string mac = MacRoman(path);
    if (mac.size() > 255) {
        // Keep the beginning and the end, which name the volume and the folder.
        const size_t head = 100;
        // 100 bytes of head, 1 of ellipsis and 154 of tail make exactly 255.
        const size_t tail = 254 - head;
        mac = mac.substr(0, head) + char(kMacRomanEllipsis) + mac.substr(mac.size() - tail);
    }
    out[0] = static_cast<unsigned char>(mac.size());
    std::memcpy(out + 1, mac.data(), mac.size());
}

void ShowPathInPane(LPane* pane, const std::string& path, short slack) {
    if (!pane)
        return;
    Str255 text;
    PathToPString(path, text);
    SDimension16 size{};
    pane->GetFrameSize(size);
    {
        // Measuring needs the pane's port and text style; the block ends their use before the pane
        // gets its text.
        StGrafPortSaver savedPort(pane->GetMacPort());
        StTextState savedText;
        TextTraitsRecord traits{};
        UTextTraits::LoadTextTraits(kPathTraits, traits);
        UTextTraits::SetPortTextTraits(traits);
        TruncString(short(size.width - slack), text, truncMiddle);
    }
    pane->SetDescriptor(text);
}

} // namespace fv::ui
