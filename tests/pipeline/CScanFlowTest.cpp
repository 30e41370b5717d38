/*
 * Tests two sets of fixed scanner data. The first is a table of scan flows, looked up by purpose,
 * light path and colour mode, with one registered instance that remembers the row last chosen. The
 * second is a group of static lookups for resolutions, crop sizes and device properties, the last
 * of these read from resource files. Much of the checking concerns keys that have no entry, where
 * each lookup has its own way of saying so: a null pointer, -1 or 0.
 */
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScannerTables.h"

#include "toolbox/Files.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(CScanFlow, SelectsTheRowOfPurposeLightPathAndColourMode) {
    // Made with new because creating a second instance disposes of the first. That is why flow is
    // not deleted below and must not be used once replacement exists.
    auto* flow = new CScanFlow;
    EXPECT_EQ(CScanFlow::GetScanFlow(), flow);
    EXPECT_EQ(sNumOfScanFlow, 58u);

    SScanFlow* gray = flow->Change({6, 0, kFlowGray8});
    ASSERT_EQ(gray, &sScanFlow[5]);
    EXPECT_EQ(gray->deviceFormat, 2u);
    EXPECT_EQ(gray->secondGamma, 3u);
    EXPECT_EQ(gray->widening, 4u);
    EXPECT_EQ(flow->GetCurrent(), gray);

    EXPECT_EQ(CScanFlow::Get({0, 0, kFlowColor48}), &sScanFlow[0]); // a row serving two modes
    EXPECT_EQ(CScanFlow::Get({3, 1, kFlowGray16}), &sScanFlow[28]);
    // 16-bit gray on the flatbed: 48-bit colour turned to gray, for both colour settings that
    // have gray at all.
    for (uint32_t kind : {6u, 8u}) {
        const SScanFlow* row = CScanFlow::Get({kind, 0, kFlowGray16});
        ASSERT_NE(row, nullptr) << kind;
        EXPECT_EQ(row->deviceFormat, 1u);
        EXPECT_EQ(row->toGray, 1u);
    }
    // A failed Change also clears the current row, so the gray row chosen earlier does not stay in
    // force.
    EXPECT_EQ(flow->Change({9, 1, kFlowBlackWhite}), nullptr); // no black and white on film
    EXPECT_EQ(flow->GetCurrent(), nullptr);

    auto* replacement = new CScanFlow; // the old instance goes
    EXPECT_EQ(CScanFlow::GetScanFlow(), replacement);
    delete replacement;
    EXPECT_EQ(CScanFlow::GetScanFlow(), nullptr);
}

TEST(CScannerTables, OpticalResolutions) {
    struct Case {
        unsigned char film;
        bool plain;
        unsigned long requested;
        bool descreen, dera;
        unsigned long x, y;
    };
    // The same request can end differently: 300 with descreening scans at 600, but at 300 when
    // plain is set. A plain 4800 is the one case with unequal axes, 2400 by 4800. A request of 100
    // is raised to 300, or to 600 with film set.
    for (const Case& c :
         {Case{0, false, 300, true, false, 600, 600}, Case{0, true, 300, true, false, 300, 300},
          Case{0, false, 4800, false, true, 2400, 2400},
          Case{0, true, 4800, false, false, 2400, 4800}, Case{0, false, 100, false, true, 300, 300},
          Case{1, false, 100, false, true, 600, 600}, Case{1, false, 2400, true, false, 2400, 2400},
          Case{0, false, 9600, true, true, 2400, 2400}}) {
        // Neither 1 is an expected result, so an output left unwritten would be noticed.
        unsigned long x = 1, y = 1;
        CScannerTables::GetRealScanRes(c.film, c.plain, c.requested, c.descreen, c.dera, x, y);
        EXPECT_EQ(x, c.x) << c.requested;
        EXPECT_EQ(y, c.y) << c.requested;
    }
    long x = 0, y = 0;
    CScannerTables::GetOutputDescreenResolution(0, 250, x, y);
    EXPECT_EQ(x, 300);
    // x still holds 300 from the call before, so the 0 shows that this call writes it even without
    // a match.
    CScannerTables::GetInputDescreenResolution(1, 250, x, y);
    EXPECT_EQ(x, 0);
}

TEST(CScannerTables, DefaultsAndCropSizes) {
    // The list has five entries, so index 4 is the last; an index on either side of the range, or
    // an unknown mode, gives -1.
    EXPECT_EQ(CScannerTables::GetDPI(kDefaultResValidity, 4), 9600);
    EXPECT_EQ(CScannerTables::GetDPI(kDefaultResValidity, 5), -1);
    EXPECT_EQ(CScannerTables::GetDPI(kDefaultResValidity, -1), -1);
    EXPECT_EQ(CScannerTables::GetDPI(EDefaultResMode(23), 0), -1);
    EXPECT_EQ(CScannerTables::GetDPI(kDefaultResPreview, 0), 75);
    // Starts at 9 to show that an unknown mode sets the count to 0 as well as returning null.
    long count = 9;
    EXPECT_EQ(CScannerTables::GetDPIList(EDefaultResMode(23), count), nullptr);
    EXPECT_EQ(count, 0);
    const uint32_t* list = CScannerTables::GetDPIList(kDefaultResValidity, count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(list[0], 25u);

    SCropSize largest = CScannerTables::GetCropSize(kCropLargestForRatio);
    EXPECT_EQ(largest.width, 2552u);
    EXPECT_EQ(largest.height, 3508u);
    SCropSize none = CScannerTables::GetCropSize(ECropMode(4));
    // The fields are joined with OR, so the result is 0 only if all four are 0.
    EXPECT_EQ(none.mode | none.resolution | none.width | none.height, 0u);
}

TEST(CScannerTables, DeviceTypeComesFromTheFrameworkResources) {
    // Has to run before the resource file is opened below. A missing resource gives 0, which a
    // caller cannot tell from a stored 0.
    EXPECT_EQ(CScannerTables::GetDeviceType(kDeviceTypeCCD), 0u); // no resources: missing
    const char* twain = std::getenv("FV_TWAIN_DIR");
    // getenv returns null when the variable is not set, and a std::string must not be built from
    // null.
    std::string path = std::string(twain ? twain : "") +
                       "/Quelmora 7100K.ds/Contents/Frameworks/FVKT101.framework/Contents/"
                       "Resources/FVKT101.rsrc";
    FSRef ref{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    ResFileRefNum res = kResFileNotOpened;
    ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &res), noErr);
    // Makes the opened file the current one, where the resource search starts.
    UseResFile(res);
    EXPECT_EQ(CScannerTables::GetDeviceType(kDeviceTypeWord), 7100u);
    EXPECT_EQ(CScannerTables::GetDeviceType(kDeviceTypeFilmAdapter), 1u);
    EXPECT_EQ(CScannerTables::GetDeviceType(kDeviceTypeHighBitDepth), 1u);
    EXPECT_EQ(CScannerTables::GetDeviceType(kDeviceTypeNoDustRemoval), 0u);
    EXPECT_EQ(CScannerTables::GetDeviceType(EDeviceType(9)), 0u);
    CloseResFile(res);
}

} // namespace
