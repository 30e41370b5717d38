/*
 * Compares the stored language name with the given one byte for byte, so case and length must
 * match.
 */
#include "core/support/LayoutLanguage.h"

#include "core/support/StringLists.h"
#include "toolbox/Resources.h"

#include <cstring>

bool IsLayoutLanguage(const char* language) {
    Str255 text{};
    GetIndString(text, kLanguageList, kLanguageItem);
    const size_t length = std::strlen(language);
    return text[0] == length && std::memcmp(text + 1, language, length) == 0;
}
