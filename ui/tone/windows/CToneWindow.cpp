/*
 * Carries the behaviour the tone windows share and leaves their values to virtual hooks. Control
 * broadcasts enter through ListenToMessage and bus messages through HandleSharedMessage; from
 * there OnChannel, RecomputeCurve, OnReset, ChangeToneMode and LoadRecord do the work of the
 * concrete window. Initialize has to run before the target image can be reached, and until then
 * the helpers report no image or no crop. Show and Hide also maintain the show-again flag, which
 * several closing paths clear.
 */
#include "ui/tone/windows/CToneWindow.h"

#include "classlib/LBroadcaster.h"
#include "classlib/LControl.h"
#include "classlib/LPopupButton.h"
#include "core/controller/CIop.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "core/types/EColorMode.h"
#include "pipeline/image/CImage.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Menus.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/UWindowSize.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/toneinfo/SToneInfo.h"
#include "ui/tone/windows/CGammaView.h"

#include <cstring>
#include <string>
#include <vector>

CToneWindow::CToneWindow(LStream* inStream) : CFVWindow(inStream) {}

CToneWindow::~CToneWindow() {
    CloseBalloonHelp(mBalloonHelp);
}

void CToneWindow::Initialize(CAdvTone* owner, CToneHost* mainUI) {
    // Both pointers are stored before InitializeSelf so that the hook can use them. The window
    // does not delete either.
    mAdvTone = owner;
    mMainUI = mainUI;
    InitializeSelf();
}

void CToneWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    switch (inMessage) {
    case kCloseButton:
        // Closing by the button is a choice not to see the window again, so the flag is dropped
        // even if Hide finds the window already off screen.
        mLatentVisible = false;
        Hide();
        break;
    case kResetButton:
        OnReset();
        break;
    case kExpandSwitch:
        OnExpandView(-1);
        break;
    case kChannelPopup: {
        if (!ioParam)
            break;
        // Lives to the end of this case, so it covers both the channel switch and the recompute.
        StDisableRefresh noRefresh(TargetImage());
        OnChannel(*static_cast<SInt32*>(ioParam));
        RecomputeCurve();
        break;
    }
    default:
        break;
    }
}

void CToneWindow::ChangeToneMode(bool colour) {
    auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kChannelPopup));
    if (!popup)
        return;
    StCurResAndSetFVResFile resources;
    MenuRef menu = GetMenu(colour ? kColourChannelMenu : kGrayChannelMenu);
    if (!menu)
        return;
    // Broadcasting is off while the menu and value change, so this does not call OnChannel. The
    // previous state is restored, so a pop-up that was already quiet stays quiet.
    const bool broadcasting = popup->IsBroadcasting();
    popup->StopBroadcasting();
    const SInt32 value = popup->GetValue();
    popup->SetMacMenuH(menu, true);
    // Keeps the choice within the new menu: a value of 4 becomes 1 when the menu has one item, and
    // 0 is raised to 1.
    popup->SetValue(std::min<SInt32>(std::max<SInt32>(value, 1), CountMenuItems(menu)));
    if (broadcasting)
        popup->StartBroadcasting();
    popup->Refresh();
}

void CToneWindow::ExpandView(bool expand) {
    if (FindPaneByID(kExpandSwitch))
        OnExpandView(expand ? 1 : 0);
}

bool CToneWindow::IsViewExpanded() {
    LPane* control = FindPaneByID(kExpandSwitch);
    return control && (control->GetUserCon() & 0xFF) != 0;
}

// A value of -1 toggles, 0 collapses and any other expands. The state is kept in the low byte of
// the switch's user constant.
void CToneWindow::OnExpandView(long how) {
    LPane* control = FindPaneByID(kExpandSwitch);
    if (!control)
        return;
    LPane* expanded = FindPaneByID(kExpandedPart);
    LPane* below = FindPaneByID(kBelowExpanded);
    SInt16 h = 0;
    if (expanded) {
        SDimension16 size{};
        expanded->GetFrameSize(size);
        h = size.height;
    }
    const bool isExpanded = (control->GetUserCon() & 0xFF) != 0;
    const bool expand = how == -1 ? !isExpanded : how != 0;
    // Stays 0 when the window is already in the wanted state, so a repeated call neither moves nor
    // resizes anything. With an expandable part 120 high, expanding gives 120 and collapsing -120,
    // applied both to the pane below and to the window's height.
    SInt16 distance = 0;
    if (expand) {
        if (!isExpanded) {
            if (expanded)
                expanded->Show();
            distance = h;
        }
        control->SetUserCon(1);
        UIcons::SetIcon(this, kExpandSwitch, kExpandedIcon);
    } else {
        if (isExpanded) {
            if (expanded)
                expanded->Hide();
            distance = SInt16(-h);
        }
        control->SetUserCon(0);
        UIcons::SetIcon(this, kExpandSwitch, kCollapsedIcon);
    }
    if (distance == 0)
        return;
    if (below)
        below->MoveBy(0, distance, true);
    fv::ui::ResizeWindowBy(this, 0, distance);
}

void CToneWindow::OnClose() {
    Hide();
}

bool CToneWindow::IsShown() const {
    return GetMacWindow() && IsWindowVisible(GetMacWindow());
}

void CToneWindow::Show() {
    // Read before the window is shown, since afterwards it would be true and ShowSelf would be
    // skipped.
    const bool wasVisible = IsShown();
    mLatentVisible = false;
    CFVWindow::Show();
    if (!wasVisible)
        ShowSelf();
}

void CToneWindow::Hide() {
    const bool wasVisible = IsShown();
    // Hiding a window that is already hidden leaves the flag alone, so a remembered wish to show
    // it again survives.
    if (wasVisible)
        mLatentVisible = false;
    CFVWindow::Hide();
    if (wasVisible)
        HideSelf();
}

void CToneWindow::ClickInGoAway(const EventRecord&) {
    // An edited field that holds the focus in this window is confirmed first; if Confirm returns
    // true, the window stays open.
    if (auto* field = dynamic_cast<CFVEditText*>(LCommander::GetTarget());
        field && field->GetWindow() == this && field->IsDirty() && field->Confirm(true))
        return;
    mLatentVisible = false;
    ProcessCommand(cmd_Close, nullptr);
}

void CToneWindow::AttemptClose() {
    CIop* iop = CIop::GetIop();
    // The real close goes ahead only when the program state says the user interface is closed. At
    // other times, or without a CIop, the window is just hidden and keeps its values.
    if (!iop || iop->GetState() != kProgramState_UIClosed) {
        OnClose();
        return;
    }
    CFVWindow::AttemptClose();
}

void CToneWindow::DrawSelf() {
    CFVWindow::DrawSelf();
}

bool CToneWindow::HandleSharedMessage(long message, unsigned long param1, unsigned long param2) {
    switch (message) {
    case kMsgToneMode:
        ChangeToneMode((param1 & 0xFF) != 0);
        return true;
    case kMsgShowToneWindows:
        Show();
        return true;
    case kMsgHideToneWindows:
        Hide();
        return true;
    case kMsgSetToneInfo:
        // The parameter carries the record's address and nothing is copied here, so the record
        // must still exist when the message is handled. A zero address is ignored but still counts
        // as handled.
        if (param1)
            LoadRecord(*reinterpret_cast<const SToneInfo*>(param1), param2 != 0);
        return true;
    default:
        return false;
    }
}

void CToneWindow::ShowColourOrGrayPart(bool colour) {
    if (LPane* part = FindPaneByID(kColourPart))
        colour ? part->Show() : part->Hide();
    if (LPane* part = FindPaneByID(kGrayPart))
        colour ? part->Hide() : part->Show();
}

void CToneWindow::ShowActiveChannel(CGammaView* view, short channel) {
    if (!view)
        return;
    view->SetActiveChannel(channel);
    if (view->IsVisible() && view->GetMacWindow())
        view->Draw(nullptr);
}

CGammaView* CToneWindow::FindGammaView(PaneIDT id) const {
    return dynamic_cast<CGammaView*>(const_cast<CToneWindow*>(this)->FindPaneByID(id));
}

bool CToneWindow::ShownTargetCrop(Rect& crop) const {
    if (!IsShown() || !mAdvTone)
        return false;
    CToneTargetView* view = nullptr;
    mAdvTone->GetTargetImage(nullptr, &view);
    if (!view)
        return false;
    crop = Rect(view->GetCropRect());
    return true;
}

void CToneWindow::ShowTargetHistograms(CGammaView* view, const Rect& area, bool clearOnly,
                                       bool afterTone) const {
    // Starts at zero, so a missing image or clearOnly shows empty histograms without a separate
    // path.
    uint32_t tables[4][256] = {};
    CImage* image = TargetImage();
    if (image && !clearOnly) {
        const Rect& bounds = image->GetBounds();
        Rect inImage = EmptyRect(&area) ? bounds : area;
        // Makes the area relative to the image's own corner: with bounds starting at 100, an area
        // from 150 to 250 becomes 50 to 150.
        OffsetRect(&inImage, short(-bounds.left), short(-bounds.top));
        if (afterTone)
            image->GetOffscreenHist(inImage, tables[0], tables[1], tables[2], tables[3]);
        else
            image->GetHistogram(inImage, tables[0], tables[1], tables[2], tables[3]);
    }
    // Overwrites what the image delivered for the master: bins of 10, 20 and 30 in the colours
    // give 60. In gray the image's own table 0 is kept.
    if (IsColourMode())
        for (int i = 0; i < 256; ++i)
            tables[0][i] = tables[1][i] + tables[2][i] + tables[3][i];
    if (!view)
        return;
    for (short c = 0; c < 4; ++c)
        view->SetHistogram(c, tables[c], false);
    view->Refresh();
}

void CToneWindow::LinkToControls() {
    ForEachPane([this](LPane* pane) {
        // The walk can pass the window itself, which must not become its own listener.
        if (pane == this)
            return;
        if (auto* broadcaster = dynamic_cast<LBroadcaster*>(pane))
            broadcaster->AddListener(this);
    });
}

CImage* CToneWindow::TargetImage(CToneTargetView** view) const {
    CImage* image = nullptr;
    CToneTargetView* target = nullptr;
    if (mAdvTone)
        mAdvTone->GetTargetImage(&image, &target);
    // Written even without an owner, so the caller's pointer is then null and not left unset.
    if (view)
        *view = target;
    return image;
}

uint32_t CToneWindow::ColourMode() {
    // Without a capability manager the mode counts as 8-bit gray, so IsColourMode still has a mode
    // to test.
    return CCapMgr::GetCapMgr() ? CCapMgr::GetCapValue(kCapColorMode, -1) : uint32_t(kGray8Mode);
}

bool CToneWindow::IsColourMode() {
    return IsColorMode(EColorMode(ColourMode()));
}

void CToneWindow::PostOnce(long code, unsigned long delayTicks) {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // A message already waiting keeps its own delay. Two quick changes therefore lead to one
    // recompute, timed from the first.
    if (!bus->ContainsMessage(code, nullptr, nullptr))
        bus->PostMessage(nullptr, code, 0, 0, delayTicks);
}

void CToneWindow::PostAfresh(long code) {
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    // Removing the old message first leaves one in the queue, at the place of the newest request.
    bus->RemoveMessage(code, 0);
    bus->PostMessage(nullptr, code, 0, 0, 0);
}

void CToneWindow::SetQuietly(PaneIDT id, SInt32 value) {
    LPane* pane = FindPaneByID(id);
    if (!pane)
        return;
    auto* broadcaster = dynamic_cast<LBroadcaster*>(pane);
    // Remembers the state so that a control that was already quiet is not switched on afterwards.
    // A pane that is no broadcaster simply takes the value.
    const bool was = broadcaster && broadcaster->IsBroadcasting();
    if (broadcaster)
        broadcaster->StopBroadcasting();
    pane->SetValue(value);
    if (was)
        broadcaster->StartBroadcasting();
}

void CToneWindow::MakeHelpTags(const SBalloonTip* tips, short count, CBalloonHandler* handler) {
    if (mBalloonHelp)
        return;
    // The caller's table is const, so SetBalloonHelp gets a writable copy, which lasts only until
    // this method returns.
    std::vector<SBalloonTip> copy(tips, tips + count);
    mBalloonHelp = SetBalloonHelp(this, copy.data(), count, handler);
}

void CToneWindow::SetFieldNumber(PaneIDT id, long value) {
    const std::string text = std::to_string(value);
    Str255 p;
    // Builds a Pascal string, length byte first: 120 becomes 3 followed by its three digits. The
    // text of a long is far shorter than the 255 characters that fit.
    p[0] = uint8_t(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    SetFieldText(id, p);
}

void CToneWindow::SetFieldText(PaneIDT id, const unsigned char* text) {
    LPane* field = FindPaneByID(id);
    if (!field)
        return;
    field->SetDescriptor(text);
    if (field->IsVisible() && field->GetMacWindow())
        field->Draw(nullptr);
}

std::string CToneWindow::FieldText(const LPane* field) {
    if (!field)
        return {};
    Str255 text;
    field->GetDescriptor(text);
    // Takes the length from the first byte, as a Pascal string has no terminating zero to rely on.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void CToneWindow::UpdateNow() {
    if (IsShown())
        UpdatePort();
}
