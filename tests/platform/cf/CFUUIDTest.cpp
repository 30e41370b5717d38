/*
 * Checks that identifiers survive the trip between text, bytes and objects, that malformed text is
 * refused, and that fresh identifiers are well formed. Parse and Print carry most of the work by
 * wrapping the CF string calls and their releases. Parsed and created identifiers are released by
 * the test, while constant ones are shared per value and outlast a release.
 */
#include "cf/CFUUID.h"
#include "cf/CFString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The caller owns the result; null means the text was refused.
CFUUIDRef Parse(const char* text) {
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, s);
    CFRelease(s);
    return uuid;
}

// Copies the text out before releasing the string that holds it.
std::string Print(CFUUIDRef uuid) {
    CFStringRef s = CFUUIDCreateString(kCFAllocatorDefault, uuid);
    std::string text = s ? CFStringGetCStringPtr(s, kCFStringEncodingUTF8) : "";
    CFRelease(s);
    return text;
}

} // namespace

TEST(CFUUID, ParsesPrintsAndGivesBytesInTextOrder) {
    // Lower-case digits are accepted, but printing gives upper case.
    CFUUIDRef uuid = Parse("00112233-4455-6677-8899-aabbccddeeff");
    ASSERT_NE(uuid, nullptr);
    EXPECT_EQ(Print(uuid), "00112233-4455-6677-8899-AABBCCDDEEFF");
    CFUUIDBytes b = CFUUIDGetUUIDBytes(uuid);
    const UInt8 expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // Compares the struct as raw memory, so byte0 must be the first pair of digits in the text on
    // any machine, with no swapping of the leading groups.
    EXPECT_EQ(std::memcmp(&b, expected, 16), 0);

    CFUUIDRef same = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, b);
    CFUUIDRef constant =
        CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                                       0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF);
    EXPECT_TRUE(CFEqual(uuid, same));
    EXPECT_TRUE(CFEqual(uuid, constant));
    EXPECT_EQ(CFHash(uuid), CFHash(constant));
    // Differs from the first in its last digit alone, so a comparison that stopped before the
    // final byte would fail here.
    CFUUIDRef other = Parse("00112233-4455-6677-8899-AABBCCDDEEFE");
    EXPECT_FALSE(CFEqual(uuid, other));
    CFRelease(other);
    CFRelease(same);
    CFRelease(uuid);

    // Constants are one shared object per value and survive releases.
    EXPECT_EQ(constant, CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x11, 0x22, 0x33,
                                                       0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                                       0xBB, 0xCC, 0xDD, 0xEE, 0xFF));
    CFRelease(constant);
    EXPECT_EQ(Print(constant), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(CFUUID, RefusesTextThatIsNotAnIdentifier) {
    // Several entries keep the right total length of 36, such as the braced one and the one with a
    // shifted hyphen. A length check is therefore not enough: each position must hold a digit or a
    // hyphen as the layout demands.
    const char* bad[] = {
        "",
        "00112233-4455-6677-8899-AABBCCDDEEF",   // one digit short
        "00112233-4455-6677-8899-AABBCCDDEEFF0", // one too many
        "001122334-455-6677-8899-AABBCCDDEEFF",  // hyphen out of place
        "00112233-4455-6677-8899_AABBCCDDEEFF",
        "0011223G-4455-6677-8899-AABBCCDDEEFF",
        "{0112233-4455-6677-8899-AABBCCDDEEF}",
        "00112233 4455 6677 8899 AABBCCDDEEFF",
    };
    for (const char* text : bad)
        EXPECT_EQ(Parse(text), nullptr) << text;
    EXPECT_EQ(CFUUIDCreateFromString(kCFAllocatorDefault, nullptr), nullptr);
    // A null identifier yields zero bytes; the first and last stand in for the rest.
    CFUUIDBytes zero = CFUUIDGetUUIDBytes(nullptr);
    EXPECT_EQ(zero.byte0 | zero.byte15, 0);
}

TEST(CFUUID, NewIdentifiersAreRandomVersionFour) {
    CFUUIDRef a = CFUUIDCreate(kCFAllocatorDefault);
    CFUUIDRef b = CFUUIDCreate(kCFAllocatorDefault);
    EXPECT_FALSE(CFEqual(a, b));
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(a);
    // The top four bits of byte 6 hold the version, so a value such as 0x4F gives 4. The top two
    // bits of byte 8 hold the variant, binary 10, which limits that byte to 0x80 through 0xBF.
    EXPECT_EQ(bytes.byte6 >> 4, 4);
    EXPECT_EQ(bytes.byte8 >> 6, 2);
    CFUUIDRef parsed = Parse(Print(a).c_str());
    EXPECT_TRUE(CFEqual(a, parsed));
    CFRelease(parsed);
    CFRelease(a);
    CFRelease(b);
}
