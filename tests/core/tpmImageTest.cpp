#include "XferTestSupport.h"

using namespace fv::test;

namespace {

class ImageTripletTest : public XferTest {
protected:
    TW_UINT16 SetupMem(TW_SETUPMEMXFER& setup) {
        return Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    }
    TW_UINT16 Info(TW_IMAGEINFO& info) { return Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info); }
    TW_UINT16 Pending(TW_UINT16 msg, TW_PENDINGXFERS& pending) {
        return Send(DG_CONTROL, DAT_PENDINGXFERS, msg, &pending);
    }
    TW_UINT16 Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
        return Send(DG_IMAGE, DAT_IMAGELAYOUT, msg, &layout);
    }
    // One strip through a buffer of `length` bytes.
    TW_UINT16 Strip(std::vector<uint8_t>& host, TW_IMAGEMEMXFER& x) {
        x = TW_IMAGEMEMXFER{};
        x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        x.Memory.Length = TW_UINT32(host.size());
        x.Memory.TheMem = host.data();
        return Send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    }
};

} // namespace

TEST_F(ImageTripletTest, SetupMemXferByState) {
    Image(1, 1000, 10);
    TW_SETUPMEMXFER setup{};
    // Opened: the fixed sizes, the controller not asked.
    EXPECT_EQ(SetupMem(setup), TWRC_SUCCESS);
    EXPECT_EQ(setup.MinBufSize, 4096u);
    EXPECT_EQ(setup.MaxBufSize, 65536u);
    EXPECT_EQ(setup.Preferred, 65536u);
    // Ready to transfer: the controller's sizes for the image.
    tpm::SetState(eTwainState_XferReady);
    EXPECT_EQ(SetupMem(setup), TWRC_SUCCESS);
    EXPECT_EQ(setup.MinBufSize, 1000u);
    EXPECT_EQ(setup.Preferred, 16000u);
    // After a cancel: the fixed sizes with success, and a sequence error kept.
    tpm::SetState(eTwainState_Cancelled);
    EXPECT_EQ(SetupMem(setup), TWRC_SUCCESS);
    EXPECT_EQ(setup.MinBufSize, 4096u);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    tpm::SetState(eTwainState_Loaded);
    EXPECT_EQ(SetupMem(setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
}

// Enabled without a window but with no image announced (after the last one ended, say), the
// source transfers nothing: images come only after MSG_XFERREADY.
TEST_F(ImageTripletTest, WithoutAnAnnouncedImageNothingIsTransferred) {
    Image(1, 1000, 10);
    tpm::SetState(eTwainState_Enabled);
    tpm::SetUiLess(true);
    // The sizes any strip fits are answered in state 5, as in state 4.
    TW_SETUPMEMXFER setup{};
    EXPECT_EQ(SetupMem(setup), TWRC_SUCCESS);
    TW_IMAGEINFO info{};
    EXPECT_EQ(Info(info), TWRC_FAILURE);
    std::vector<uint8_t> host(1000 * 4);
    TW_IMAGEMEMXFER x{};
    EXPECT_EQ(Strip(host, x), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
    tpm::SetUiLess(false);
}

TEST_F(ImageTripletTest, ImageInfoByState) {
    Image(3, 40, 30);
    TW_IMAGEINFO info{};
    for (ETwainState state : {eTwainState_Opened, eTwainState_Enabled, eTwainState_Failed}) {
        tpm::SetState(state);
        EXPECT_EQ(Info(info), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
    }
    tpm::SetState(eTwainState_Cancelled);
    EXPECT_EQ(Info(info), TWRC_CANCEL);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    tpm::SetState(eTwainState_XferReady);
    EXPECT_EQ(Info(info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 40);
    EXPECT_EQ(info.ImageLength, 30);
    EXPECT_EQ(info.BitsPerPixel, 24);
}

TEST_F(ImageTripletTest, TheBridgeGetsNo16BitGrayWithoutTheWindow) {
    AsHost("Apple Computer", "Direct-Connect", "TWAINBridge");
    Image(2, 40, 30);
    Set(0x800A, 1);
    tpm::SetState(eTwainState_XferReady);
    TW_IMAGEINFO info{};
    EXPECT_EQ(Info(info), TWRC_CANCEL);
    EXPECT_EQ(tpm::GetState(), eTwainState_Cancelled);
    // 8-bit gray goes through.
    Image(1, 40, 30);
    tpm::SetState(eTwainState_XferReady);
    EXPECT_EQ(Info(info), TWRC_SUCCESS);
}

TEST_F(ImageTripletTest, WholeTransferThenEndXfer) {
    Image(1, 50, 12);
    // The scan thread brings 3 rows while each strip is asked for; a strip answers only when
    // it has rows.
    iop_->device.feedPerStrip = 3;
    tpm::SetState(eTwainState_XferReady);
    TW_IMAGEINFO info{};
    ASSERT_EQ(Info(info), TWRC_SUCCESS);
    std::vector<uint8_t> host(50 * 4);
    TW_IMAGEMEMXFER x{};
    TW_UINT16 rc = Strip(host, x);
    int strips = 1;
    while (rc == TWRC_SUCCESS && strips < 100) {
        const uint32_t rows = x.Rows;
        EXPECT_GT(rows, 0u);
        rc = Strip(host, x);
        ++strips;
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(tpm::GetState(), eTwainState_Transferring);
    // The image is delivered: no strip more, no reset, only the end of the transfer.
    EXPECT_EQ(Strip(host, x), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Pending(MSG_RESET, pending), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(tpm::GetState(), eTwainState_Transferring);
    pending.Count = 7;
    EXPECT_EQ(Pending(MSG_ENDXFER, pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
    EXPECT_EQ(Strip(host, x), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // MSG_ENDXFER out of turn.
    EXPECT_EQ(Pending(MSG_ENDXFER, pending), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
}

TEST_F(ImageTripletTest, CancelAndFailureMoveTheState) {
    Image(1, 50, 12);
    tpm::SetState(eTwainState_XferReady);
    std::vector<uint8_t> host(50 * 4);
    TW_IMAGEMEMXFER x{};
    iop_->hostCancelAt = 1;
    EXPECT_EQ(Strip(host, x), TWRC_CANCEL);
    EXPECT_EQ(tpm::GetState(), eTwainState_Cancelled);
    TW_IMAGEINFO info{};
    EXPECT_EQ(Info(info), TWRC_CANCEL);
    EXPECT_EQ(Strip(host, x), TWRC_CANCEL);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // MSG_ENDXFER ends the cancelled transfer: state 5.
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Pending(MSG_ENDXFER, pending), TWRC_SUCCESS);
    EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);

    // A buffer below the minimum is refused as it stands: the image stays ready (state 6).
    tpm::SetState(eTwainState_XferReady);
    std::vector<uint8_t> small(10);
    EXPECT_EQ(Strip(small, x), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(tpm::GetState(), eTwainState_XferReady);
    EXPECT_EQ(Pending(MSG_RESET, pending), TWRC_SUCCESS);
    EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
}

TEST_F(ImageTripletTest, PendingTransfersAndReset) {
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Pending(MSG_GET, pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    // Only a source with an image announced and not started has transfers to reset.
    pending.Count = 3;
    for (ETwainState state :
         {eTwainState_Opened, eTwainState_Enabled, eTwainState_Transferring}) {
        tpm::SetState(state);
        EXPECT_EQ(Pending(MSG_RESET, pending), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
        EXPECT_EQ(tpm::GetState(), state);
    }
    tpm::SetState(eTwainState_XferReady);
    EXPECT_EQ(Pending(MSG_RESET, pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
}

TEST_F(ImageTripletTest, ImageLayoutThroughTheFrame) {
    TW_IMAGELAYOUT layout{};
    // Whole inches: the frame is kept in pixels of the scan area, so only these come back
    // exactly whatever resolution that area is counted in.
    layout.Frame.Left = UTwHelper::FloatToFix32(1.0f);
    layout.Frame.Top = UTwHelper::FloatToFix32(2.0f);
    layout.Frame.Right = UTwHelper::FloatToFix32(4.0f);
    layout.Frame.Bottom = UTwHelper::FloatToFix32(6.0f);
    layout.DocumentNumber = 9;
    EXPECT_EQ(Layout(MSG_SET, layout), TWRC_SUCCESS);

    TW_IMAGELAYOUT back{};
    EXPECT_EQ(Layout(MSG_GET, back), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&back.Frame, &layout.Frame, sizeof(TW_FRAME)), 0);
    EXPECT_EQ(back.DocumentNumber, 1u);
    EXPECT_EQ(back.PageNumber, 1u);
    EXPECT_EQ(back.FrameNumber, 1u);
    // The default is the whole of the largest area, whatever frame is set; a reset makes it
    // the frame.
    TW_IMAGELAYOUT deflt{};
    EXPECT_EQ(Layout(MSG_GETDEFAULT, deflt), TWRC_SUCCESS);
    EXPECT_EQ(UTwHelper::Fix32ToFloat(deflt.Frame.Left), 0.0f);
    EXPECT_GT(UTwHelper::Fix32ToFloat(deflt.Frame.Right), 8.0f);
    EXPECT_GT(UTwHelper::Fix32ToFloat(deflt.Frame.Bottom), 11.0f);
    EXPECT_EQ(Layout(MSG_GET, back), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&back.Frame, &layout.Frame, sizeof(TW_FRAME)), 0);
    EXPECT_EQ(Layout(MSG_RESET, back), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&back.Frame, &deflt.Frame, sizeof(TW_FRAME)), 0);
    EXPECT_EQ(Layout(MSG_GET, back), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&back.Frame, &deflt.Frame, sizeof(TW_FRAME)), 0);

    tpm::SetState(eTwainState_XferReady);
    EXPECT_EQ(Layout(MSG_GET, back), TWRC_SUCCESS);
    for (TW_UINT16 msg : {MSG_SET, MSG_RESET}) {
        EXPECT_EQ(Layout(msg, back), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
    }
    tpm::SetState(eTwainState_Loaded);
    EXPECT_EQ(Layout(MSG_GETDEFAULT, back), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}
