// fvscreens DIR: renders every window and dialog of the data source that exists, without a
// display, to DIR/<name>.png, and all of them to DIR/contact-sheet.png. The layouts come from
// the framework's resource file in the TWAIN folder FV_TWAIN_DIR names.
#include "Screens.h"
#include "ControlsWindow.h"
#include "PreviewWindow.h"
#include "SampleWindow.h"

#include "classlib/LCommander.h"
#include "classlib/LDialogBox.h"
#include "classlib/LException.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/MainWindowRegistry.h"
#include "ui/framework/CFVTabsControl.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using fv::screens::PreviewWindow;

class Top : public LCommander {};

std::string SafeName(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out.push_back(plain ? static_cast<char>(c | 0x20) : '-');
    }
    return out;
}

fv::screens::Image Render(LWindow* window) {
    window->Show();
    window->UpdatePort();
    return fv::screens::CaptureWindow(window->GetMacWindow());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: fvscreens DIR\n");
        return argc == 2 ? 0 : 2;
    }
    // Headless, whatever display the caller has.
    unsetenv("DISPLAY");
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "fvscreens: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }

    UControlRegistry::RegisterClasses();
    URegistrar::RegisterClass<LDialogBox>();
    URegistrar::RegisterClass<CFVWindow>();
    URegistrar::RegisterClass<CFVEditText>();
    fv::ui::RunClassRegistrations();
    fv::ui::RunMainWindowRegistrations();
    CFVWindow::Initialize();
    Top top;
    LCommander::SetTopCommander(&top);

    const char* twain = std::getenv("FV_TWAIN_DIR");
    const std::string resources =
        std::string(twain ? twain : "") +
        "/Quelmora 7100K.ds/Contents/Frameworks/FVKT101.framework/Contents/Resources/FVKT101.rsrc";
    FSRef ref{};
    ResFileRefNum file = kResFileNotOpened;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(resources.c_str()), &ref, nullptr) != noErr ||
        FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file) != noErr) {
        std::fprintf(stderr, "fvscreens: cannot open the framework's resources %s\n",
                     resources.c_str());
        return 1;
    }

    std::vector<std::pair<std::string, fv::screens::Image>> shots;
    {
        std::unique_ptr<CFVWindow> sample(fv::screens::MakeSampleWindow(&top));
        shots.emplace_back("framework-sample", Render(sample.get()));
    }
    UseResFile(file);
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
            if (root == 'view' || root == 'PgSm' || root == 'PgAd')
                continue;
        }
        const std::string label = "ppob-" + std::to_string(id) + "-" +
                                  SafeName(std::string(reinterpret_cast<char*>(name + 1), name[0]));
        try {
            std::unique_ptr<LWindow> window(LWindow::CreateWindow(id, &top));
            shots.emplace_back(label, Render(window.get()));
        } catch (const LException& e) {
            std::fprintf(stderr, "fvscreens: layout %d cannot be built (%ld)\n", id,
                         long(e.GetErrorCode()));
        }
    }
    // The scanning window on its advanced page (the layout loop above shows the simple one).
    try {
        std::unique_ptr<LWindow> window(LWindow::CreateWindow(128, &top));
        if (auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(3000)))
            tabs->SetValue(2);
        shots.emplace_back("main-window-advanced", Render(window.get()));
    } catch (const LException& e) {
        std::fprintf(stderr, "fvscreens: the scanning window cannot be built (%ld)\n",
                     long(e.GetErrorCode()));
    }
    CloseResFile(file);

    int failures = 0;
    std::string why;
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
    LCommander::SetTopCommander(nullptr);
    CFVWindow::Terminate();
    return failures == 0 ? 0 : 1;
}
