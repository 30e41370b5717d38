// The light path's handler asks the driver whether the film adapter is there.
#include "DeviceTestSupport.h"

#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/CapHandlers.h"
#include "core/twain/ScanArea.h"

using namespace fv::test;

namespace {

using LightPathHandlerTest = DeviceTest;

TEST_F(LightPathHandlerTest, FilmIsTakenOnlyWhenTheAdapterAnswers) {
    CCapMgr store;
    store.MakeCapability(sCapDesc, sNumOfCapDesc);
    CCapability& path = *CCapMgr::GetCapability(ICAP_LIGHTPATH, true);
    for (uint8_t adapter : {1, 0}) {
        SCOPED_TRACE(int(adapter));
        Fake().Reset();
        Fake().adapterConnected = adapter;
        SetOutputArea(TRect<double>(1, 2, 3, 4));
        path.SetCurrentValue(TWLP_TRANSMISSIVE);
        bool refused = false;
        try {
            HandleLightPath(kMsgAfterSet, nullptr, &path);
        } catch (const CTwException& e) {
            refused = true;
            EXPECT_EQ(e.GetResult(), TWRC_FAILURE);
            EXPECT_EQ(e.GetCondition(), TWCC_BADVALUE);
        }
        EXPECT_EQ(refused, adapter == 0);
        TRect<double> area;
        GetOutputArea(area);
        // Taken: the output area is the whole flatbed again (at the default 75 dpi).
        EXPECT_EQ(area.right, adapter ? 638.0 : 3.0);
    }
}

} // namespace
