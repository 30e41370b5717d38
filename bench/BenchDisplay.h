// One X server (Xvfb) and presenter of the benchmark program's own, shared by every run that
// puts pixels on a display.
#pragma once

#include "support/XServer.h"
#include "toolbox/X11Presenter.h"

#include <memory>
#include <string>

namespace fv::bench {

struct Display {
    std::unique_ptr<fv::test::XvfbServer> server;
    std::unique_ptr<fv::windows::X11Presenter> presenter;
    std::string why;

    Display() {
        server = fv::test::XvfbServer::Start(&why, "1600x1600x24");
        if (server)
            presenter = fv::windows::X11Presenter::Open(server->DisplayName().c_str(), &why);
    }
};

inline Display& SharedDisplay() {
    static Display display;
    return display;
}

} // namespace fv::bench
