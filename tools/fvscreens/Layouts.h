// The data source's layouts made without a display: the class library's and the source's
// classes registered, a top commander, the framework's resource file open and current and the
// controller's icons registered. fvscreens draws the windows made this way; the window walk
// reads their pane trees to find where the scanning window's controls are.
#pragma once

#include "classlib/LCommander.h"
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
    ~LayoutSession();
    LayoutSession(const LayoutSession&) = delete;
    LayoutSession& operator=(const LayoutSession&) = delete;

    bool Open(std::string* why);
    // The icons the controller registers at its start (the expand switch's and the tone
    // windows'), from the framework's file.
    void RegisterIcons();
    LCommander* Top() { return &top_; }
    ResFileRefNum File() const { return file_; }
    // The framework's resource file inside a TWAIN folder.
    static std::string ResourcePath(const std::string& twainDir);

private:
    class TopCommander : public LCommander {};
    TopCommander top_;
    std::string path_;
    ResFileRefNum file_ = kResFileNotOpened;
    std::unique_ptr<CIconDB> icons_;
};

// Fills a window made from layout `id` the way the source fills it before it shows it: the
// scanner's name in the scanner test's title; in the general confirmation, whose question its
// caller gives, the large-scan question (one the source asks). Other windows stay as made.
void FillAsTheSourceDoes(LWindow* window, ResIDT id, LCommander* top);

} // namespace fv::screens
