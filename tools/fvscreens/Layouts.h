// The data source's layouts made without the source: the class library's and the source's
// classes registered as the scan controller registers them, the framework's window groups, a top
// commander that is also the event dispatcher, the framework's resource file open and current,
// and (when asked) the controller's icons registered. fvscreens draws the windows made this way,
// the window walk reads their pane trees to find where the scanning window's controls are, and
// the window benchmarks build their windows in it.
#pragma once

#include "Screens.h"

#include "classlib/LCommander.h"
#include "classlib/LEventDispatcher.h"
#include "toolbox/Resources.h"

#include <memory>
#include <string>

class CIconDB;
class LWindow;

namespace fv::screens {

class LayoutSession {
public:
    // The resource file of the framework inside the TWAIN folder `twainDir`; Open() says
    // whether it could be read, with the reason in `why`.
    explicit LayoutSession(const std::string& twainDir);
    // The TWAIN folder FV_TWAIN_DIR names.
    LayoutSession();
    ~LayoutSession();
    LayoutSession(const LayoutSession&) = delete;
    LayoutSession& operator=(const LayoutSession&) = delete;

    // Opens the file, makes it current and registers the classes; again after a data source
    // that ran in the session closed the file and undid the registrations as it went.
    bool Open(std::string* why);
    // The icons the controller registers at its start (the expand switch's and the tone
    // windows'), from the framework's file.
    void RegisterIcons();
    class TopCommander : public LCommander, public LEventDispatcher {};
    TopCommander* Top() { return &top_; }
    ResFileRefNum File() const { return file_; }
    // The framework's resource file inside a TWAIN folder.
    static std::string ResourcePath(const std::string& twainDir);

private:
    void Register();

    TopCommander top_;
    std::string path_;
    ResFileRefNum file_ = kResFileNotOpened;
    std::unique_ptr<CIconDB> icons_;
};

// The window shown and drawn, as a picture with its frame.
Image RenderWindow(LWindow* window);

// Fills a window made from layout `id` the way the source fills it before it shows it: the
// scanner's name in the scanner test's title; in the general confirmation, whose question its
// caller gives, the large-scan question (one the source asks). Other windows stay as made.
void FillAsTheSourceDoes(LWindow* window, ResIDT id, LCommander* top);

} // namespace fv::screens
