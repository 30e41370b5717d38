// The capability store built from the descriptor table, with the host's operations run on its
// objects as the capability triplets run them, in host memory of known size.
#pragma once

#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/CapDescTable.h"

#include "support/FrameworkResources.h"
#include "support/TwainTestHost.h"
#include "twain/DSMEntryPoints.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace fv::test {

// A triplet's return code and condition: {TWRC_SUCCESS, 0} for success.
using Outcome = std::pair<TW_UINT16, TW_UINT16>;
inline const Outcome kSucceeds{TWRC_SUCCESS, 0};
inline const Outcome kBadValue{TWRC_FAILURE, TWCC_BADVALUE};
inline const Outcome kBadOperation{TWRC_CHECKSTATUS, TWCC_CAPBADOPERATION};
inline const Outcome kDeviceOffline{TWRC_FAILURE, TWCC_CHECKDEVICEONLINE};

// A TW_FIX32 of a whole number as the word a capability keeps: Whole in the low half.
constexpr uint32_t Whole(int16_t n) {
    return uint16_t(n);
}

class CapStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store_.MakeCapability(sCapDesc, sNumOfCapDesc); }

    static CCapability& Cap(uint32_t id) { return *CCapMgr::GetCapability(id, true); }
    static uint32_t Value(uint32_t id) { return CCapMgr::GetCapValue(id, -1); }
    static void Put(uint32_t id, uint32_t value) { CCapMgr::SetCapValue(id, value, -1); }

    // MSG_GET: the container answered, or a failed test.
    TwContainer Get(uint32_t id) {
        TW_CAPABILITY cap{};
        cap.Cap = TW_UINT16(id);
        try {
            Cap(id).GetItem(&cap);
        } catch (const CTwException& e) {
            ADD_FAILURE() << "get of " << std::hex << id << " refused: " << e.GetResult() << ", "
                          << e.GetCondition();
            return {};
        }
        return TakeContainer(cap, link_.Memory());
    }
    // MSG_GET whose outcome is the point.
    Outcome GetOutcome(uint32_t id) {
        TW_CAPABILITY cap{};
        cap.Cap = TW_UINT16(id);
        try {
            Cap(id).GetItem(&cap);
        } catch (const CTwException& e) {
            return {e.GetResult(), e.GetCondition()};
        }
        TakeContainer(cap, link_.Memory());
        return kSucceeds;
    }
    // MSG_SET as the triplet runs it: the application-setting flag is set on success.
    Outcome Set(uint32_t id, const TwContainer& in) {
        TW_CAPABILITY cap{};
        cap.Cap = TW_UINT16(id);
        PutContainer(cap, link_.Memory(), in);
        const DSM_MEMFREE memFree = link_.Memory().DSM_MemFree; // the record is packed
        std::unique_ptr<void, DSM_MEMFREE> owner(cap.hContainer, memFree);
        try {
            Cap(id).SetItem(&cap);
            Cap(id).SetApplicationSettingFlag(1);
        } catch (const CTwException& e) {
            return {e.GetResult(), e.GetCondition()};
        }
        return kSucceeds;
    }
    Outcome SetOne(uint32_t id, TW_UINT16 type, uint32_t value) {
        return Set(id, TwContainer::OneValue(type, value));
    }

    ScopedManagerLink link_;
    CCapMgr store_;
};

// The framework's resources current for a scope, so that the model's device type (high bit
// depth, dust removal) is read from them; without them every feature reads as missing.
class StFrameworkResources {
public:
    StFrameworkResources() {
        EXPECT_EQ(fv::test::OpenFrameworkResources(&file_), noErr);
        UseResFile(file_);
    }
    ~StFrameworkResources() { CloseResFile(file_); }
    StFrameworkResources(const StFrameworkResources&) = delete;
    StFrameworkResources& operator=(const StFrameworkResources&) = delete;

private:
    ResFileRefNum file_ = kResFileNotOpened;
};

} // namespace fv::test
