/*
 * Keeps a curve kind for each of four channels in step with the points held by the curve editor.
 * Picking a kind rebuilds the active channel's points from a straight line plus the preset's extra
 * points, while a hand edit changes just the recorded kind. Both paths end with the owner
 * recalculating the scan curves, the second once the editor reports the change as complete.
 * Pop-ups are updated quietly where their broadcast would come back and rebuild the points.
 */
#include "ui/tone/windows/CToneCurveWindow.h"

#include "core/runtime/BusMessages.h"
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/toneinfo/SToneInfo.h"

#include <vector>

namespace {

struct SPreset {
    uint16_t kind;
    std::vector<Point> points; // v (output) first, h (input)
};

// The points each preset adds to the straight curve's (0, 0) and (255, 255).
const SPreset kPresets[] = {
    {2, {Point{103, 30}, Point{195, 100}}},
    {3, {Point{131, 155}}},
    {4, {Point{40, 75}, Point{225, 175}}},
};

const SBalloonTip kTips[] = {
    {'Rset', 16104, 33}, {'Clse', 16104, 34}, {'Chnl', 16104, 6}, {'TnSC', 16104, 19}};

} // namespace

CToneCurveWindow::CToneCurveWindow(LStream* inStream) : CToneWindow(inStream) {}

CToneCurveWindow::~CToneCurveWindow() = default;

void CToneCurveWindow::FinishCreateSelf() {
    CToneWindow::FinishCreateSelf();
    LinkToControls();
    // Null when the layout has no such pane or it is of another class, so the methods that use the
    // editor test it first.
    mCurveEdit = dynamic_cast<CCurveEditView*>(FindPaneByID(kEditor));
}

void CToneCurveWindow::InitializeSelf() {
    MakeHelpTags(kTips, short(std::size(kTips)), this);
}

void CToneCurveWindow::CalcToneCurve() {
    if (mAdvTone)
        mAdvTone->OnCalcToneCurve(true);
}

void CToneCurveWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    // The base goes first and handles the close, reset, expand and channel controls; the cases
    // below add what is special to this window.
    CToneWindow::ListenToMessage(inMessage, ioParam);
    switch (inMessage) {
    case CCurveEditView::msg_CurveChanged:
        CalcToneCurve();
        break;
    case CCurveEditView::msg_CurveChanging:
        OnCutomCurve();
        break;
    case kCurveKindPopup:
        if (ioParam)
            OnSpecialToneCurve(*static_cast<SInt32*>(ioParam));
        break;
    default:
        break;
    }
}

// Does not test the editor, so callers must have done so.
void CToneCurveWindow::StraightPoints(short ch) {
    mCurveEdit->Reset(ch);
    mCurveEdit->AddPoint(ch, Point{0, 0});
    mCurveEdit->AddPoint(ch, Point{255, 255});
}

void CToneCurveWindow::OnSpecialToneCurve(long kind) {
    if (!mCurveEdit)
        return;
    const short ch = short(mActiveChannel);
    StraightPoints(ch);
    mCurveKind[ch] = uint16_t(kind);
    // Kinds without an entry in the table, such as 1, add nothing and keep the straight line.
    for (const SPreset& preset : kPresets)
        if (preset.kind == kind)
            for (Point p : preset.points)
                mCurveEdit->AddPoint(ch, p);
    mCurveEdit->DeselectHandle();
    mCurveEdit->GenerateCurve(ch, mCurveEdit->IsVisible() && mCurveEdit->GetMacWindow());
    CalcToneCurve();
}

void CToneCurveWindow::OnCutomCurve() {
    mCurveKind[mActiveChannel] = kCustom;
    // Without this, the pop-up's change to 5 would come back through ListenToMessage to
    // OnSpecialToneCurve, which would replace the hand-made points with a straight line.
    StStopListening quiet(this);
    if (LPane* popup = FindPaneByID(kCurveKindPopup))
        popup->SetValue(kCustom);
}

void CToneCurveWindow::OnChannel(long value) {
    if (value < 1 || value > 4 || !mCurveEdit)
        return;
    mActiveChannel = uint16_t(value - 1);
    mCurveEdit->SetActiveChannel(short(mActiveChannel));
    if (mCurveEdit->IsVisible() && mCurveEdit->GetMacWindow())
        mCurveEdit->Draw(nullptr);
    // Set quietly because this shows the kind the channel already has; a broadcast would rebuild
    // its points.
    SetQuietly(kCurveKindPopup, mCurveKind[mActiveChannel]);
}

void CToneCurveWindow::RecomputeCurve() {
    if (!mCurveEdit)
        return;
    const bool draw = mCurveEdit->IsVisible() && mCurveEdit->GetMacWindow();
    // The active channel is generated last: with channel 2 active the order is 1, 3, 2. With the
    // master active, it alone is generated.
    if (mActiveChannel != 0)
        for (short ch = 1; ch < 4; ++ch)
            if (ch != mActiveChannel)
                mCurveEdit->GenerateCurve(ch, draw);
    mCurveEdit->GenerateCurve(short(mActiveChannel), draw);
    CalcToneCurve();
}

void CToneCurveWindow::OnReset() {
    if (!mCurveEdit)
        return;
    mActiveChannel = 0;
    // Counts down so that the master comes last, the one channel here that may be drawn. The index
    // must be signed for the loop to end at -1.
    for (short ch = 3; ch >= 0; --ch) {
        StraightPoints(ch);
        mCurveKind[ch] = kStraight;
        mCurveEdit->GenerateCurve(ch,
                                  ch == 0 && mCurveEdit->IsVisible() && mCurveEdit->GetMacWindow());
    }
    SetQuietly(kCurveKindPopup, kStraight);
    SetQuietly(kChannelPopup, 1);
    // The pop-up was set quietly, so the editor has to be switched to the master by this direct
    // call.
    OnChannel(1);
    UpdateNow();
    CalcToneCurve();
}

void CToneCurveWindow::LoadRecord(const SToneInfo& info, bool restoreChannel) {
    if (!mCurveEdit)
        return;
    if (restoreChannel && info.curveChannel < 4)
        mActiveChannel = uint16_t(info.curveChannel);
    for (short ch = 0; ch < 4; ++ch) {
        // The count is capped at the record's capacity so that a larger one cannot read past its
        // point array.
        mCurveEdit->SetPoints(ch, info.curvePoints[ch],
                              std::min<int16_t>(info.curvePointCount[ch], kToneInfoPoints));
        mCurveEdit->GenerateCurve(ch,
                                  ch == 3 && mCurveEdit->IsVisible() && mCurveEdit->GetMacWindow());
        mCurveKind[ch] = uint16_t(info.curveKind[ch]);
    }
    SetQuietly(kCurveKindPopup, mCurveKind[mActiveChannel]);
    if (restoreChannel) {
        LPane* popup = FindPaneByID(kChannelPopup);
        // A changed value is broadcast and switches the editor through OnChannel. If the pop-up
        // already shows the channel, for example 3 for channel 2, nothing would be sent, so the
        // editor is told directly.
        if (popup && popup->GetValue() != mActiveChannel + 1)
            popup->SetValue(mActiveChannel + 1);
        else
            mCurveEdit->SetActiveChannel(short(mActiveChannel));
    }
}

void CToneCurveWindow::HandleMessage(long message, unsigned long param1, unsigned long param2) {
    switch (message) {
    case kMsgResetToneCurve:
        OnReset();
        break;
    default:
        HandleSharedMessage(message, param1, param2);
        break;
    }
}

void CToneCurveWindow::GetToneValues(SToneWindowValues& values) const {
    values.editor = mCurveEdit;
    for (int ch = 0; ch < 4; ++ch)
        values.curveKind[ch] = int16_t(mCurveKind[ch]);
}
