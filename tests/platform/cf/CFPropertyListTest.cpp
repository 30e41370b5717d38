/*
 * Checks how XML and binary property lists become CF objects, and that damaged, too deep or too
 * large ones are refused with null and an error text. Documents come from a literal, from
 * libplist's own writer or from small builders that assemble shapes an ordinary writer would not
 * produce, and they go in through Parse. A parsed tree is released at its root, which takes the
 * values inside with it, while an error text is released separately. Nesting may go down to 512
 * levels, and a list of more than 2^20 values is refused.
 */
#include "cf/CFPropertyList.h"
#include "cf/CFArray.h"
#include "cf/CFDate.h"
#include "cf/CFDictionary.h"
#include "cf/CFNumber.h"
#include "cf/CFString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <plist/plist.h>
#include <string>
#include <vector>

namespace {

// Takes the length from the string rather than from a terminator, so zero bytes inside binary
// documents survive.
CFDataRef Data(const std::string& bytes) {
    return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                        static_cast<CFIndex>(bytes.size()));
}

// The input is released before the tree is returned, so the tree must not lean on those bytes. The
// caller owns the tree and, after a failure, the text stored in error if a place for it was given.
CFPropertyListRef Parse(const std::string& bytes, CFOptionFlags options = kCFPropertyListImmutable,
                        CFStringRef* error = nullptr) {
    CFDataRef data = Data(bytes);
    CFPropertyListRef plist =
        CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, options, error);
    CFRelease(data);
    return plist;
}

// The conversion is checked as well, so a number that does not fit fails here instead of passing
// on as a clamped value.
int64_t Int(CFTypeRef number) {
    int64_t v = 0;
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &v));
    return v;
}

// depth counts the arrays only, not the plist element around them. The limit test relies on this
// when it takes 513 as one too many.
std::string Nested(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += "<array>";
    for (int i = 0; i < depth; ++i)
        body += "</array>";
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
}

// A binary property list laid out by hand: each object's bytes as given, 4-byte offsets and
// references, the first object at the top.
std::string BinaryDocument(const std::vector<std::string>& objects) {
    // Appends the low width bytes of v with the highest first, the byte order of the format: 260
    // in 4 bytes becomes 0, 0, 1, 4.
    auto be = [](std::string& out, uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i)
            out += char(uint8_t(v >> (8 * i)));
    };
    std::string doc = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& object : objects) {
        // Offsets count from the start of the document, header included, so the first object lies
        // at 8.
        offsets.push_back(doc.size());
        doc += object;
    }
    // Taken before the offsets are appended, because the trailer has to name the place where the
    // table starts.
    const uint64_t table = doc.size();
    for (uint64_t offset : offsets)
        be(doc, offset, 4);
    // The trailer takes the last 32 bytes, where a reader looks for it: 6 unused bytes, the two
    // widths, then the object count, the index of the top object and the position of the table in
    // 8 bytes each.
    doc.append(6, '\0');
    doc += char(4); // offset width
    doc += char(4); // reference width
    be(doc, objects.size(), 8);
    be(doc, 0, 8);
    be(doc, table, 8);
    return doc;
}

// An array (marker 0xA, count below 15) of 4-byte references.
std::string ArrayOf(const std::vector<uint32_t>& refs) {
    // The count sits in the low four bits of the marker, so the references 1 and 1 give 0xA2 and
    // then 0, 0, 0, 1 twice, 9 bytes in all. A count of 15 has another meaning in the format,
    // hence the limit.
    std::string out(1, char(0xA0 | refs.size()));
    for (uint32_t ref : refs)
        for (int i = 3; i >= 0; --i)
            out += char(uint8_t(ref >> (8 * i)));
    return out;
}

const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>Name</key><string>Quelmora Café</string>
    <key>Level</key><integer>-12</integer>
    <key>Big</key><integer>4294967296</integer>
    <key>Gamma</key><real>2.2</real>
    <key>On</key><true/>
    <key>Off</key><false/>
    <key>Bytes</key><data>AAEC/w==</data>
    <key>When</key><date>2001-01-01T00:01:00Z</date>
    <key>List</key><array><string>a</string><integer>2</integer></array>
</dict>
</plist>
)";

} // namespace

TEST(CFPropertyList, ReadsEveryKindOfValueFromXML) {
    CFStringRef error = nullptr;
    CFPropertyListRef plist = Parse(kDocument, kCFPropertyListImmutable, &error);
    ASSERT_NE(plist, nullptr);
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(CFGetTypeID(plist), CFDictionaryGetTypeID());
    auto dict = static_cast<CFDictionaryRef>(plist);
    EXPECT_EQ(CFDictionaryGetCount(dict), 9);

    // A Pascal string keeps its length in byte 0 and its text from byte 1. The é takes two bytes
    // in the UTF-8 document but is the single byte 0x8E in MacRoman, so a match shows that the
    // text was really converted.
    Str255 name;
    ASSERT_TRUE(
        CFStringGetPascalString(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("Name"))),
                                name, sizeof name, kCFStringEncodingMacRoman));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Quelmora Caf\x8E");
    EXPECT_EQ(Int(CFDictionaryGetValue(dict, CFSTR("Level"))), -12);
    // 2^32 is one more than an unsigned 32-bit number holds, so a reader that narrows integers
    // fails here.
    EXPECT_EQ(Int(CFDictionaryGetValue(dict, CFSTR("Big"))), int64_t(1) << 32);
    double gamma = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("Gamma"))),
                     kCFNumberFloat64Type, &gamma);
    EXPECT_DOUBLE_EQ(gamma, 2.2);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("On")), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("Off")), kCFBooleanFalse);
    auto bytes = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("Bytes")));
    // The data element is Base64: eight characters, two of them padding, stand for 4 bytes.
    ASSERT_EQ(CFDataGetLength(bytes), 4);
    EXPECT_EQ(CFDataGetBytePtr(bytes)[3], 0xFF);
    // CF time counts seconds from the start of 2001 in UTC, and the document names the moment one
    // minute later.
    EXPECT_DOUBLE_EQ(
        CFDateGetAbsoluteTime(static_cast<CFDateRef>(CFDictionaryGetValue(dict, CFSTR("When")))),
        60.0);
    auto list = static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("List")));
    ASSERT_EQ(CFArrayGetCount(list), 2);
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(list, 0), CFSTR("a")));
    EXPECT_EQ(Int(CFArrayGetValueAtIndex(list, 1)), 2);

    // Immutable containers refuse changes.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(dict), CFSTR("Name"), CFSTR("x"));
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(list), CFSTR("x"));
    EXPECT_EQ(CFArrayGetCount(list), 2);
    EXPECT_FALSE(CFEqual(CFDictionaryGetValue(dict, CFSTR("Name")), CFSTR("x")));
    CFRelease(plist);

    // With this option the same document gives a dictionary that accepts a tenth entry.
    CFPropertyListRef mutablePlist = Parse(kDocument, kCFPropertyListMutableContainers);
    auto mdict = static_cast<CFMutableDictionaryRef>(const_cast<void*>(mutablePlist));
    CFDictionarySetValue(mdict, CFSTR("Added"), kCFBooleanTrue);
    EXPECT_EQ(CFDictionaryGetCount(mdict), 10);
    CFRelease(mutablePlist);
}

TEST(CFPropertyList, ReadsBinaryDocuments) {
    // The root takes over the nodes set into it, so freeing it frees them too. The written buffer
    // is separate and stays valid until its own free call.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.binary"));
    plist_dict_set_item(root, "Count", plist_new_uint(7));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    plist_free(root);
    ASSERT_NE(bin, nullptr);
    CFPropertyListRef plist = Parse(std::string(bin, length));
    plist_to_bin_free(bin);
    ASSERT_EQ(CFGetTypeID(plist), CFDictionaryGetTypeID());
    auto dict = static_cast<CFDictionaryRef>(plist);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(dict, CFSTR("CFBundleIdentifier")),
                        CFSTR("com.example.binary")));
    EXPECT_EQ(Int(CFDictionaryGetValue(dict, CFSTR("Count"))), 7);
    CFRelease(plist);
}

TEST(CFPropertyList, DamagedDocumentsGiveNullAndAReason) {
    // Besides empty and plain text, the rows hold XML that breaks off, a closing tag of the wrong
    // name, a dictionary entry without a key, a lone byte 0xE9 that is not valid UTF-8, a binary
    // document that ends before its trailer, and nesting beyond the limit.
    const std::string bad[] = {
        "",
        "not a property list",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "<plist><dict><key>a</key><string>x</integer></dict></plist>",
        "<plist><dict><integer>1</integer></dict></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>caf\xE9</string></plist>",
        std::string("bplist00\xD1\x01\x02\x51", 12),
        Nested(600),
    };
    for (const std::string& doc : bad) {
        // Cut to 60 characters, since the nested document runs to about 9000.
        SCOPED_TRACE(doc.substr(0, 60));
        CFStringRef error = nullptr;
        EXPECT_EQ(Parse(doc, kCFPropertyListImmutable, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_GT(CFStringGetLength(error), 0);
        CFRelease(error);
    }
    // Passing no place for the error must be possible, even when the call fails.
    EXPECT_EQ(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, nullptr, 0, nullptr), nullptr);

    CFPropertyListRef deep = Parse(Nested(100));
    EXPECT_EQ(CFGetTypeID(deep), CFArrayGetTypeID());
    CFRelease(deep);
}

TEST(CFPropertyList, BinaryDocumentsDescribingHugeTreesAreRefused) {
    // Each array holds the next one twice: 40 levels describe 2^40 objects in a few hundred
    // bytes.
    std::vector<std::string> shared;
    // The arrays take 9 bytes each, 360 together. Their depth of 40 is well within the limit, so
    // the refusal has to come from the size of the tree they describe.
    for (uint32_t i = 0; i < 40; ++i)
        shared.push_back(ArrayOf({i + 1, i + 1}));
    // Index 40, the object both references of the last array name.
    shared.push_back(std::string(1, char(0x10)) + char(7)); // the integer 7
    // Arrays each holding the next, 100000 deep.
    std::vector<std::string> deep;
    // Only 100001 objects are described here, far fewer than 2^20, so it is the depth that must be
    // noticed.
    for (uint32_t i = 0; i < 100000; ++i)
        deep.push_back(ArrayOf({i + 1}));
    deep.push_back(ArrayOf({}));
    // An array that refers to itself.
    const std::vector<std::string> loop = {ArrayOf({0})};
    for (const auto& objects : {shared, deep, loop}) {
        CFStringRef error = nullptr;
        EXPECT_EQ(Parse(BinaryDocument(objects), kCFPropertyListImmutable, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_GT(CFStringGetLength(error), 0);
        CFRelease(error);
    }

    // Sharing within the limits reads: one string in both places of an array, 3 levels deep.
    const std::string sharedLeaf = BinaryDocument(
        {ArrayOf({1, 1}), ArrayOf({2, 2}), ArrayOf({3}), std::string(1, char(0x52)) + "hi"});
    CFPropertyListRef plist = Parse(sharedLeaf);
    ASSERT_NE(plist, nullptr);
    ASSERT_EQ(CFGetTypeID(plist), CFArrayGetTypeID());
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(plist)), 2);
    CFRelease(plist);
}

TEST(CFPropertyList, XmlDocumentsDescribingHugeTreesAreRefused) {
    // The library frees what it built by recursion: 200000 levels overflowed the stack.
    const std::string open = "<array>", close = "</array>";
    // The refusal has to come before the library builds the tree, since merely freeing it would
    // use up the stack.
    std::string deep = "<plist>";
    for (int i = 0; i < 200000; ++i)
        deep += open;
    // A value in quotes that holds "/>" still opens the element.
    std::string quoted = "<plist>";
    // A check that took the quoted "/>" for the end of an empty element would count no depth at
    // all.
    for (int i = 0; i < 200000; ++i)
        quoted += "<array a=\"/>\">";
    // Closing tags that name another element close nothing.
    std::string mismatched = "<plist>";
    // A check that went one level up at every closing tag would see the depth swing between 1 and
    // 0 and let this pass.
    for (int i = 0; i < 200000; ++i)
        mismatched += "<array></dict>";
    std::string wide = "<plist><array>";
    // The nesting is a single array, so only a limit on the number of values, here 2^20 + 1 =
    // 1048577, can refuse this one.
    for (int i = 0; i < (1 << 20) + 1; ++i)
        wide += "<true/>";
    wide += "</array></plist>";
    for (const std::string* doc : {&deep, &quoted, &mismatched, &wide}) {
        CFStringRef error = nullptr;
        EXPECT_EQ(Parse(*doc, kCFPropertyListImmutable, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_GT(CFStringGetLength(error), 0);
        CFRelease(error);
    }

    // The deepest nesting the converter takes reads, with comments, declarations and
    // processing instructions that hold tags of their own.
    std::string edge = "<?xml version=\"1.0\"?><!DOCTYPE plist [ <array> ]><plist version=\"1.0\">";
    // Exactly 512 arrays are really opened. Counting the tag in the DOCTYPE as well would make
    // 513, and counting those in the comments 1024, so any such miscount refuses a document that
    // must be read.
    for (int i = 0; i < 512; ++i)
        edge += "<!-- <array> --><array a=\"x>\">";
    for (int i = 0; i < 512; ++i)
        edge += close;
    edge += "</plist>";
    CFPropertyListRef plist = Parse(edge);
    ASSERT_NE(plist, nullptr);
    EXPECT_EQ(CFGetTypeID(plist), CFArrayGetTypeID());
    CFRelease(plist);
    // One level more is refused, which fixes the limit at exactly 512.
    EXPECT_EQ(Parse(Nested(513)), nullptr);
}

TEST(CFPropertyList, BinaryDictionaryKeysMustBeTextWithoutNul) {
    // {"a\0b": "x"}, {1: "x"} and the same dictionary with the clean key "ab".
    const std::string value = std::string(1, char(0x51)) + "x";
    // 0xD1 marks a dictionary with one pair, followed by the reference to the key (1) and to the
    // value (2) in 4 bytes each. The length 8 is given because the text starts with zero bytes and
    // would otherwise end at once.
    const std::string dict = std::string(1, char(0xD1)) + std::string("\0\0\0\1\0\0\0\2", 8);
    // 0x53 marks a text of three bytes. Read as a C string, this key would silently shrink to "a".
    const std::string nulKey =
        BinaryDocument({dict, std::string(1, char(0x53)) + std::string("a\0b", 3), value});
    // 0x10 marks an integer of one byte, here the number 1 in the place of the key.
    const std::string numberKey =
        BinaryDocument({dict, std::string(1, char(0x10)) + char(1), value});
    for (const std::string& doc : {nulKey, numberKey}) {
        CFStringRef error = nullptr;
        EXPECT_EQ(Parse(doc, kCFPropertyListImmutable, &error), nullptr);
        ASSERT_NE(error, nullptr);
        CFRelease(error);
    }
    // Dictionary and value are the same as before and only the key differs, so the refusals above
    // are due to the key alone.
    CFPropertyListRef clean =
        Parse(BinaryDocument({dict, std::string(1, char(0x52)) + "ab", value}));
    ASSERT_NE(clean, nullptr);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(static_cast<CFDictionaryRef>(clean), CFSTR("ab")),
                        CFSTR("x")));
    CFRelease(clean);
}
