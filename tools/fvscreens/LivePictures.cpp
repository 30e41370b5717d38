#include "LivePictures.h"

#include "Layouts.h"

#include "classlib/LPopupButton.h"
#include "toolbox/Menus.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/window/CFarvellaUI.h"

#include <cstring>

namespace fv::screens {

namespace {

// A preview of the glass at the window's preview resolution, or a film strip's search: a
// bound, not a wait (the sanitizer build on a busy machine is slow).
constexpr std::chrono::minutes kPreviewBound{3};
// The simple page's Preview button, the information buttons of the simple page and of the
// advanced tool bar.
constexpr PaneIDT kSimplePreview = 'Prev';
constexpr PaneIDT kSimpleInformation = 'StIf';
constexpr PaneIDT kAdvancedInformation = 'tIfo';
// The small film window's layout.
constexpr ResIDT kFilmFramesLayout = 600;
// The simple page's pop-up of image sources.
constexpr PaneIDT kSimpleSource = 'sIms';

bool Fail(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return false;
}

// Starts a preview with the button and runs the host's loop until it is over; whether the
// window holds an image then.
bool Preview(LiveSource& live, CFarvellaUI* window, PaneIDT button, std::string* why) {
    if (!live.Click(window, button))
        return Fail(why, "the Preview button is not there or not enabled");
    if (!live.RunUntil([&] { return !window->IsPreviewRunning(); }, kPreviewBound))
        return Fail(why, "the preview did not end within three minutes");
    live.Settle();
    if (window->GetImageCount() == 0 || !window->GetImage(1))
        return Fail(why, "the preview ended without an image");
    return true;
}

bool ShowPage(LiveSource& live, CFarvellaUI* window, SInt32 page) {
    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CFarvellaUI::kModeTabs));
    if (!tabs)
        return false;
    // As the user's click on a tab does: the control's value, broadcast to the window.
    tabs->SetValue(page);
    live.Settle();
    return window->IsAdvancedMode() == (page == 2);
}

// The menu item of a pop-up whose text holds `text`; 0 when none does.
SInt16 ItemWith(LPopupButton* popup, const char* text) {
    MenuRef menu = popup->GetMacMenuH();
    const SInt16 count = menu ? SInt16(CountMenuItems(menu)) : 0;
    for (SInt16 item = 1; item <= count; ++item) {
        Str255 name{};
        GetMenuItemText(menu, item, name);
        if (std::string(reinterpret_cast<const char*>(name + 1), name[0]).find(text) !=
            std::string::npos)
            return item;
    }
    return 0;
}

} // namespace

bool AddPreviewPictures(LiveSource& live, Shots& shots, std::string* why) {
    auto* window = dynamic_cast<CFarvellaUI*>(live.MainWindow());
    if (!window)
        return Fail(why, "the scanning window is not there");
    if (!ShowPage(live, window, 1))
        return Fail(why, "the simple page cannot be shown");
    if (!Preview(live, window, kSimplePreview, why))
        return false;
    shots.emplace_back(kSimpleAfterPreview, RenderWindow(window));
    // The same preview on the advanced page: its fields take it over.
    if (!ShowPage(live, window, 2))
        return Fail(why, "the advanced page cannot be shown");
    shots.emplace_back(kAdvancedAfterPreview, RenderWindow(window));
    // The information tool shows the settings the preview left.
    if (!live.Click(window, kAdvancedInformation) && !live.Click(window, kSimpleInformation))
        return Fail(why, "the information tool is not there");
    LWindow* info = CInfoWindow::GetInfoWindow();
    if (!info || !info->IsVisible())
        return Fail(why, "the information tool opened no window");
    shots.emplace_back(kInformationAfterPreview, RenderWindow(info));
    live.Click(window, kAdvancedInformation);
    return true;
}

bool AddFilmPictures(LiveSource& live, Shots& shots, std::string* why) {
    auto* window = dynamic_cast<CFarvellaUI*>(live.MainWindow());
    if (!window)
        return Fail(why, "the scanning window is not there");
    if (!ShowPage(live, window, 1))
        return Fail(why, "the simple page cannot be shown");
    auto* source = dynamic_cast<LPopupButton*>(window->FindPaneByID(kSimpleSource));
    const SInt16 negative = source ? ItemWith(source, "Negative") : 0;
    if (negative == 0)
        return Fail(why, "the image sources offer no negative film");
    // As the user's choice in the menu: the pop-up's value, broadcast to the page.
    source->SetValue(negative);
    live.Settle();
    if (!Preview(live, window, kSimplePreview, why))
        return false;
    shots.emplace_back(kFilmThumbnails, RenderWindow(window));
    return true;
}

bool AddFilmFramesPictures(LiveSource& live, Shots& shots, std::string* why) {
    LWindow* frames = nullptr;
    const bool shown = live.RunUntil(
        [&] {
            frames = LWindow::FindWindowByID(kFilmFramesLayout);
            return frames && frames->IsVisible();
        },
        kPreviewBound);
    if (!shown)
        return Fail(why, "the film window did not come within three minutes");
    live.Settle();
    shots.emplace_back(kFilmFrames, RenderWindow(frames));
    return true;
}

} // namespace fv::screens
