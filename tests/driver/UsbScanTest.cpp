/*
 * Checks which USB requests the register and bulk calls of UsbScan send to an emulated scanner,
 * and in what order. A scanner test opens a link at a chosen speed, calls UsbScan and compares the
 * emulator's trace, and often the chip's registers or memory, with what is expected. Trace() hands
 * over the requests recorded since it was last called and empties the record, so each call to it
 * also marks where the next check begins. The link, USB_Version and the plugged scanner live
 * outside the UsbScan object, which is why tests close links between cases and the fixture resets
 * the version. The last test needs no scanner and runs on simulated time.
 */
#include "driver/usb/UsbScan.h"
#include "driver/usb/USBIF.h"

#include "DriverTestSupport.h"
#include "toolbox/Timer.h"

#include <functional>

using fv::emulator::Chip;
using fv::emulator::LinkSpeed;
using fv::emulator::TraceEntry;

namespace {

class UsbScanTest : public fv::test::EmulatedScannerTest {
protected:
    // The link is closed and the global version cleared before the base fixture's own teardown, so
    // that neither carries over into the next test.
    void TearDown() override {
        USBIF_CloseScanner();
        USB_Version = 0;
        EmulatedScannerTest::TearDown();
    }

    // The speed has to be set before the scanner is found and queried, because the connection type
    // and packet size are learned from the link during GetDeviceFeatures.
    void Open(LinkSpeed speed) {
        scanner->SetLinkSpeed(speed);
        ASSERT_TRUE(USBIF_FindScanner(transport.c_str()));
        ASSERT_TRUE(usb.GetDeviceFeatures());
        usb.m_BulkSelector = 0x82;
        // Throws away the requests made while opening, so that a test's first trace holds only its
        // own traffic.
        Trace();
    }

    // The data of the register writes (command 0x83 with pairs) in a trace.
    static std::vector<std::vector<uint8_t>> PairWrites(const std::vector<TraceEntry>& trace) {
        std::vector<std::vector<uint8_t>> writes;
        for (const TraceEntry& e : trace) {
            // Selecting a register uses the same command with a single byte of data. The minimum
            // length of two is what keeps selections out of the result.
            if (e.kind == TraceEntry::Kind::ControlOut && e.value == kUsbCmdRegister &&
                e.length >= 2)
                writes.push_back(e.data);
        }
        return writes;
    }

    // Collects the lengths in trace order. For a bulk read this is the size asked for, not the
    // number of useful bytes: a raw read of 100 bytes shows up as 512.
    static std::vector<uint32_t> Lengths(const std::vector<TraceEntry>& trace,
                                         TraceEntry::Kind kind) {
        std::vector<uint32_t> lengths;
        for (const TraceEntry& e : trace) {
            if (e.kind == kind)
                lengths.push_back(e.length);
        }
        return lengths;
    }

    UsbScan usb;
};

} // namespace

TEST_F(UsbScanTest, LinkTypeDecidesPacketSizeAndConfirmation) {
    struct Case {
        LinkSpeed speed;
        uint8_t connection;
        uint32_t packet;
    };
    for (Case c : {Case{LinkSpeed::Usb11, 1, 64}, Case{LinkSpeed::Usb20, 2, 512}}) {
        Open(c.speed);
        EXPECT_EQ(usb.m_Connection, c.connection);
        EXPECT_EQ(USB_Version, c.connection);
        EXPECT_EQ(usb.m_PacketSize, c.packet);
        // The last argument 1 sends the write at once, while 0 would only queue it. The count
        // below then shows that the write is followed by one confirming read on connection type 2
        // and by none on type 1.
        ASSERT_TRUE(usb.WriteRegister(0x10, 1, 1));
        EXPECT_EQ(Count(Trace(), TraceEntry::Kind::ControlIn), c.connection == 2 ? 1u : 0u);
        USBIF_CloseScanner();
    }
    // Without a link the query fails and nothing is learned.
    UsbScan fresh;
    // 9 is neither of the two connection types, so finding it unchanged proves that the failed
    // query did not write to its output.
    uint8_t type = 9;
    EXPECT_FALSE(fresh.GetConnectionType(&type));
    EXPECT_EQ(type, 9);
    // Asking for the features succeeds even without a link, and the packet size is then the 64
    // bytes of the slower connection.
    EXPECT_TRUE(fresh.GetDeviceFeatures());
    EXPECT_EQ(fresh.m_PacketSize, 64u);
}

TEST_F(UsbScanTest, TwoAndThreeByteRegistersAreHighByteFirst) {
    Open(LinkSpeed::Usb20);
    scanner->WithChip([](Chip& c) {
        c.WriteRegister(0x10, 0x12);
        c.WriteRegister(0x11, 0x34);
        c.WriteRegister(0x4B, 0x01);
        c.WriteRegister(0x4C, 0x02);
        c.WriteRegister(0x4D, 0x03);
    });
    uint16_t twi = 0;
    ASSERT_TRUE(usb.ReadTwiRegister(0x10, &twi));
    // The lower register holds the high byte: 0x12 from 0x10 and 0x34 from 0x11 give 0x1234.
    EXPECT_EQ(twi, 0x1234);
    uint32_t tri = 0;
    ASSERT_TRUE(usb.ReadTriRegister(0x4B, &tri));
    EXPECT_EQ(tri, 0x010203u);
    // The triple is read from its last register up.
    std::vector<uint8_t> selected;
    for (const TraceEntry& e : Trace()) {
        if (e.kind == TraceEntry::Kind::ControlOut && e.value == kUsbCmdRegister && e.length == 1)
            selected.push_back(e.data[0]);
    }
    // The pair is selected in ascending order and the triple in descending order, although both
    // put the lowest register in the highest byte.
    EXPECT_EQ(selected, (std::vector<uint8_t>{0x10, 0x11, 0x4D, 0x4C, 0x4B}));

    // The value is split into 0x01, 0x23 and 0x45 and sent as three register and value pairs in a
    // single request. Each byte must also reach the shadow entry of its own register.
    ASSERT_TRUE(usb.WriteTriRegister(0x25, 0x012345));
    EXPECT_EQ(PairWrites(Trace()),
              (std::vector<std::vector<uint8_t>>{{0x25, 0x01, 0x26, 0x23, 0x27, 0x45}}));
    EXPECT_EQ(usb.m_Shadow[0x25].value, 0x01);
    EXPECT_EQ(usb.m_Shadow[0x26].value, 0x23);
    EXPECT_EQ(usb.m_Shadow[0x27].value, 0x45);

    ASSERT_TRUE(usb.WriteTwiRegister(0x38, 0x2AF8));
    EXPECT_EQ(PairWrites(Trace()), (std::vector<std::vector<uint8_t>>{{0x38, 0x2A, 0x39, 0xF8}}));
    EXPECT_EQ(Register(0x38), 0x2A);
    EXPECT_EQ(Register(0x39), 0xF8);
}

// A poll of one register (the buttons, the motor) is one request per read while nothing else
// reached the scanner; anything sent in between, another register or a new link selects again.
TEST_F(UsbScanTest, ARegisterPolledAgainIsReadWithOneRequest) {
    Open(LinkSpeed::Usb20);
    scanner->WithChip([](Chip& c) {
        c.WriteRegister(0x10, 0x0B);
        c.WriteRegister(0x11, 0x07);
    });
    // The counterpart of PairWrites: it keeps only the one-byte register commands, which are the
    // selections, and returns the registers they name.
    auto selections = [](const std::vector<TraceEntry>& trace) {
        std::vector<uint8_t> selected;
        for (const TraceEntry& e : trace) {
            if (e.kind == TraceEntry::Kind::ControlOut && e.value == kUsbCmdRegister &&
                e.length == 1)
                selected.push_back(e.data[0]);
        }
        return selected;
    };
    uint8_t value = 0;
    ASSERT_TRUE(usb.ReadRegister(0x10, &value));
    EXPECT_EQ(value, 0x0B);
    // Selection, its confirmation, the read.
    EXPECT_EQ(Trace().size(), 3u);
    for (int poll = 0; poll < 3; ++poll) {
        ASSERT_TRUE(usb.ReadRegister(0x10, &value));
        EXPECT_EQ(value, 0x0B);
        // The trace is stored because reading it empties it, and three checks need the same
        // entries.
        const std::vector<TraceEntry> trace = Trace();
        ASSERT_EQ(trace.size(), 1u);
        EXPECT_EQ(trace[0].kind, TraceEntry::Kind::ControlIn);
        EXPECT_EQ(trace[0].value, kUsbCmdReadRegister);
    }
    // Another register is selected and read as itself, and the first one selected again.
    ASSERT_TRUE(usb.ReadRegister(0x11, &value));
    EXPECT_EQ(value, 0x07);
    ASSERT_TRUE(usb.ReadRegister(0x10, &value));
    EXPECT_EQ(value, 0x0B);
    EXPECT_EQ(selections(Trace()), (std::vector<uint8_t>{0x11, 0x10}));
    // A write in between (it names its register too).
    ASSERT_TRUE(usb.WriteRegister(0x38, 0x22, 1));
    // The write named register 0x38, so the earlier selection of 0x10 no longer holds and has to
    // be sent again.
    ASSERT_TRUE(usb.ReadRegister(0x10, &value));
    EXPECT_EQ(selections(Trace()), (std::vector<uint8_t>{0x10}));
    // A link opened again.
    USBIF_CloseScanner();
    // Register 0x10 was the last one selected before the link closed, yet it is selected again, so
    // the remembered selection must not outlive the link.
    Open(LinkSpeed::Usb20);
    ASSERT_TRUE(usb.ReadRegister(0x10, &value));
    EXPECT_EQ(selections(Trace()), (std::vector<uint8_t>{0x10}));
    // Only the selection is kept, never the value: a button pressed between two polls is read.
    scanner->WithChip([](Chip& c) { c.WriteRegister(0x10, 0x0E); });
    ASSERT_TRUE(usb.ReadRegister(0x10, &value));
    EXPECT_EQ(value, 0x0E);
}

TEST_F(UsbScanTest, MultiRegisterWritesAreSplitAt64Bytes) {
    Open(LinkSpeed::Usb20);
    struct Case {
        uint32_t length;
        std::vector<size_t> requests;
    };
    // The lengths lie on and around the 64-byte limit. For example, 130 bytes go out as 64, 64 and
    // 2, so a register and its value are never parted.
    const Case cases[] = {{2, {2}}, {64, {64}}, {66, {64, 2}}, {130, {64, 64, 2}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pairs;
        for (uint32_t i = 0; i < c.length / 2; ++i) {
            pairs.push_back(uint8_t(i));
            pairs.push_back(uint8_t(0xA0 + i));
        }
        ASSERT_TRUE(usb.WriteMultiRegister(pairs.data(), c.length));
        std::vector<size_t> sizes;
        for (const auto& w : PairWrites(Trace()))
            sizes.push_back(w.size());
        EXPECT_EQ(sizes, c.requests) << c.length;
        // The last pair shows that the final piece arrived. For 66 bytes that is register 32 with
        // the value 0xA0 + 32 = 0xC0.
        EXPECT_EQ(Register(uint8_t(c.length / 2 - 1)), uint8_t(0xA0 + c.length / 2 - 1));
    }
    // A length of 3 would leave a register without its value, so the call is refused before any
    // request is sent.
    uint8_t odd[3] = {1, 2, 3};
    EXPECT_FALSE(usb.WriteMultiRegister(odd, 3));
    EXPECT_TRUE(Trace().empty());
}

TEST_F(UsbScanTest, PowerLossIsRepairedFromTheShadowOnTheNextStatusRead) {
    Open(LinkSpeed::Usb20);
    // The registers are entered out of order on purpose, since the repair is expected to write
    // them in ascending order, one request each.
    for (uint8_t reg : {0x05, 0x01, 0x9F, 0x30}) {
        usb.m_Shadow[reg] = {uint8_t(reg + 1), UsbScan::kShadowRestore};
    }
    usb.m_Shadow[0x02] = {0x55, 0}; // not part of the configuration
    uint8_t status = 0;
    ASSERT_TRUE(usb.ReadRegister(0x41, &status));
    EXPECT_EQ(usb.m_Restored, 0u);
    EXPECT_TRUE(PairWrites(Trace()).empty());

    scanner->InjectPowerLoss();
    // Bit 0x80 of register 0x41 is clear after a power loss. Reading it triggers the repair, but
    // the caller still gets the value from before it; only a later read shows the bit set again.
    ASSERT_TRUE(usb.ReadRegister(0x41, &status));
    EXPECT_EQ(status & 0x80, 0); // the value read is returned as it was
    EXPECT_EQ(usb.m_Restored, 1u);
    EXPECT_EQ(PairWrites(Trace()), (std::vector<std::vector<uint8_t>>{
                                       {0x01, 0x02}, {0x05, 0x06}, {0x30, 0x31}, {0x9F, 0xA0}}));
    EXPECT_EQ(Register(0x41) & 0x80, 0x80);
    // The shadow holds 0x55 for this register but lacks the restore flag, so the chip keeps its 0.
    EXPECT_EQ(Register(0x02), 0);
}

TEST_F(UsbScanTest, BulkReadPiecesFollowTheLink) {
    struct Case {
        LinkSpeed speed;
        uint32_t length;
        std::vector<uint32_t> reads;
    };
    // The faster link reads in pieces of 32768 bytes and the slower one in pieces of up to 64512,
    // which leaves 65536 - 64512 = 1024 for its second read.
    const Case cases[] = {
        {LinkSpeed::Usb20, 65536, {32768, 32768}},
        {LinkSpeed::Usb20, 32768, {32768}},
        {LinkSpeed::Usb11, 65536, {64512, 1024}},
    };
    for (const Case& c : cases) {
        Open(c.speed);
        std::vector<uint8_t> image(c.length);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 13);
        scanner->WithChip([&](Chip& chip) { chip.QueueImageData(image); });
        std::vector<uint8_t> got(c.length);
        ASSERT_TRUE(usb.ReadBuffer(0, got.data(), c.length));
        EXPECT_EQ(got, image);
        EXPECT_EQ(Lengths(Trace(), TraceEntry::Kind::BulkIn), c.reads);
        // After a complete read nothing may still be counted as outstanding.
        EXPECT_EQ(usb.m_Pending, 0u);
        USBIF_CloseScanner();
    }
}

TEST_F(UsbScanTest, RawReadsAskForWholePacketsAndDeliverOnlyWhatWasAsked) {
    Open(LinkSpeed::Usb20);
    scanner->WithChip([](Chip& c) { c.QueueImageData(std::vector<uint8_t>(100, 0x11)); });
    // The extra byte is a guard. The transfer is rounded up to a 512-byte packet, and the surplus
    // must not spill past the 100 bytes requested.
    std::vector<uint8_t> got(101, 0xEE);
    ASSERT_TRUE(usb.ReadRawData(got.data(), 100));
    EXPECT_EQ(got[99], 0x11);
    EXPECT_EQ(got[100], 0xEE);
    EXPECT_EQ(Lengths(Trace(), TraceEntry::Kind::BulkIn), (std::vector<uint32_t>{512}));

    // Long raw reads go in 64512-byte pieces, each with its own set-up.
    scanner->WithChip([](Chip& c) { c.QueueImageData(std::vector<uint8_t>(64513, 1)); });
    std::vector<uint8_t> big(64513);
    ASSERT_TRUE(usb.ReadRawData(big.data(), 64513));
    auto trace = Trace();
    EXPECT_EQ(Count(trace, TraceEntry::Kind::ControlOut, kUsbCmdBulkSetup), 2u);
    // The first 64512-byte piece is read as 32768 + 31744. The one remaining byte gets its own
    // set-up and is rounded up to a packet of 512.
    EXPECT_EQ(Lengths(trace, TraceEntry::Kind::BulkIn), (std::vector<uint32_t>{32768, 31744, 512}));
    EXPECT_TRUE(usb.ReadRawData(big.data(), 0));
    EXPECT_TRUE(Trace().empty());
}

// A raw read selects the data port, announces the read and reads, each write confirmed; a write
// confirmed late is sent again until it is, a scanner gone midway ends the read where it went.
TEST_F(UsbScanTest, RawReadsConfirmEachWriteAndStopWhereTheScannerStops) {
    using fv::emulator::FaultMoment;
    using fv::emulator::Result;
    using Kind = TraceEntry::Kind;
    // Reduces a trace entry to what the sequence checks compare. The defaulted equality covers all
    // three members, so a request that was made but failed differs from one that succeeded.
    struct Seen {
        Kind kind;
        uint16_t value;
        Result result;
        bool operator==(const Seen&) const = default;
    };
    const Seen select{Kind::ControlOut, kUsbCmdRegister, Result::Ok},
        confirm{Kind::ControlIn, kUsbCmdInterface, Result::Ok},
        announce{Kind::ControlOut, kUsbCmdBulkSetup, Result::Ok}, read{Kind::BulkIn, 0, Result::Ok};
    // Gives the same request as it appears when the scanner has vanished by the time it is made.
    const auto gone = [](Seen seen) {
        seen.result = Result::NoDevice;
        return seen;
    };
    struct Case {
        const char* what;
        std::function<void()> fault;
        bool ok;
        std::vector<Seen> seen;
    };
    // Request numbers count from 1 at the start of the raw read: selection, confirmation,
    // announcement, confirmation, read. AtRequest(3) therefore hits the announcement. A late
    // confirmation is itself a successful request, so it appears as an ordinary confirm followed
    // by a repeated write.
    const Case cases[] = {
        {"nothing in the way", [] {}, true, {select, confirm, announce, confirm, read}},
        {"the selection confirmed at the third round",
         [&] { scanner->FailWriteConfirmations(2); }, true,
         {select, confirm, select, confirm, select, confirm, announce, confirm, read}},
        {"gone at the announcement",
         [&] { scanner->ScheduleUnplug(FaultMoment::AtRequest(3)); }, false,
         {select, confirm, gone(announce)}},
        {"gone at the announcement's confirmation",
         [&] { scanner->ScheduleUnplug(FaultMoment::AtRequest(4)); }, false,
         {select, confirm, announce, gone(confirm)}},
        // The status register then tells why, and cannot be read either.
        {"gone at the read", [&] { scanner->ScheduleUnplug(FaultMoment::AtRequest(5)); }, false,
         {select, confirm, announce, confirm, gone(read), gone(select)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have unplugged its scanner, so each one starts with a newly plugged
        // scanner, on which tracing has to be switched on again.
        scanner = fv::emulator::EmulatorBus::Instance().Plug();
        scanner->SetTracing(true);
        Open(LinkSpeed::Usb20);
        scanner->WithChip([](Chip& chip) { chip.QueueImageData(std::vector<uint8_t>(512, 0x33)); });
        // The fault is set up only after opening, otherwise the opening requests would use up its
        // count.
        c.fault();
        // The same UsbScan serves all cases, so a fault recorded by one must be cleared before the
        // next.
        usb.m_Fault = fv::driver::ScannerFault::None;
        std::vector<uint8_t> got(100, 0xEE);
        EXPECT_EQ(usb.ReadRawData(got.data(), 100), c.ok);
        EXPECT_EQ(got[0], c.ok ? 0x33 : 0xEE);
        if (!c.ok)
            EXPECT_EQ(usb.m_Fault, fv::driver::ScannerFault::LinkLost);
        std::vector<Seen> seen;
        // The value of a bulk read is set to 0 to match the expected entry, so only its kind and
        // result are compared.
        for (const TraceEntry& e : Trace())
            seen.push_back({e.kind, e.kind == Kind::BulkIn ? uint16_t(0) : e.value, e.result});
        EXPECT_EQ(seen, c.seen);
        USBIF_CloseScanner();
    }
    // A register's selection confirmed late, then its read.
    scanner = fv::emulator::EmulatorBus::Instance().Plug();
    scanner->SetTracing(true);
    Open(LinkSpeed::Usb20);
    scanner->WithChip([](Chip& chip) { chip.WriteRegister(0x10, 0x5C); });
    // One late confirmation means the selection is sent twice, and the value is read only after
    // the second one is confirmed.
    scanner->FailWriteConfirmations(1);
    uint8_t value = 0;
    ASSERT_TRUE(usb.ReadRegister(0x10, &value));
    EXPECT_EQ(value, 0x5C);
    std::vector<Seen> seen;
    for (const TraceEntry& e : Trace())
        seen.push_back({e.kind, e.value, e.result});
    EXPECT_EQ(seen, (std::vector<Seen>{select, confirm, select, confirm,
                                       {Kind::ControlIn, kUsbCmdReadRegister, Result::Ok}}));
}

TEST_F(UsbScanTest, BulkWritesArePaddedToPacketsAndAnnouncedExactly) {
    struct Case {
        LinkSpeed speed;
        uint32_t length;
        std::vector<uint32_t> writes;
    };
    // 61441 is one byte more than a full 61440-byte piece. That last byte travels in a whole
    // packet of 512 or 64 bytes, depending on the link.
    const Case cases[] = {
        {LinkSpeed::Usb20, 61441, {61440, 512}},
        {LinkSpeed::Usb11, 61441, {61440, 64}},
        {LinkSpeed::Usb20, 100, {512}},
    };
    for (const Case& c : cases) {
        scanner = fv::emulator::EmulatorBus::Instance().Plug();
        scanner->SetTracing(true);
        Open(c.speed);
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 1);
        ASSERT_TRUE(usb.WriteBuffer(0x0010, data.data(), c.length));
        auto trace = Trace();
        EXPECT_EQ(Lengths(trace, TraceEntry::Kind::BulkOut), c.writes);
        const TraceEntry& last = trace.back();
        // The remainder is the number of real bytes in the last piece: 1 for 61441 and 100 for
        // 100. Everything after them must be zero padding.
        EXPECT_TRUE(std::all_of(last.data.begin() + (c.length % 61440), last.data.end(),
                                [](uint8_t b) { return b == 0; }));
        std::vector<uint8_t> stored = scanner->WithChip([&](Chip& chip) {
            // The address given to WriteBuffer counts in units of kBufferAddressUnit bytes, so
            // 0x10 is scaled here. One byte beyond the data is fetched to see whether any padding
            // was stored.
            auto memory =
                chip.BufferMemory().subspan(0x10 * Chip::kBufferAddressUnit, c.length + 1);
            return std::vector<uint8_t>(memory.begin(), memory.end());
        });
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end() - 1), data);
        EXPECT_EQ(stored.back(), 0); // the padding stayed out of the memory
        USBIF_CloseScanner();
    }
}

TEST_F(UsbScanTest, GammaTablesGoToTheStaticRam) {
    Open(LinkSpeed::Usb20);
    std::vector<uint8_t> table;
    for (int i = 0; i < 256; ++i) {
        // The low byte comes first and is 0 for every entry, since i * 256 has no bits below 256.
        // Entry 200 is thus stored as 0x00, 0xC8 and must be found in the chip as the word 51200.
        table.push_back(uint8_t(i * 256));
        table.push_back(uint8_t(i));
    }
    ASSERT_TRUE(usb.WriteSRAM(0x100, table.data(), uint32_t(table.size())));
    EXPECT_EQ(scanner->WithChip([](Chip& c) { return c.GammaWord(0x100 + 200); }), 200 * 256);
    std::vector<uint8_t> back(table.size());
    ASSERT_TRUE(usb.ReadSRAM(0x100, back.data(), uint32_t(back.size())));
    EXPECT_EQ(back, table);
}

TEST_F(UsbScanTest, DeferredWritesGoOutTogetherFromTheShadow) {
    Open(LinkSpeed::Usb20);
    ASSERT_TRUE(usb.WriteRegister(0x10, 1, 0));
    ASSERT_TRUE(usb.WriteRegister(0x04, 2, 0));
    ASSERT_TRUE(usb.WriteRegister(0x10, 3, 0));
    EXPECT_TRUE(Trace().empty());
    ASSERT_TRUE(usb.DumpRegister(1));
    // The queue remembers registers, not values. Register 0x10 was queued twice and goes out
    // twice, both times with 3, the latest value in the shadow, and never with the earlier 1.
    EXPECT_EQ(PairWrites(Trace()),
              (std::vector<std::vector<uint8_t>>{{0x10, 3, 0x04, 2, 0x10, 3}}));
    EXPECT_EQ(usb.m_DeferredCount, 0);

    ASSERT_TRUE(usb.WriteRegister(0x11, 5, 0));
    ASSERT_TRUE(usb.DumpRegister(0)); // dropped
    // Sending after the queue was dropped succeeds and makes no request, as nothing is left in it.
    ASSERT_TRUE(usb.DumpRegister(1));
    EXPECT_TRUE(Trace().empty());
    // A deferred write takes its value from the shadow when it is sent, so a register without a
    // shadow entry has to be refused at once.
    EXPECT_FALSE(usb.WriteRegister(0xA0, 1, 0)); // no shadow to send it from
}

TEST_F(UsbScanTest, FailuresEndTheOperationAndKeepTheShadow) {
    Open(LinkSpeed::Usb20);
    fv::emulator::EmulatorBus::Instance().Unplug();
    uint8_t value = 0;
    EXPECT_FALSE(usb.ReadRegister(0x10, &value));
    // The write reports failure, but the shadow must already hold the new value 9.
    EXPECT_FALSE(usb.WriteRegister(0x10, 9, 1));
    EXPECT_EQ(usb.m_Shadow[0x10].value, 9);
    uint8_t data[4] = {};
    EXPECT_FALSE(usb.ReadRawData(data, 4));
    EXPECT_FALSE(usb.WriteBuffer(0, data, 4));
    EXPECT_FALSE(usb.CancelIO());
    EXPECT_FALSE(usb.ReadStatus(&value));
}

TEST(UsbScanWait, FrontEndWaitIsAtLeastAMillisecondAndAtMostATick) {
    fv::clock::ScopedSimulatedTime time(0);
    UsbScan usb;
    UInt32 start = TickCount();
    uint64_t before = fv::clock::NowMicros();
    usb.WaitMilliSeconds(1);
    // Simulated time starts at 0, so the result is repeatable: a wait of 1 ms moves the tick count
    // by exactly one and takes at least 1000 microseconds.
    EXPECT_EQ(TickCount() - start, 1u);
    EXPECT_GE(fv::clock::NowMicros() - before, 1000u);
}
