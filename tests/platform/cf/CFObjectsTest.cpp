/*
 * Pins down the basic CF objects: reference counts, type ids, number conversion, equality and the
 * bounds of containers and data. Each test makes its own objects, follows them through the calls
 * and gives its references back; only constants such as kCFBooleanTrue and the CFSTR texts are
 * shared. Retain counts are compared as exact numbers, so a retain or release too many shows at
 * the step that caused it. Misuse such as a null, a wrong type or an index out of range is
 * expected to give an empty or unchanged result instead of a crash.
 */
#include "cf/CFArray.h"
#include "cf/CFData.h"
#include "cf/CFDictionary.h"
#include "cf/CFNumber.h"
#include "cf/CFString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

// Gives a string with a single reference, owned by the caller. The retain count test needs such
// strings, since the count of a shared constant is not its own to predict.
CFStringRef Make(const char* text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

} // namespace

TEST(CFObjects, ContainersRetainWhatTheyHoldAndReleaseItOnce) {
    CFStringRef key = Make("key");
    CFStringRef value = Make("value");
    CFStringRef other = Make("other");

    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(array, value);
    CFArrayAppendValue(array, value);
    // One reference from Make and one for each array slot: the array retains per entry, even when
    // both entries are the same object.
    EXPECT_EQ(CFGetRetainCount(value), 3);
    CFArrayRemoveValueAtIndex(array, 0);
    EXPECT_EQ(CFGetRetainCount(value), 2);

    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(dict, key, value);
    EXPECT_EQ(CFGetRetainCount(key), 2);
    // Made up of the test's own reference, the array slot that is left and the dictionary entry.
    EXPECT_EQ(CFGetRetainCount(value), 3);
    CFDictionarySetValue(dict, key, other); // replacing releases the old value only
    // The entry keeps its key without retaining it again, value loses the dictionary's reference
    // (3 to 2) and other gains it (1 to 2).
    EXPECT_EQ(CFGetRetainCount(key), 2);
    EXPECT_EQ(CFGetRetainCount(value), 2);
    EXPECT_EQ(CFGetRetainCount(other), 2);

    CFRelease(array);
    CFRelease(dict);
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFGetRetainCount(value), 1);
    EXPECT_EQ(CFGetRetainCount(other), 1);
    // CFRetain returns its argument and raises the count to 2, hence the two releases of key that
    // follow.
    EXPECT_EQ(CFRetain(key), key);
    CFRelease(key);
    CFRelease(key);
    CFRelease(value);
    CFRelease(other);
    // Null is accepted, unlike in CoreFoundation on macOS, where it crashes.
    CFRelease(nullptr);
}

TEST(CFObjects, TypesAreDistinctAndEqualityStaysWithinAType) {
    std::set<CFTypeID> ids = {CFStringGetTypeID(), CFNumberGetTypeID(),     CFBooleanGetTypeID(),
                              CFArrayGetTypeID(),  CFDictionaryGetTypeID(), CFDataGetTypeID()};
    // A set drops duplicates, so six entries mean six different ids. Zero must not be among them
    // because it is the answer for null.
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);

    int32_t one = 1;
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &one);
    EXPECT_EQ(CFGetTypeID(n), CFNumberGetTypeID());
    EXPECT_FALSE(CFEqual(n, kCFBooleanTrue));
    EXPECT_FALSE(CFEqual(n, CFSTR("1")));
    EXPECT_FALSE(CFEqual(n, nullptr));
    // A call given an object of the wrong type answers as for null.
    EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(n)), 0);
    EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(n)), 0);
    CFRelease(n);
}

TEST(CFObjects, NumbersConvertAndSayWhenTheyLoseSomething) {
    // One conversion: a value stored as fromType and read back as toType. Only real is used for
    // Float64 sources and only integer for the others. A value is expected even where exact is
    // false.
    struct Case {
        CFNumberType fromType;
        int64_t integer;
        double real;
        CFNumberType toType;
        int64_t expected;
        bool exact;
    };
    // Values out of range stop at the nearest limit: 2^40 read as 32 bits gives INT32_MAX, and 300
    // read as 8 bits gives 127. Fractions are cut toward zero, so -3.75 gives -3 and not -4. Both
    // count as a loss, while 4.0 and 2147483647.0 do not, because a double holds these whole
    // numbers exactly.
    const Case cases[] = {
        {kCFNumberSInt32Type, -5, 0, kCFNumberSInt64Type, -5, true},
        {kCFNumberSInt64Type, int64_t(1) << 40, 0, kCFNumberSInt32Type, INT32_MAX, false},
        {kCFNumberSInt64Type, -(int64_t(1) << 40), 0, kCFNumberSInt32Type, INT32_MIN, false},
        {kCFNumberSInt32Type, 300, 0, kCFNumberSInt8Type, INT8_MAX, false},
        {kCFNumberFloat64Type, 0, 3.75, kCFNumberSInt32Type, 3, false},
        {kCFNumberFloat64Type, 0, -3.75, kCFNumberSInt32Type, -3, false},
        {kCFNumberFloat64Type, 0, 4.0, kCFNumberSInt32Type, 4, true},
        {kCFNumberFloat64Type, 0, 1e30, kCFNumberSInt64Type, INT64_MAX, false},
        {kCFNumberFloat64Type, 0, 2147483647.0, kCFNumberSInt32Type, INT32_MAX, true},
    };
    for (const Case& c : cases) {
        CFNumberRef n;
        if (c.fromType == kCFNumberFloat64Type) {
            n = CFNumberCreate(kCFAllocatorDefault, c.fromType, &c.real);
        } else if (c.fromType == kCFNumberSInt32Type) {
            // The number is read through an untyped pointer at the width its type names, so a
            // 32-bit type needs a 32-bit variable. Passing the 64-bit field would work only on
            // some byte orders.
            int32_t v = static_cast<int32_t>(c.integer);
            n = CFNumberCreate(kCFAllocatorDefault, c.fromType, &v);
        } else {
            n = CFNumberCreate(kCFAllocatorDefault, c.fromType, &c.integer);
        }
        ASSERT_NE(n, nullptr);
        int64_t got = 0;
        bool exact;
        // The result is written at the width of toType, so it goes into a variable of that width
        // and is then widened with its sign. The default branch serves SInt64, the one other
        // target in the table.
        switch (c.toType) {
        case kCFNumberSInt8Type: {
            int8_t v;
            exact = CFNumberGetValue(n, c.toType, &v);
            got = v;
            break;
        }
        case kCFNumberSInt32Type: {
            int32_t v;
            exact = CFNumberGetValue(n, c.toType, &v);
            got = v;
            break;
        }
        default:
            exact = CFNumberGetValue(n, c.toType, &got);
            break;
        }
        EXPECT_EQ(got, c.expected) << c.integer << " " << c.real;
        EXPECT_EQ(exact, c.exact) << c.integer << " " << c.real;
        CFRelease(n);
    }

    int32_t four = 4;
    double fourReal = 4.0, half = 0.5;
    CFNumberRef i = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &four);
    CFNumberRef d = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &fourReal);
    CFNumberRef h = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &half);
    // Equality goes by value, whether stored as integer or as float. The hashes must then agree as
    // well, or equal numbers could miss each other as dictionary keys.
    EXPECT_TRUE(CFEqual(i, d));
    EXPECT_EQ(CFHash(i), CFHash(d));
    EXPECT_EQ(CFNumberCompare(h, i, nullptr), kCFCompareLessThan);
    EXPECT_TRUE(CFNumberIsFloatType(d));
    EXPECT_EQ(CFNumberGetByteSize(i), 4);
    float f;
    EXPECT_TRUE(CFNumberGetValue(h, kCFNumberFloat32Type, &f));
    EXPECT_EQ(f, 0.5f);
    CFRelease(i);
    CFRelease(d);
    CFRelease(h);
    EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, static_cast<CFNumberType>(99), &four), nullptr);
    EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, nullptr), nullptr);

    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    // Releasing the shared constant must leave its count alone, so an unbalanced release cannot
    // destroy it for everyone else.
    CFIndex count = CFGetRetainCount(kCFBooleanTrue);
    CFRelease(kCFBooleanTrue);
    EXPECT_EQ(CFGetRetainCount(kCFBooleanTrue), count);
}

TEST(CFObjects, DictionariesFindEqualKeysAndIgnoreChangesWhenImmutable) {
    CFStringRef key = Make("Name");
    // The first and third keys are different objects with equal text, so three pairs make two
    // entries and the later value, "last", wins.
    const void* keys[] = {key, CFSTR("Count"), CFSTR("Name")};
    const void* values[] = {CFSTR("first"), kCFBooleanTrue, CFSTR("last")};
    CFDictionaryRef dict =
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    EXPECT_EQ(CFDictionaryGetCount(dict), 2);
    // Compares addresses, which works because CFSTR gives the same object for the same text.
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("Name")), CFSTR("last"));
    EXPECT_TRUE(CFDictionaryContainsKey(dict, CFSTR("Count")));
    // Starts as a marker value, since a miss must leave the output variable as it was.
    const void* found = CFSTR("untouched");
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(dict, CFSTR("Missing"), &found));
    EXPECT_EQ(found, CFSTR("untouched"));
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("Missing")), nullptr);

    // The cast satisfies the compiler only. The object itself knows that it is immutable, so the
    // addition and the removal are both dropped and the count stays 2.
    CFMutableDictionaryRef asMutable = const_cast<CFMutableDictionaryRef>(dict);
    CFDictionarySetValue(asMutable, CFSTR("New"), kCFBooleanTrue);
    CFDictionaryRemoveValue(asMutable, CFSTR("Name"));
    EXPECT_EQ(CFDictionaryGetCount(dict), 2);

    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Built entry by entry to show that equality depends on the content: it holds once both have
    // Count and Name, although one is mutable and the other is not.
    CFDictionarySetValue(copy, CFSTR("Count"), kCFBooleanTrue);
    EXPECT_FALSE(CFEqual(copy, dict));
    CFDictionarySetValue(copy, CFSTR("Name"), CFSTR("last"));
    EXPECT_TRUE(CFEqual(copy, dict));
    CFDictionaryRemoveValue(copy, CFSTR("Name"));
    EXPECT_EQ(CFDictionaryGetCount(copy), 1);
    CFRelease(copy);
    CFRelease(dict);
    CFRelease(key);

    // Without callbacks, keys are plain pointers compared by address.
    static const char a[] = "k", b[] = "k";
    CFMutableDictionaryRef plain =
        CFDictionaryCreateMutable(kCFAllocatorDefault, 1, nullptr, nullptr);
    CFDictionarySetValue(plain, a, b);
    CFDictionarySetValue(plain, b, a); // beyond the capacity of 1
    // If keys were compared by their text, setting b would have replaced the value of a, and this
    // lookup would give a.
    EXPECT_EQ(CFDictionaryGetValue(plain, a), b);
    EXPECT_EQ(CFDictionaryGetValue(plain, b), nullptr);
    CFRelease(plain);
}

TEST(CFObjects, ArraysAndDataStayInsideTheirBounds) {
    const void* values[] = {CFSTR("a"), CFSTR("b")};
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values, 2, &kCFTypeArrayCallBacks);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), CFSTR("b"));
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(array), CFSTR("c"));
    EXPECT_EQ(CFArrayGetCount(array), 2);
    CFRelease(array);

    const UInt8 bytes[] = {1, 2, 3, 4};
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes, 4);
    // Filled with 9 so that untouched bytes show. The range (1, 2) copies the bytes 2 and 3 to the
    // front and leaves out[2] alone.
    UInt8 out[4] = {9, 9, 9, 9};
    CFDataGetBytes(data, CFRangeMake(1, 2), out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 9);
    CFDataGetBytes(data, CFRangeMake(3, 2), out); // past the end: nothing copied
    // LONG_MAX + 2 overflows, so the bounds check must not rely on adding location and length.
    CFDataGetBytes(data, CFRangeMake(LONG_MAX, 2), out);
    // Still 2 from the first copy. Had the range (3, 2) been shortened to fit, the byte 4 would
    // stand here.
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(CFDataGetLength(data), 4);
    CFRelease(data);
    EXPECT_EQ(CFDataCreate(kCFAllocatorDefault, nullptr, 3), nullptr);
}
