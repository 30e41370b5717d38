#include "core/support/LayoutLanguage.h"

#include "toolbox/Resources.h"

#include <cstring>

namespace {
constexpr SInt16 kLanguageList = 17000;
constexpr SInt16 kLanguageItem = 1;
} // namespace

bool IsLayoutLanguage(const char* language) {
    Str255 text{};
    GetIndString(text, kLanguageList, kLanguageItem);
    const size_t length = std::strlen(language);
    return text[0] == length && std::memcmp(text + 1, language, length) == 0;
}
