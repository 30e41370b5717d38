/*
 * Implements CF strings as immutable objects that hold UTF-8 text together with its length in
 * UTF-16 units. Input in any supported encoding is first decoded to UTF-8, then validated and
 * counted in CreateStringUTF8, so the reading functions can rely on well-formed text. Output runs
 * the other way through EncodeFromUTF8 and either delivers the whole text or fails. References are
 * checked by AsString, which turns null and objects of other types into null, and the getters then
 * answer with zero, false, null or empty text.
 */
#include "cf/CFString.h"

#include "cf/CFRuntime.h"

#include "toolbox/TextEncoding.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// The constructor trusts its caller to pass the UTF-16 length that belongs to the text. Equality
// and hash both use the stored bytes, so equal strings hash alike. Nothing is normalised: a
// precomposed accented letter differs from the base letter with a combining accent.
struct __CFString final : fv::cf::Object {
    __CFString(std::string text, CFIndex units)
        : Object(CFStringGetTypeID()), utf8(std::move(text)), length(units) {}

    bool Equals(const Object& other) const override {
        return utf8 == static_cast<const __CFString&>(other).utf8;
    }
    CFHashCode Hash() const override { return std::hash<std::string>{}(utf8); }

    const std::string utf8;
    const CFIndex length; // UTF-16 units
};

namespace {

// Decodes one UTF-8 sequence at `i`; false on a malformed, overlong or surrogate sequence.
bool NextCodePoint(const std::string& s, size_t& i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // The index must be below s.size(), which the callers' loops ensure; the length test further
    // down would wrap around otherwise.
    unsigned char b0 = byte(i);
    size_t extra;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    // The lead byte gives the number of continuation bytes and the first bits of the value. The
    // smallest value that needs this length goes into min and exposes overlong forms: C0 80
    // decodes to 0, which is below 0x80.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (s.size() - i - 1 < extra)
        return false;
    for (size_t k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // The index moves only on success, so after a failure it still points at the faulty sequence.
    i += extra + 1;
    return true;
}

// UTF-16 length of valid UTF-8 text, or -1 when the text is not valid UTF-8.
CFIndex UTF16Length(const std::string& s) {
    CFIndex units = 0;
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        if (!NextCodePoint(s, i, cp))
            return -1;
        // A code point from 0x10000 up takes a surrogate pair in UTF-16, hence two units.
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

// Expects a code point up to 0x10FFFF that is not a surrogate, and does not check this itself. For
// example, 0xE9 gives C3 A9.
void AppendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass as
// less than 0x80.
bool IsASCII(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The script of a Mac byte encoding; false for the other encodings.
bool ScriptOf(CFStringEncoding encoding, ScriptCode& script) {
    switch (encoding) {
    case kCFStringEncodingMacRoman:
        script = smRoman;
        return true;
    case kCFStringEncodingMacJapanese:
        script = smJapanese;
        return true;
    default:
        return false;
    }
}

// Text in `encoding` to UTF-8; false when the bytes are not valid text in that encoding.
bool DecodeToUTF8(const std::string& bytes, CFStringEncoding encoding, std::string& utf8) {
    ScriptCode script;
    // ASCII is a subset of UTF-8, so both encodings need only a check and the bytes are taken over
    // unchanged.
    if (encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII) {
        if (encoding == kCFStringEncodingUTF8 ? UTF16Length(bytes) < 0 : !IsASCII(bytes))
            return false;
        utf8 = bytes;
        return true;
    }
    if (!ScriptOf(encoding, script))
        return false;
    // The converted text is not checked at this point; CreateFromEncoded hands it to
    // CreateStringUTF8, which validates it.
    utf8 = fv::text::MacToUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               script);
    return true;
}

// UTF-8 text to `encoding`; false when a character has no equivalent there.
bool EncodeFromUTF8(const std::string& utf8, CFStringEncoding encoding, std::string& bytes) {
    ScriptCode script;
    if (encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII) {
        if (encoding == kCFStringEncodingASCII && !IsASCII(utf8))
            return false;
        bytes = utf8;
        return true;
    }
    if (!ScriptOf(encoding, script))
        return false;
    std::optional<std::string> converted = fv::text::Utf8ToMac(utf8, script);
    if (!converted)
        return false;
    bytes = std::move(*converted);
    return true;
}

// Case folding for comparisons: ASCII and the Latin-1 letters.
char32_t Fold(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z')
        return cp + 0x20;
    // Capital letters in this range lie 0x20 below their small forms, so 0xC0 becomes 0xE0. 0xD7
    // is the multiplication sign and has no case.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 0x20;
    return cp;
}

CFStringRef CreateFromEncoded(const std::string& bytes, CFStringEncoding encoding) {
    std::string utf8;
    if (!DecodeToUTF8(bytes, encoding, utf8))
        return nullptr;
    return fv::cf::CreateStringUTF8(std::move(utf8));
}

const __CFString* AsString(CFStringRef str) {
    return fv::cf::As<__CFString>(str);
}

} // namespace

namespace fv::cf {

// The reference points into the string object and is valid only as long as that object lives. The
// static empty string gives the other cases something lasting to refer to.
const std::string& StringUTF8(CFStringRef str) {
    static const std::string empty;
    const __CFString* s = AsString(str);
    return s ? s->utf8 : empty;
}

CFStringRef CreateStringUTF8(std::string utf8) {
    // Counting the units also validates the text, so one pass serves both purposes.
    CFIndex units = UTF16Length(utf8);
    if (units < 0)
        return nullptr;
    return new __CFString(std::move(utf8), units);
}

// Returns the same object for the same bytes on each call. The lock covers both search and
// insertion, so two threads cannot create the same constant twice.
CFStringRef MakeConstantString(const char* text) {
    static std::mutex lock;
    static auto* table = new std::unordered_map<std::string, const __CFString*>;
    std::lock_guard<std::mutex> hold(lock);
    auto found = table->find(text);
    if (found != table->end())
        return found->second;
    std::string utf8;
    // Text that is not valid UTF-8 is read as Mac Roman instead: a lone byte 0x8E becomes é.
    if (!DecodeToUTF8(text, kCFStringEncodingUTF8, utf8))
        DecodeToUTF8(text, kCFStringEncodingMacRoman, utf8);
    auto* str = new __CFString(utf8, UTF16Length(utf8));
    // The table keeps a plain pointer without a reference of its own; if callers' releases could
    // delete the string, the entry would dangle.
    str->MakeImmortal();
    table->emplace(text, str);
    return str;
}

} // namespace fv::cf

CFTypeID CFStringGetTypeID() {
    // The static makes the id on the first call and returns the same one from then on.
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (!cStr)
        return nullptr;
    return CreateFromEncoded(cStr, encoding);
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr,
                                           CFStringEncoding encoding) {
    if (!pStr)
        return nullptr;
    // The first byte holds the length, 0 to 255, and the text after it has no terminator, so the
    // length is passed explicitly.
    return CreateFromEncoded(std::string(reinterpret_cast<const char*>(pStr + 1), pStr[0]),
                             encoding);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
    // A null pointer is accepted only together with a count of zero.
    if (numBytes < 0 || (!bytes && numBytes > 0))
        return nullptr;
    std::string in(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes));
    // A UTF-8 byte-order mark is not part of the text.
    if (encoding == kCFStringEncodingUTF8 && in.compare(0, 3, "\xEF\xBB\xBF") == 0)
        in.erase(0, 3);
    return CreateFromEncoded(in, encoding);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars > 0))
        return nullptr;
    std::string utf8;
    for (CFIndex i = 0; i < numChars; ++i) {
        char32_t cp = chars[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // falls through to the unpaired case.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < numChars && chars[i + 1] >= 0xDC00 &&
            chars[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Half a pair has no valid UTF-8 form, so the whole call fails and nothing is
            // substituted.
            return nullptr;
        }
        AppendUTF8(utf8, cp);
    }
    return fv::cf::CreateStringUTF8(std::move(utf8));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
    const __CFString* s = AsString(str);
    // The copy is a new object with its own reference count, even when the source is an immortal
    // constant.
    return s ? fv::cf::CreateStringUTF8(s->utf8) : nullptr;
}

CFIndex CFStringGetLength(CFStringRef str) {
    const __CFString* s = AsString(str);
    return s ? s->length : 0;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0)
        return kCFNotFound;
    switch (encoding) {
    case kCFStringEncodingUTF8:
        // One UTF-16 unit needs at most three bytes, and a surrogate pair needs four for its two
        // units, well within six. The terminator is not included.
        return length * 3;
    case kCFStringEncodingMacJapanese:
        return length * 2;
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingASCII:
        return length;
    default:
        return kCFNotFound;
    }
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0)
        return false;
    // The buffer holds an empty string from here on, so a caller that ignores a later failure
    // still reads terminated text.
    buffer[0] = '\0';
    const __CFString* s = AsString(str);
    std::string bytes;
    if (!s || !EncodeFromUTF8(s->utf8, encoding, bytes))
        return false;
    // Equality fails too because the terminator needs a byte: 5 bytes of text need a buffer of 6.
    // Text that does not fit is refused, not cut short.
    if (bytes.size() >= static_cast<size_t>(bufferSize))
        return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0)
        return false;
    buffer[0] = 0;
    const __CFString* s = AsString(str);
    std::string bytes;
    if (!s || !EncodeFromUTF8(s->utf8, encoding, bytes))
        return false;
    // The length byte can express at most 255, and it takes one byte of the buffer itself.
    if (bytes.size() > 255 || bytes.size() >= static_cast<size_t>(bufferSize))
        return false;
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    buffer[0] = static_cast<unsigned char>(bytes.size());
    return true;
}

// The pointer belongs to the string and must not be freed or used after the string is gone.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
    const __CFString* s = AsString(str);
    if (!s)
        return nullptr;
    if (encoding == kCFStringEncodingUTF8)
        return s->utf8.c_str();
    // Mac Roman and ASCII agree with UTF-8 below 0x80, so pure ASCII text can be handed out as
    // stored. Otherwise the result is null and the caller has to convert with CFStringGetCString.
    bool sameBytes = encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingMacRoman;
    return sameBytes && IsASCII(s->utf8) ? s->utf8.c_str() : nullptr;
}

// Orders strings by code point value, not by the rules of a language. Null compares as an empty
// string.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
    const std::string& x = fv::cf::StringUTF8(a);
    const std::string& y = fv::cf::StringUTF8(b);
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        char32_t cx = 0, cy = 0;
        // The results can be ignored because stored text is valid; the loop depends on that, as a
        // failed decode would not advance the index.
        NextCodePoint(x, i, cx);
        NextCodePoint(y, j, cy);
        if (options & kCFCompareCaseInsensitive) {
            cx = Fold(cx);
            cy = Fold(cy);
        }
        if (cx != cy)
            return cx < cy ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    // One string is a prefix of the other here, and the longer one sorts after it: "abc" is
    // greater than "ab".
    if (i < x.size())
        return kCFCompareGreaterThan;
    if (j < y.size())
        return kCFCompareLessThan;
    return kCFCompareEqualTo;
}

// Any system script other than Japanese falls back to Mac Roman.
TextEncoding GetApplicationTextEncoding() {
    return fv::text::SystemScript() == smJapanese ? kCFStringEncodingMacJapanese
                                                  : kCFStringEncodingMacRoman;
}
