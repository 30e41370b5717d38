// fvscreens DIR: renders every window and dialog of the data source that exists, without a
// display, to DIR/<name>.png, and all of them to DIR/contact-sheet.png. The layouts come from
// the framework's resource file in the TWAIN folder FV_TWAIN_DIR names; the data source in that
// folder runs on the scanner (the emulated one with its film adapter, unless FV_USB_BACKEND
// and FV_EMULATOR_ADAPTER say otherwise), so that the windows show what a scanner answers and
// what a preview leaves in them.
#include "ControlsWindow.h"
#include "Layouts.h"
#include "LivePictures.h"
#include "LiveSource.h"
#include "PreviewWindow.h"
#include "SampleWindow.h"
#include "Screens.h"

#include "classlib/LCommander.h"
#include "classlib/LDialogBox.h"
#include "classlib/LException.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "core/controller/CIop.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/MainWindowRegistry.h"
#include "toolbox/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "ui/framework/AboutDlg.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/chooser/CChooserWindow.h"
#include "ui/prefs/CPrefsWindow.h"
#include "ui/simple/custom/CCustomItemWindow.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fv::screens::PreviewWindow;
using fv::screens::Shots;

constexpr ResIDT kMainWindowLayout = 128;
constexpr ResIDT kInformationLayout = 142;
constexpr ResIDT kFilmFramesLayout = 600;

std::string SafeName(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out.push_back(plain ? static_cast<char>(c | 0x20) : '-');
    }
    return out;
}

fv::screens::Image Render(LWindow* window) {
    return fv::screens::RenderWindow(window);
}

// Every window layout of the framework's resource file (current), made and filled as the source
// fills it; the scanning window and its information window only when no preview showed them.
void AddLayoutPictures(LCommander& top, bool previewed, Shots& shots) {
    const SInt16 count = Count1Resources('PPob');
    for (SInt16 i = 1; i <= count; ++i) {
        Handle h = Get1IndResource('PPob', i);
        if (!h)
            continue;
        ResID id = 0;
        ResType type = 0;
        Str255 name;
        GetResInfo(h, &id, &type, name);
        // Panels (a view at the root) are drawn inside their windows, not on their own.
        if (GetHandleSize(h) >= 4) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
            const uint32_t root = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                                  uint32_t(bytes[2]) << 8 | bytes[3];
            if (root == 'view' || root == 'PgSm' || root == 'PgAd' || root == 'SndD')
                continue;
        }
        // The scanning window and its information window were drawn after the preview.
        if (previewed && (id == kMainWindowLayout || id == kInformationLayout))
            continue;
        const std::string label = "ppob-" + std::to_string(id) + "-" +
                                  SafeName(std::string(reinterpret_cast<char*>(name + 1), name[0]));
        try {
            if (id == AboutDlg::kWindowID) {
                // The about box as the source opens it: the scanner's name and the driver's
                // version, read from the driver plug-in on the scanner in use.
                AboutDlg about;
                about.CreateAboutDialog();
                if (LWindow* box = LWindow::FindWindowByID(AboutDlg::kWindowID))
                    shots.emplace_back(label, Render(box));
                LCommander::SetTopCommander(&top);
                continue;
            }
            std::unique_ptr<LWindow> window(LWindow::CreateWindow(id, &top));
            fv::screens::FillAsTheSourceDoes(window.get(), id, &top);
            shots.emplace_back(label, Render(window.get()));
        } catch (const LException& e) {
            std::fprintf(stderr, "fvscreens: layout %d cannot be built (%ld)\n", id,
                         long(e.GetErrorCode()));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: fvscreens DIR\n");
        return argc == 2 ? 0 : 2;
    }
    // Headless, whatever display the caller has; the emulated scanner unless told otherwise,
    // as fvscan does, so that the dialogs show what a scanner answers.
    unsetenv("DISPLAY");
    setenv("FV_USB_BACKEND", "emulator", 0);
    // With the film adapter, whose film the last pictures show; the flatbed works as without.
    setenv("FV_EMULATOR_ADAPTER", "attached", 0);
    // The emulated scanner's lamp warm-up and carriage moves take simulated time, which passes
    // as soon as the code waits: the pictures do not depend on it, and the tool stays quick. A
    // real scanner keeps real time.
    std::optional<fv::clock::ScopedSimulatedTime> simulated;
    if (std::string_view(std::getenv("FV_USB_BACKEND")) == "emulator")
        simulated.emplace();
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "fvscreens: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }

    fv::screens::LayoutSession session;
    std::string why;
    if (!session.Open(&why)) {
        std::fprintf(stderr, "fvscreens: %s\n", why.c_str());
        return 1;
    }
    LCommander& top = *session.Top();

    Shots shots;
    {
        std::unique_ptr<CFVWindow> sample(fv::screens::MakeSampleWindow(&top));
        shots.emplace_back("framework-sample", Render(sample.get()));
    }
    UseResFile(session.File());
    // The preview area: no preview yet (white), a crop frame and the inch rulers; then
    // zoomed in once, with its scroll bars.
    for (const bool zoomed : {false, true}) {
        PreviewWindow preview = fv::screens::MakePreviewWindow(&top, 345, 262, 75);
        std::unique_ptr<LWindow> window(preview.window);
        preview.view->SetImageFrame(TRect<double>(0, 0, 345, 262));
        preview.view->SetCropRect(TRect<double>(40, 30, 300, 200), false);
        if (zoomed) {
            preview.view->ExecZoom(1);
            // As the scanning window does after a zoom: the rulers follow.
            for (CRuler* ruler : {preview.horizontalRuler, preview.verticalRuler}) {
                ruler->SetZoom(preview.view->GetZoomRatio());
                ruler->AdjustRuler(false);
            }
        }
        shots.emplace_back(zoomed ? "main-preview-zoomed" : "main-preview", Render(window.get()));
    }
    try {
        fv::screens::ControlsWindow controls = fv::screens::MakeControlsWindow(&top);
        shots.emplace_back("framework-controls", Render(controls.window.get()));
    } catch (const LException& e) {
        std::fprintf(stderr, "fvscreens: the controls window cannot be built (%ld)\n",
                     long(e.GetErrorCode()));
    }
    // The icons the controller registers: the expand switch's and the tone windows'. (The
    // controls window above had a registry of its own.)
    session.RegisterIcons();
    // The source itself on the emulated scanner, so that the dialogs show what the scanner
    // answers and the scanning window what a preview leaves in it. It shares the framework's
    // resource file with the session and closes it as it goes: the session opens it again.
    bool previewed = false;
    bool scanner = false;
    {
        std::optional<fv::screens::LiveSource> live(std::in_place);
        scanner = live->Open(&why);
        if (!scanner) {
            std::fprintf(stderr, "fvscreens: the windows are drawn without a scanner: %s\n",
                         why.c_str());
            // The source closes the file it shares with the session as it goes.
            live.reset();
            if (!session.Open(&why)) {
                std::fprintf(stderr, "fvscreens: %s\n", why.c_str());
                return 1;
            }
            session.RegisterIcons();
        } else if (!(previewed = fv::screens::AddPreviewPictures(*live, shots, &why))) {
            std::fprintf(stderr, "fvscreens: the scanning window is drawn without a preview: %s\n",
                         why.c_str());
        }
        UseResFile(session.File());
        AddLayoutPictures(top, previewed, shots);
    }
    // The film adapter's negative strip in thumbnails, in a scanning window of its own; then in
    // the small film window of a host that scans film without the scanning window.
    if (scanner) {
        fv::screens::LiveSource live;
        if (!live.Open(&why) || !fv::screens::AddFilmPictures(live, shots, &why))
            std::fprintf(stderr, "fvscreens: no film thumbnails: %s\n", why.c_str());
    }
    if (scanner) {
        fv::screens::LiveSource live;
        if (!live.Open(&why, fv::screens::LiveSource::Window::kFilmFrames) ||
            !fv::screens::AddFilmFramesPictures(live, shots, &why)) {
            std::fprintf(stderr, "fvscreens: no film window: %s\n", why.c_str());
        } else {
            // The film window with its frames takes the place of its empty layout.
            const std::string empty = "ppob-" + std::to_string(kFilmFramesLayout) + "-";
            std::erase_if(shots, [&](const auto& shot) { return shot.first.starts_with(empty); });
        }
    }
    if (!session.Open(&why)) {
        std::fprintf(stderr, "fvscreens: %s\n", why.c_str());
        return 1;
    }
    session.RegisterIcons();
    // The custom-size window as the advanced page opens it, with sizes of the user's own.
    try {
        auto* purpose = new CPurposeItem(
            SSimItemDesc(0xA0000008, 0, "Print", UDataType(300u), UDataType(), UDataType(), 0));
        const struct {
            uint32_t id;
            const char* name;
            double width, height;
            uint32_t units, purposeClass;
        } sizes[] = {
            {0x41000004, "4 x 6 in", 4800, 7200, 0, 0xA0000001},
            {0x43004000, "640 x 480", 640, 480, 5, 0xA3000002},
            {0x47000001, "Postcard 10 x 15 cm", 4724.4, 7086.6, 1, 0xA0000001},
            {0x47000002, "Poster 8 x 10 in", 9600, 12000, 0, 0xA0000001},
            {0x47000004, "Panorama", 12000, 4000, 0, 0xA0000001},
            {0x47000400, "Web banner", 1200, 300, 5, 0xA3000002},
        };
        for (const auto& s : sizes) {
            auto* item = new COutputSizeItem(SSimItemDesc(
                s.id, 0, s.name, UDataType(s.width), UDataType(s.height), UDataType(s.units), 0));
            item->SetPourType(s.purposeClass);
            purpose->AddSubItem(item);
        }
        std::unique_ptr<LWindow> window(
            LWindow::CreateWindow(CCustomItemWindow::kAdvancedLayout, &top));
        if (auto* custom = dynamic_cast<CCustomItemWindow*>(window.get())) {
            custom->Setup(SUISettingInfo{purpose, 0, 300});
            shots.emplace_back("custom-size", Render(window.get()));
        }
        window.reset();
        CSimItem::Release();
    } catch (const LException& e) {
        std::fprintf(stderr, "fvscreens: the custom-size window cannot be built (%ld)\n",
                     long(e.GetErrorCode()));
        CSimItem::Release();
    }
    // The preferences window on each of its pages, as the advanced page opens it for a colour
    // scan with ColorSync matching, a lamp-off time and a scan-end sound.
    try {
        std::unique_ptr<LWindow> window(LWindow::CreateWindow(CPrefsWindow::kLayoutID, &top));
        if (auto* prefs = dynamic_cast<CPrefsWindow*>(window.get())) {
            SPrefsData record;
            record.colorMode = 3;
            record.colorSetting = 1;
            record.lampOffSupported = 1;
            record.lampOffMinutes = 16;
            record.output16BitSupported = 1;
            record.silentModeSupported = 1;
            record.soundOn = 1;
            fv::files::PathToSpec("/usr/share/sounds/alsa/Front_Center.wav", record.soundFile);
            fv::files::PathToSpec(std::filesystem::temp_directory_path().string(),
                                  record.tempFolder);
            prefs->Setup(record);
            const char* pages[] = {"general", "scanning", "color", "scanner"};
            auto* tabs = dynamic_cast<CFVTabsControl*>(prefs->FindPaneByID(CPrefsWindow::kTabs));
            for (SInt32 tab = 1; tab <= 4 && tabs; ++tab) {
                tabs->SetValue(tab);
                if (tab == 3)
                    prefs->OnColorSetting(kColorSettingColorSync, true);
                shots.emplace_back(std::string("preferences-") + pages[tab - 1],
                                   Render(window.get()));
            }
        }
    } catch (const LException& e) {
        std::fprintf(stderr, "fvscreens: the preferences window cannot be built (%ld)\n",
                     long(e.GetErrorCode()));
    }
    // Our own chooser, for a file and for a folder.
    try {
        for (const bool folder : {false, true}) {
            std::unique_ptr<LWindow> window(LWindow::CreateWindow(CChooserWindow::kLayoutID, &top));
            if (auto* chooser = dynamic_cast<CChooserWindow*>(window.get())) {
                fv::chooser::ChooserRequest request;
                request.folder = folder;
                request.startFolder = "/usr/share";
                if (!folder)
                    request.filters = {{"All Sound Files", {"wav", "aiff", "mp3"}},
                                       {"MP3 Files", {"mp3"}}};
                chooser->Setup(request);
                shots.emplace_back(folder ? "chooser-folder" : "chooser-file",
                                   Render(window.get()));
            }
        }
    } catch (const LException& e) {
        std::fprintf(stderr, "fvscreens: the chooser cannot be built (%ld)\n",
                     long(e.GetErrorCode()));
    }
    // The scanning window on its advanced page (the layout loop above shows the simple one),
    // when no preview showed it.
    if (!previewed)
        try {
            std::unique_ptr<LWindow> window(LWindow::CreateWindow(kMainWindowLayout, &top));
            if (auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(3000)))
                tabs->SetValue(2);
            shots.emplace_back("main-window-advanced", Render(window.get()));
        } catch (const LException& e) {
            std::fprintf(stderr, "fvscreens: the scanning window cannot be built (%ld)\n",
                         long(e.GetErrorCode()));
        }

    int failures = 0;
    for (const auto& [name, image] : shots) {
        if (!fv::screens::WritePng(dir + "/" + name + ".png", image, &why)) {
            std::fprintf(stderr, "fvscreens: %s\n", why.c_str());
            ++failures;
        }
    }
    if (!fv::screens::WritePng(dir + "/contact-sheet.png", fv::screens::ContactSheet(shots),
                               &why)) {
        std::fprintf(stderr, "fvscreens: %s\n", why.c_str());
        ++failures;
    }
    std::printf("%zu windows in %s (contact-sheet.png shows them all)\n", shots.size(),
                dir.c_str());
    return failures == 0 ? 0 : 1;
}
