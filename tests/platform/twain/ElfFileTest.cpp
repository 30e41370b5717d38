#include "twain/ElfFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using fv::twain::ElfHeader;
using fv::twain::IsLoadableObject;
using fv::twain::ParseElfHeader;
using fv::twain::ParseRunPaths;

namespace {

void Put(std::vector<uint8_t>& image, size_t at, uint64_t value, size_t width) {
    if (image.size() < at + width)
        image.resize(at + width);
    for (size_t i = 0; i < width; ++i)
        image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 64-bit little-endian shared object as the loader sees it: the file header, a loadable
// segment over the whole file (mapped at 0x1000), a dynamic segment, and a string table that
// holds `runPath` (no DT_RUNPATH entry when it is null).
struct ImageSpec {
    const char* runPath = "$ORIGIN/../lib";
    uint64_t runPathOffset = 1; // in the string table
    uint64_t strSizeDelta = 0;  // added to the string table's true size
    bool dynamic = true;
};

std::vector<uint8_t> MakeImage(const ImageSpec& spec) {
    constexpr uint64_t kBase = 0x1000;
    constexpr size_t kPhOff = 64;
    constexpr size_t kDynOff = kPhOff + 2 * 56;
    constexpr size_t kStrOff = kDynOff + 4 * 16;
    std::vector<uint8_t> image(64, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(image.data(), ident, sizeof ident);
    Put(image, 16, 3, 2);  // shared object
    Put(image, 18, 62, 2); // x86-64
    Put(image, 0x20, kPhOff, 8);
    Put(image, 0x36, 56, 2);
    Put(image, 0x38, spec.dynamic ? 2 : 1, 2);

    std::string strings(1, '\0');
    strings += spec.runPath ? spec.runPath : "";
    strings += '\0';
    const size_t fileSize = kStrOff + strings.size();
    // PT_LOAD over the whole file.
    Put(image, kPhOff, 1, 4);
    Put(image, kPhOff + 8, 0, 8);
    Put(image, kPhOff + 16, kBase, 8);
    Put(image, kPhOff + 32, fileSize, 8);
    // PT_DYNAMIC.
    Put(image, kPhOff + 56, 2, 4);
    Put(image, kPhOff + 56 + 8, kDynOff, 8);
    Put(image, kPhOff + 56 + 16, kBase + kDynOff, 8);
    Put(image, kPhOff + 56 + 32, 4 * 16, 8);
    // DT_STRTAB, DT_STRSZ, DT_RUNPATH (or DT_NULL), DT_NULL.
    Put(image, kDynOff, 5, 8);
    Put(image, kDynOff + 8, kBase + kStrOff, 8);
    Put(image, kDynOff + 16, 10, 8);
    Put(image, kDynOff + 24, strings.size() + spec.strSizeDelta, 8);
    Put(image, kDynOff + 32, spec.runPath ? 29 : 0, 8);
    Put(image, kDynOff + 40, spec.runPathOffset, 8);
    Put(image, kDynOff + 48, 0, 8);
    Put(image, kDynOff + 56, 0, 8);
    image.resize(kStrOff);
    image.insert(image.end(), strings.begin(), strings.end());
    return image;
}

} // namespace

TEST(ElfFile, HeaderTellsClassByteOrderTypeAndMachine) {
    std::vector<uint8_t> image = MakeImage({});
    auto header = ParseElfHeader(image.data(), image.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->elfClass, 2);
    EXPECT_EQ(header->dataOrder, 1);
    EXPECT_EQ(header->type, 3);
    EXPECT_EQ(header->machine, 62);

    // The fields follow the file's byte order.
    image[5] = 2;
    header = ParseElfHeader(image.data(), image.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->type, 0x0300);
    EXPECT_EQ(header->machine, 0x3E00);

    struct Bad {
        size_t at;
        uint8_t value;
    };
    for (const Bad& bad : {Bad{0, 0x7E}, Bad{3, 'G'}, Bad{4, 3}, Bad{4, 0}, Bad{5, 0}}) {
        std::vector<uint8_t> broken = MakeImage({});
        broken[bad.at] = bad.value;
        EXPECT_FALSE(ParseElfHeader(broken.data(), broken.size())) << bad.at;
    }
    EXPECT_FALSE(ParseElfHeader(image.data(), 19));
    EXPECT_FALSE(ParseElfHeader(nullptr, 0));
}

TEST(ElfFile, OnlySharedObjectsOfThisMachineAreLoadable) {
    fv::test::TempDir dir;
    namespace fs = std::filesystem;
    fs::copy_file(FV_FAKE_SOURCE, dir / "native.ds");
    EXPECT_TRUE(IsLoadableObject(dir / "native.ds"));

    // The same object claiming another machine, and another class.
    for (size_t at : {size_t(18), size_t(4)}) {
        std::string bytes = fv::test::ReadFile(dir / "native.ds");
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        fv::test::WriteFile(dir / "foreign.ds", bytes);
        EXPECT_FALSE(IsLoadableObject(dir / "foreign.ds")) << at;
    }
    fv::test::WriteFile(dir / "text.ds", "#!/bin/sh\n");
    fv::test::WriteFile(dir / "empty.ds", "");
    EXPECT_FALSE(IsLoadableObject(dir / "text.ds"));
    EXPECT_FALSE(IsLoadableObject(dir / "empty.ds"));
    EXPECT_FALSE(IsLoadableObject(dir / "missing.ds"));
}

TEST(ElfFile, RunPathsAreSplitWithEmptyElementsKept) {
    struct Case {
        const char* runPath;
        std::vector<std::string> elements;
    };
    const Case cases[] = {
        {"$ORIGIN/../lib", {"$ORIGIN/../lib"}},
        {"$ORIGIN:/usr/lib:", {"$ORIGIN", "/usr/lib", ""}},
        {"a::b", {"a", "", "b"}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        ImageSpec spec;
        spec.runPath = c.runPath;
        const std::vector<uint8_t> image = MakeImage(spec);
        const auto paths = ParseRunPaths(image.data(), image.size());
        ASSERT_TRUE(paths) << (c.runPath ? c.runPath : "none");
        EXPECT_EQ(*paths, c.elements);
    }
    ImageSpec noDynamic;
    noDynamic.dynamic = false;
    const std::vector<uint8_t> plain = MakeImage(noDynamic);
    EXPECT_EQ(ParseRunPaths(plain.data(), plain.size()), std::vector<std::string>{});
}

TEST(ElfFile, RunPathsThatDoNotFitAreRefused) {
    ImageSpec beyond;
    beyond.runPathOffset = 400; // past the string table
    ImageSpec longTable;
    longTable.strSizeDelta = 1000; // a string table larger than the file
    ImageSpec unterminated;
    unterminated.strSizeDelta = static_cast<uint64_t>(-1); // ends before the terminator
    for (const ImageSpec& spec : {beyond, longTable, unterminated}) {
        const std::vector<uint8_t> image = MakeImage(spec);
        EXPECT_FALSE(ParseRunPaths(image.data(), image.size()));
    }
    // Cut anywhere inside its tables, the image is refused rather than read past its end.
    const std::vector<uint8_t> image = MakeImage({});
    for (size_t size = 0; size < image.size(); ++size)
        EXPECT_FALSE(ParseRunPaths(image.data(), size)) << size;
}

// Every program, library and module the build made finds its libraries only through its own
// folder: no empty element (the working folder), no relative one, nothing absolute.
TEST(ElfFile, EveryBuiltObjectHasOnlyOriginRelativeRunPaths) {
    namespace fs = std::filesystem;
    const auto own = fv::twain::ProcessElfHeader();
    ASSERT_TRUE(own);
    size_t checked = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(FV_BUILD_DIR, error), end; !error && it != end;
         it.increment(error)) {
        // Build rules, and the inputs the fuzz programs found (data that may look like
        // damaged objects on purpose), are not objects the build made.
        const auto name = it->path().filename();
        if (it->is_directory() && (name == "CMakeFiles" || name == "found" || name == "logs")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        const std::string path = it->path().string();
        uint8_t head[20] = {};
        std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(head), sizeof head);
        const auto header = ParseElfHeader(head, sizeof head);
        if (!header || (header->type != 2 && header->type != 3) || header->machine != own->machine)
            continue;
        const auto paths = fv::twain::ReadRunPaths(path);
        // Other tests running beside this one make and remove files of their own; one gone
        // between the listing and the read is no object of the build.
        if (!paths && !fs::exists(path))
            continue;
        ASSERT_TRUE(paths) << path;
        for (const std::string& element : *paths) {
            EXPECT_TRUE(element == "$ORIGIN" || element.rfind("$ORIGIN/", 0) == 0)
                << path << ": \"" << element << "\"";
            const std::string folder = it->path().parent_path().string() + element.substr(7);
            EXPECT_TRUE(fs::is_directory(folder)) << path << ": " << element;
        }
        ++checked;
    }
    EXPECT_GT(checked, 10u) << "the walk found the built objects";
}
