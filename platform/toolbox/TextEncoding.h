// Text encodings of the Mac world: Pascal strings hold Mac Roman (smRoman) or Mac Japanese
// (smJapanese) bytes; the rest of the system and the file system speak UTF-8.
#pragma once

#include "toolbox/MacTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace fv::text {

// UTF-8 text of script bytes. Bytes that the script does not define become U+FFFD.
std::string MacToUtf8(const unsigned char* bytes, size_t n, ScriptCode script = smRoman);
// Script bytes of UTF-8 text, or nullopt when a character has no representation in the
// script or the text is not valid UTF-8.
std::optional<std::string> Utf8ToMac(std::string_view utf8, ScriptCode script = smRoman);

// The same for Pascal strings.
std::string PStringToUtf8(ConstStr255Param pstr, ScriptCode script = smRoman);
// Writes UTF-8 text as a Pascal string of at most capacity - 1 bytes; false (and an empty
// string) when it cannot be represented or does not fit.
bool Utf8ToPString(std::string_view utf8, unsigned char* pstr, size_t capacity = 256,
                   ScriptCode script = smRoman);

// The script of names in the file system and of other system texts; smRoman unless set.
ScriptCode SystemScript();
void SetSystemScript(ScriptCode script);
// smSystemScript and smCurrentScript stand for the system script; other values are kept.
ScriptCode ResolveScript(ScriptCode script);

} // namespace fv::text
