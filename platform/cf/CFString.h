// CFString: immutable Unicode text, converted to and from UTF-8, ASCII and the Mac text
// encodings (Mac Roman, Mac Japanese; bytes a Mac encoding does not define read as U+FFFD).
//
// Lengths and ranges count UTF-16 units, as on the original platform. Conversions that cannot
// represent every character, or results that do not fit the caller's buffer, fail as a whole:
// nothing is ever truncated.
#pragma once

#include "cf/CFBase.h"

using CFStringEncoding = UInt32;

enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingMacJapanese = 1,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingInvalidId = 0xFFFFFFFFu,
};

using CFStringCompareFlags = CFOptionFlags;
enum : CFStringCompareFlags {
    kCFCompareCaseInsensitive = 1,
};

CFTypeID CFStringGetTypeID();

// Null when the bytes are not valid UTF-8 (or ASCII) text, or the encoding is not supported.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                           CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                         CFIndex numChars);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);

// Number of UTF-16 units.
CFIndex CFStringGetLength(CFStringRef str);
// Largest number of bytes `length` UTF-16 units can take in the encoding (no terminator).
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Writes the text and a terminating NUL into `buffer` of `bufferSize` bytes. False when the
// text cannot be converted or does not fit; the buffer then holds an empty string.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// Writes a Pascal string into `buffer` of `bufferSize` bytes (length byte included, at most
// 255 characters). False when the text cannot be converted or does not fit; the buffer then
// holds an empty string.
Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding);
// The text's bytes in the encoding when they can be had without conversion, else null.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding);

// Orders by Unicode code point; case-insensitive comparison folds ASCII and Latin-1 letters.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);

// The text encoding of the application's texts: that of the system script (Mac Roman unless
// the system runs in Japanese). Text encodings and CF string encodings share their values.
using TextEncoding = UInt32;
TextEncoding GetApplicationTextEncoding();

namespace fv::cf {

// The string behind CFSTR: one shared object per text, alive for the whole process.
CFStringRef MakeConstantString(const char* utf8);

} // namespace fv::cf

#define CFSTR(cStr) fv::cf::MakeConstantString("" cStr "")
