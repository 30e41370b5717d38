/*
 * Uses the driver plug-in as a host program would: through its CFPlugIn factory, its IUnknown
 * queries and the function table of an interface block. Fixture tests start with an emulated
 * scanner plugged in and one block in `driver`, and end by terminating the driver and releasing
 * that block. To see what a host cannot, the tests cast the handed-out pointers to the
 * implementation's structs for their reference counts and look up exported symbols in the bundle.
 * Registers are reached only after a scanner has been found and the driver initialized.
 */
#include "driver/plugin/DriverPlugIn.h"
#include "driver/plugin/DriverUUIDs.h"

#include "DriverTestSupport.h"
#include "PlugInSupport.h"
#include "cf/CFString.h"

#include <cstring>

using namespace fv::driver;

using namespace fv::test;

namespace {

// The pointer a host holds is the address of the whole InterfaceImpl, so a cast reaches the count.
// Reading it changes nothing, but the block must still be alive.
uint32_t BlockCount(PlugInHeaderInterface* block) {
    return reinterpret_cast<InterfaceImpl*>(block)->refCount;
}

class PlugInTest : public fv::test::EmulatedScannerTest {
protected:
    void SetUp() override {
        // The base goes first, so an emulated scanner is on the bus before the plug-in is asked
        // for its interface.
        EmulatedScannerTest::SetUp();
        ASSERT_NE(PlugIn(), nullptr);
        driver = DriverInterface();
        ASSERT_NE(driver, nullptr);
    }
    // The driver is terminated while the block still exists, because Release clears `driver`. The
    // base then plugs in a new scanner, which also restores the bus after tests that unplugged it.
    void TearDown() override {
        (*driver)->TerminateDriver();
        (*driver)->Release(&driver);
        EmulatedScannerTest::TearDown();
    }

    uint8_t Status() {
        // Starts at 0xEE so that a call that succeeds without writing the status shows up in the
        // comparison.
        uint8_t status = 0xEE;
        EXPECT_TRUE((*driver)->GetScannerStatus(&status));
        return status;
    }

    // Holds one reference to the block; Release takes the address of this pointer and sets it to
    // null.
    PlugInHeaderInterface* driver = nullptr;
};

} // namespace

TEST_F(PlugInTest, BundleDeclaresOneFactoryForTheDriverType) {
    // The caller owns the returned array and must release it, but not the UUID read out of it.
    CFArrayRef factories =
        CFPlugInFindFactoriesForPlugInTypeInPlugIn(DriverPlugInTypeUUID(), PlugIn());
    ASSERT_EQ(CFArrayGetCount(factories), 1);
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(factories, 0), DriverFactoryUUID()));
    CFRelease(factories);

    // The factory makes the driver type only.
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, DriverFactoryUUID(), IUnknownUUID),
              nullptr);
    // Calling the exported factory directly leaves CFPlugIn out, so the refusal of a wrong or null
    // type has to come from the factory itself.
    auto* factory = Exported<void*(CFAllocatorRef, CFUUIDRef)>("MyFactoryFunction");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory(kCFAllocatorDefault, IUnknownUUID), nullptr);
    EXPECT_EQ(factory(kCFAllocatorDefault, nullptr), nullptr);
}

TEST_F(PlugInTest, InstanceAnswersItsQueries) {
    // Counts from the current number rather than from zero, since other instances may be alive.
    CFIndex before = fv::cf::PlugInInstanceCount(DriverFactoryUUID());
    IUnknownVTbl** instance = NewInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(fv::cf::PlugInInstanceCount(DriverFactoryUUID()), before + 1);
    auto* state = reinterpret_cast<PlugInInstance*>(instance);
    EXPECT_EQ(state->refCount, 1u);

    HRESULT result = 0;
    CFUUIDBytes unknown = CFUUIDGetUUIDBytes(IUnknownUUID);
    // IUnknown yields the same pointer and one more reference, so the count goes from 1 to 2 and
    // needs a Release of its own.
    EXPECT_EQ(static_cast<void*>(Query(instance, unknown, &result)), instance);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(state->refCount, 2u);

    // The plug-in's type UUID names no interface, so the query fails and hands back null.
    CFUUIDBytes other = kDriverPlugInTypeUUIDBytes;
    EXPECT_EQ(Query(instance, other, &result), nullptr);
    EXPECT_EQ(result, E_NOINTERFACE);
    // The same unknown UUID now gives E_POINTER, so the missing result pointer is noticed before
    // the UUID is judged.
    EXPECT_EQ((*instance)->QueryInterface(instance, other, nullptr), E_POINTER);

    // Two queries give two blocks with counts of their own.
    PlugInHeaderInterface* first = Query(instance, kDriverInterfaceUUIDBytes, &result);
    PlugInHeaderInterface* second = Query(instance, kDriverInterfaceUUIDBytes, &result);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(BlockCount(first), 1u);
    EXPECT_EQ(BlockCount(second), 1u);
    EXPECT_EQ(state->refCount, 2u); // queries for the driver leave the instance's count

    (*first)->Retain(first);
    EXPECT_EQ(BlockCount(first), 2u);
    // Release clears `first` even though a reference remains, so the copy is needed to look at the
    // block and to give up the last reference.
    PlugInHeaderInterface* copy = first;
    (*first)->Release(&first);
    EXPECT_EQ(first, nullptr); // the caller's pointer is cleared at once
    EXPECT_EQ(BlockCount(copy), 1u);
    (*copy)->Release(&copy);
    // Freeing the first block must leave the second one's count alone.
    EXPECT_EQ(BlockCount(second), 1u);
    PlugInAPIVersion version{};
    EXPECT_EQ((*second)->GetAPIVersion(second, &version), 0u);
    EXPECT_EQ(version.value[0], 1u);
    EXPECT_EQ(version.value[1], 0u);
    EXPECT_EQ(version.value[2], 1u);
    EXPECT_EQ(version.value[3], 0u);
    EXPECT_EQ((*second)->GetAPIVersion(second, nullptr), 0u);
    (*second)->Release(&second);
    // Covers both kinds of null: no pointer variable at all, and a variable that holds null. The
    // calls go through `driver` because `second` has been cleared by now.
    PlugInHeaderInterface** none = nullptr;
    EXPECT_EQ((*driver)->Release(none), 0u);
    EXPECT_EQ((*driver)->Release(&second), 0u); // holds null: nothing happens

    // Two references are open here, one from creation and one from the IUnknown query, so the
    // count runs 3, 2, 1, 0. After the last Release neither `instance` nor `state` may be used.
    EXPECT_EQ((*instance)->AddRef(instance), 3u);
    EXPECT_EQ((*instance)->Release(instance), 2u);
    EXPECT_EQ((*instance)->Release(instance), 1u);
    EXPECT_EQ((*instance)->Release(instance), 0u); // freed
    EXPECT_EQ(IUnknownAddRef(nullptr), 0u);
    EXPECT_EQ(IUnknownRelease(nullptr), 0u);
}

TEST(DriverInterfaceBlock, ReleaseAtZeroOnlyClearsThePointer) {
    InterfaceImpl* block = nullptr;
    ASSERT_TRUE(CreateInterface(&block));
    // Each block carries its own copy of the slots, and its table pointer leads into the block
    // itself.
    EXPECT_EQ(block->table, &block->slots);
    block->refCount = 0;
    auto* header = reinterpret_cast<PlugInHeaderInterface*>(block);
    PlugInHeaderInterface* holder = header;
    // With the count already at 0 another decrement would wrap round to the largest value. Release
    // must neither count down nor free, which is why the test frees the block itself.
    EXPECT_EQ(Release(&holder), 0u);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(block->refCount, 0u); // still there, untouched
    std::free(block);
    EXPECT_FALSE(CreateInterface(nullptr));
}

TEST_F(PlugInTest, SlotsHoldTheExportedFunctionsInOrder) {
    // The position in this list is the slot number, which hosts rely on. The first three slots
    // have no exported name to compare with, so they only have to be filled.
    static const char* const kNames[kInterfaceSlotCount] = {
        nullptr,
        nullptr,
        nullptr,
        "FindScannerEx",
        "InitializeDriver",
        "TerminateDriver",
        "InitializeScanner",
        "GetADFMode",
        "GetScannerAbilityEx",
        "GetTPUMode",
        "SetTPUMode",
        "ResetScannerParameter",
        "SetScanParameter",
        "GetScanParameter",
        "DoCalibration",
        "StartScan",
        "ReadScan",
        "StopScan",
        "GetDataStatus",
        "GetScannerStatus",
        "GetCalibrationStatus",
        "GetShadingData",
        "SetShadingData",
        "SetAGData",
        "GetAGData",
        "TestScanner",
        "SelfCheck",
        "InitialButton",
        "ReadPushButton",
        "SetFirstGamma",
        "SetSecondGamma",
        "SetMaskingTable",
        "GetCarriagePosition",
        "StartScanEx",
        "StopScanEx",
    };
    // `*driver` is the table's address; read as an array of pointers, slot i is its i-th entry.
    const auto* slots = reinterpret_cast<void* const*>(*driver);
    for (int i = 0; i < kInterfaceSlotCount; ++i) {
        ASSERT_NE(slots[i], nullptr) << i;
        if (kNames[i]) {
            EXPECT_EQ(slots[i], Exported<void()>(kNames[i])) << kNames[i];
        }
    }

    // The older table: a header, slots 3 to 28, then three more functions.
    auto* shlb =
        reinterpret_cast<const ShlbDispatchTable*>(Exported<void()>("theShlbDispatchTable"));
    ASSERT_NE(shlb, nullptr);
    EXPECT_EQ(shlb->header, 0x00030000u);
    // The older table lacks the first three slots, so its function 0 is slot 3 and its function 25
    // is slot 28.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(reinterpret_cast<void*>(shlb->functions[i]), slots[i + 3]) << i;
    // SetGammaTable is found by name because it has no slot in the newer table; the two after it
    // are slots 30 and 31.
    EXPECT_EQ(reinterpret_cast<void*>(shlb->functions[26]), Exported<void()>("SetGammaTable"));
    EXPECT_EQ(reinterpret_cast<void*>(shlb->functions[27]), slots[30]);
    EXPECT_EQ(reinterpret_cast<void*>(shlb->functions[28]), slots[31]);
}

TEST_F(PlugInTest, FindsTheEmulatedScannerAndReachesItsRegisters) {
    ASSERT_TRUE((*driver)->FindScannerEx(transport.c_str()));
    EXPECT_TRUE((*driver)->InitializeDriver());
    EXPECT_TRUE(fv::emulator::EmulatorBus::Instance().IsClaimed());
    // Discards the traffic of the search and start-up, so the counts below cover only the register
    // accesses.
    Trace();

    auto* write = Exported<uint32_t(uint8_t, uint8_t)>("USBIF_WriteRegisterData");
    auto* read = Exported<uint32_t(uint8_t, uint8_t*)>("USBIF_ReadRegisterData");
    ASSERT_NE(write, nullptr);
    ASSERT_NE(read, nullptr);
    for (uint8_t reg : {0x01, 0x2C, 0x9F}) {
        // The value depends on the register, for example 0x41 for 0x01, so an access to the wrong
        // register is noticed. It is checked in the chip first and then through the driver's own
        // read.
        ASSERT_TRUE(write(reg, uint8_t(reg + 0x40)));
        EXPECT_EQ(Register(reg), uint8_t(reg + 0x40));
        uint8_t value = 0;
        ASSERT_TRUE(read(reg, &value));
        EXPECT_EQ(value, uint8_t(reg + 0x40));
    }
    // Every write on the USB 2.0 link was confirmed through the interface status.
    auto trace = Trace();
    // Compares totals: as many control reads with value 0x8E as control writes.
    EXPECT_EQ(Count(trace, fv::emulator::TraceEntry::Kind::ControlOut),
              Count(trace, fv::emulator::TraceEntry::Kind::ControlIn, 0x8E));

    SCANNERABILITYEX ability;
    ASSERT_TRUE((*driver)->GetScannerAbilityEx(&ability));
    EXPECT_EQ(ReadScannerAbility(ability).flatbedWidth, 20416);

    // Pulled out: the link is lost, and a new search finds nothing.
    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE((*driver)->GetScannerAbilityEx(&ability));
    EXPECT_EQ(Status(), kDriverStatusDeviceLost);
    uint8_t value = 0;
    EXPECT_FALSE(read(0x01, &value));
    // Terminating still succeeds with the scanner gone, and the next search changes the status
    // from lost to not found.
    EXPECT_TRUE((*driver)->TerminateDriver());
    EXPECT_FALSE((*driver)->FindScannerEx(transport.c_str()));
    EXPECT_EQ(Status(), kDriverStatusNotFound);
}

// A scanner another program holds is found busy, not missing; given back, it is found.
TEST_F(PlugInTest, AScannerHeldElsewhereIsInUseNotMissing) {
    auto& bus = fv::emulator::EmulatorBus::Instance();
    // The test claims the scanner on the bus itself, playing the other program.
    auto held = bus.Claim(fv::emulator::EmulatedScanner::kVendorId,
                          fv::emulator::EmulatedScanner::kProductId);
    ASSERT_TRUE(held);
    EXPECT_FALSE((*driver)->FindScannerEx(transport.c_str()));
    EXPECT_EQ(Status(), kDriverStatusInUse);
    bus.Release(held);
    EXPECT_TRUE((*driver)->FindScannerEx(transport.c_str()));
    bus.Unplug();
    EXPECT_FALSE((*driver)->FindScannerEx(transport.c_str()));
    EXPECT_EQ(Status(), kDriverStatusNotFound) << "a missing scanner is not in use";
}

TEST_F(PlugInTest, WithoutAnEmulatedScannerNothingIsFound) {
    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_FALSE((*driver)->FindScannerEx(transport.c_str()));
    EXPECT_EQ(Status(), kDriverStatusNotFound);
}

TEST_F(PlugInTest, RealBackendWithoutAScannerFindsNothingAndClaimsNothing) {
    // Overrides the fixture's emulator setting until the test body ends. The expectations need a
    // machine without a matching scanner attached.
    fv::test::ScopedEnv libusb("FV_USB_BACKEND", "libusb");
    EXPECT_FALSE((*driver)->FindScannerEx(transport.c_str()));
    EXPECT_EQ(Status(), kDriverStatusNotFound);
    // The plug-in keeps no link and no transport bundle, so nothing of libusb stays held (the
    // backend's own count is checked by the transport's tests).
    auto data = [&](const char* name) {
        // Yields the address of an exported variable, hence the two checks below: a null address
        // means the symbol is missing, a null behind it means the variable is empty.
        CFStringRef str = CFStringCreateWithCString(kCFAllocatorDefault, name,
                                                    kCFStringEncodingUTF8);
        void* p = CFBundleGetDataPointerForName(CFPlugInGetBundle(PlugIn()), str);
        CFRelease(str);
        return static_cast<void**>(p);
    };
    void** handle = data("gScannerHandle");
    void** bundle = data("gBundleRef");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(*handle, nullptr);
    EXPECT_EQ(*bundle, nullptr);
}
