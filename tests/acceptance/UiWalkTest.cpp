// A walk through every window of the data source as a new user makes it: fvscan --ui on the
// emulated scanner on an X display of its own (Xvfb), each control clicked once through XTest
// in a sensible order, and for each a visible outcome looked for on the display: a menu or a
// window opens, the pixels of the area the control acts on change, a value is taken, a file is
// written. Where a control lies is read from the pane tree of the same layout, made here
// without a display; that tree also shows whether a control lies outside its parent or over a
// sibling. One line per control goes to the standard output: the control, what was expected,
// what happened, PASS or FAIL. Long (minutes on the emulated scanner): tools/ui-walk runs it.
#include "Geometry.h"
#include "Layouts.h"
#include "Screens.h"

#include "classlib/LControl.h"
#include "classlib/LView.h"
#include "classlib/LWindow.h"
#include "tools/fvscan/FvscanOnDisplay.h"
#include "tools/fvscan/ScreenPicture.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/window/CFarvellaUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace uiwalk {

using fv::test::Clock;
using fv::test::WaitFor;

using fv::screens::PaneIdText;
const auto IdText = PaneIdText;

// One line of the walk's table.
struct Line {
    std::string control, expected, happened;
    bool pass = false;
};

// A rectangle of a window's content, as the walk reads it off the display.
struct Area {
    int h = 0, v = 0, width = 0, height = 0;
};
Area AreaOf(const Rect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// How many pixels of an area are clearly coloured (the chart's colour patches).
size_t ColouredPixels(const std::vector<uint32_t>& pixels) {
    size_t n = 0;
    for (uint32_t p : pixels) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        n += std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }
    return n;
}

// A check box's or radio button's own box: its frame's left end.
Rect BoxOf(Rect r) {
    r.right = short(r.left + 14);
    return r;
}

// The upper arrow of a pair of little arrows.
Rect UpperArrow(Rect r) {
    r.bottom = short(r.top + (r.bottom - r.top) / 2 - 2);
    return r;
}

// Where the preview is shown, and the page, in the scanning window's content (layout 128).
constexpr Area kFrame{10, 43, 580, 560};
constexpr Area kPageArea{610, 42, 310, 516};

class UiWalk : public fv::test::FvscanOnDisplay {
protected:
    void SetUp() override {
        if (!std::getenv("FV_UI_WALK"))
            GTEST_SKIP() << "FV_UI_WALK is not set: tools/ui-walk runs the walk";
        FvscanOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The layouts are made here without a display; fvscan gets the test's own.
        unsetDisplay_.emplace("DISPLAY", std::nullopt);
        layouts_ = std::make_unique<fv::screens::LayoutSession>(FV_BUILD_TWAIN_DIR);
        std::string why;
        ASSERT_TRUE(layouts_->Open(&why)) << why;
        layouts_->RegisterIcons();
    }
    void TearDown() override {
        if (!layouts_) // skipped
            return;
        std::printf("\n%-44s %-46s %-46s %s\n", "CONTROL", "EXPECTED", "HAPPENED", "RESULT");
        size_t failed = 0;
        for (const Line& l : lines_) {
            std::printf("%-44s %-46s %-46s %s\n", l.control.c_str(), l.expected.c_str(),
                        l.happened.c_str(), l.pass ? "PASS" : "FAIL");
            failed += !l.pass;
        }
        std::printf("%zu controls, %zu failed\n", lines_.size(), failed);
        std::fflush(stdout);
        maps_.clear();
        layouts_.reset();
    }

    void Note(const std::string& control, const std::string& expected,
              const std::string& happened, bool pass) {
        lines_.push_back({control, expected, happened, pass});
        EXPECT_TRUE(pass) << control << ": expected " << expected << ", " << happened;
        if (!pass && main_ && !Ended())
            Picture(main_, std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                               .substr(0, 20) + "-fail-" + std::to_string(++failures_));
    }

    // The layout made without a display, as the walk's map of the window.
    LWindow* Map(ResIDT id) {
        std::unique_ptr<LWindow>& map = maps_[id];
        if (!map)
            map.reset(LWindow::CreateWindow(id, layouts_->Top()));
        return map.get();
    }

    // Every visible control of the tree lies inside its parent and over no visible sibling;
    // one line for each that does not, and one for the window.
    void CheckGeometry(LView* root, const std::string& window) {
        const std::vector<fv::screens::GeometryFault> faults = fv::screens::FindGeometryFaults(root);
        for (const fv::screens::GeometryFault& f : faults)
            Note(window + " " + IdText(f.pane->GetPaneID()),
                 "inside its parent, over no sibling", f.Describe(), false);
        if (faults.empty())
            Note(window + " (" + std::to_string(fv::screens::CountVisibleControls(root)) +
                     " controls)",
                 "each inside its parent, over no sibling", "so", true);
    }

    // Where a pane of a layout lies in its window's content.
    Rect Where(ResIDT layout, PaneIDT id) {
        LWindow* map = Map(layout);
        LPane* pane = map ? map->FindPaneByID(id) : nullptr;
        Rect r{};
        if (pane)
            pane->CalcPortFrameRect(r);
        return r;
    }
    Rect Where(PaneIDT id) { return Where(CFarvellaUI::kLayoutID, id); }

    // What the display shows.
    std::vector<uint32_t> Read(uint32_t window, const Area& a) {
        return probe->Pixels(window, a.h, a.v, a.width, a.height);
    }
    // The viewable top-level windows.
    std::set<uint32_t> Shown() {
        std::set<uint32_t> shown;
        for (uint32_t w : probe->Stacking())
            if (probe->Viewable(w))
                shown.insert(w);
        return shown;
    }
    // A window that was not shown before, once it shows (0 after the bound).
    uint32_t NewWindow(const std::set<uint32_t>& before, std::chrono::milliseconds bound) {
        uint32_t found = 0;
        const auto until = Clock::now() + bound;
        for (;;) {
            for (uint32_t w : Shown())
                if (!before.count(w))
                    found = w;
            if (found || Clock::now() >= until || Ended())
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Held still: the same pixels for half a second, within the bound.
    std::vector<uint32_t> Settled(uint32_t window, const Area& a, std::chrono::seconds bound) {
        std::vector<uint32_t> seen = Read(window, a);
        auto since = Clock::now();
        WaitFor(
            [&] {
                if (Ended())
                    return true;
                std::vector<uint32_t> now = Read(window, a);
                if (now != seen) {
                    seen = std::move(now);
                    since = Clock::now();
                    return false;
                }
                return Clock::now() - since > std::chrono::milliseconds(500);
            },
            bound);
        return seen;
    }
    // The user's click at a point of a window's content; the hand then rests on the window's
    // margin, so that no help tag covers what is looked at.
    void ClickAt(uint32_t window, int h, int v) {
        int x = 0, y = 0, width = 0, height = 0;
        probe->Geometry(window, &x, &y, &width, &height);
        probe->Click(x + h, y + v);
        probe->MovePointer(x + 4, y + height / 2);
    }
    void ClickOn(uint32_t window, const Rect& r) {
        ClickAt(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Closes a window as the user does, with its close box (the window manager's request), or
    // with a key for a modal one; false when it stays.
    bool Close(uint32_t window, const std::string& key = "") {
        if (key.empty())
            probe->RequestClose(window);
        else
            probe->Type(key);
        return WaitFor([&] { return Ended() || !probe->Viewable(window); }, std::chrono::seconds(10));
    }

    // Whether two readings of an area of `width` pixels across differ by more than a blinking
    // text caret, which changes pixels of one column only.
    static bool Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                       int width) {
        if (a.size() != b.size())
            return true;
        int column = -1;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            const int c = width > 0 ? int(i % size_t(width)) : 0;
            if (column >= 0 && c != column)
                return true;
            column = c;
        }
        return false;
    }
    // A control that changes an area of the window: clicked, the area must change (or, with
    // `same`, stay as it is: a dimmed control).
    void ExpectChange(const std::string& control, uint32_t window, const Rect& at, const Area& watched,
                      const std::string& expected, bool same = false,
                      std::chrono::seconds bound = std::chrono::seconds(30)) {
        const std::vector<uint32_t> before = Settled(window, watched, std::chrono::seconds(5));
        const std::set<uint32_t> shownBefore = Shown();
        // A click that the busy window kept out is made again, after a third of the bound.
        bool changed = false;
        for (int click = 0; click < (same ? 1 : 3) && !changed && !Ended(); ++click) {
            ClickOn(window, at);
            changed = WaitFor(
                [&] { return Ended() || Differ(Read(window, watched), before, watched.width); },
                same ? std::chrono::seconds(2) : std::max(bound / 3, std::chrono::seconds(10)));
        }
        changed = changed && !Ended();
        Settled(window, watched, std::chrono::seconds(10));
        std::string happened = changed ? "the area changed" : "nothing changed";
        // A window nobody expected (an alert, a confirmation) is named and answered.
        if (const uint32_t other = NewWindow(shownBefore, std::chrono::milliseconds(300))) {
            happened += "; \"" + probe->Title(other) + "\" opened";
            if (!Close(other, probe->OverrideRedirect(other) ? "Escape" : "Return"))
                Close(other);
        }
        Note(control, expected, happened, same ? !changed : changed);
    }
    // Preview: the button turns into Stop while it runs and back when it ends; the chart is in
    // the preview then. A question that comes first (a preview to be discarded) is answered Yes;
    // a user who sees nothing start clicks again. Windows that show while the preview runs (its
    // progress) are pictured.
    void ExpectPreview(const std::string& control, uint32_t window, const Rect& at,
                       size_t minColoured = 4000) {
        const Area button = AreaOf(at);
        const std::vector<uint32_t> idle = Settled(window, button, std::chrono::seconds(5));
        const std::vector<uint32_t> before = Read(window, kFrame);
        std::set<uint32_t> known = Shown();
        std::set<uint32_t> pictured;
        auto answerAndPicture = [&] { AnswerQuestions(control, known, pictured); };
        bool started = false;
        for (int click = 0; click < 3 && !started && !Ended(); ++click) {
            ClickOn(window, at);
            started = WaitFor(
                [&] {
                    answerAndPicture();
                    return Ended() || Read(window, button) != idle ||
                           Read(window, kFrame) != before;
                },
                std::chrono::seconds(click == 2 ? 30 : 15));
        }
        // Over when the chart is in and the button is Preview again.
        const bool ended =
            started && WaitFor(
                           [&] {
                               answerAndPicture();
                               return Ended() ||
                                      (Read(window, button) == idle &&
                                       ColouredPixels(Read(window, kFrame)) > minColoured &&
                                       Differ(Read(window, kFrame), before, kFrame.width));
                           },
                           std::chrono::seconds(400));
        const size_t coloured = ColouredPixels(Settled(window, kFrame, std::chrono::seconds(20)));
        std::string happened = !started ? "nothing started"
                               : !ended ? "the preview did not end"
                                        : std::to_string(coloured) + " coloured pixels in the preview";
        Note(control, minColoured ? "the chart appears in the preview" : "the preview comes in",
             happened, started && ended && coloured > minColoured && !Ended());
    }
    // Windows that showed since `known` was taken: a question (an alert, untitled, or a
    // confirmation) is answered with Return, as a user who goes on does; any other is pictured
    // once.
    void AnswerQuestions(const std::string& control, std::set<uint32_t>& known,
                         std::set<uint32_t>& pictured) {
        for (uint32_t w : Shown()) {
            if (known.count(w) || pictured.count(w) || probe->OverrideRedirect(w))
                continue;
            const std::string title = probe->Title(w);
            if (title.empty() || title == "Confirm") {
                Note(control + " question", "a question may come first",
                     "\"" + title + "\" asked, answered with Return", true);
                Picture(w, "question-" + std::to_string(lines_.size()));
                Close(w, "Return");
                known.insert(w);
                continue;
            }
            Picture(w, "window-" + std::to_string(lines_.size()) + "-" +
                           std::to_string(pictured.size() + 1));
            pictured.insert(w);
        }
    }
    // Scan: the host writes the file and fvscan ends. Questions on the way are answered; a
    // click that the busy window kept out (no window of the scan shows) is made again.
    void ExpectScan(const std::string& control, uint32_t window, const std::string& image,
                    std::chrono::seconds bound) {
        std::set<uint32_t> known = Shown();
        const std::set<uint32_t> initial = known;
        std::set<uint32_t> pictured;
        auto last = Clock::now() - std::chrono::hours(1);
        bool started = false;
        const bool ended = WaitFor(
            [&] {
                if (Ended())
                    return true;
                AnswerQuestions(control, known, pictured);
                // Started once a window of its own shows (its progress, a question).
                for (uint32_t w : Shown())
                    started = started || (!initial.count(w) && !probe->OverrideRedirect(w));
                if (!started && Clock::now() - last > std::chrono::seconds(20)) {
                    ClickOn(window, Where('Scan'));
                    last = Clock::now();
                }
                return false;
            },
            bound);
        const bool written = ended && std::filesystem::exists(image);
        Note(control, "the scan is written and the session ends",
             written ? "the file is written" : !started ? "nothing started" : "no file", written);
    }
    // A pop-up: its menu opens as a window of its own; Escape closes it with nothing chosen,
    // or Down and Return choose the item at position `choose` (1 the first).
    void ExpectMenu(const std::string& control, uint32_t window, const Rect& at,
                    int choose = 0) {
        const std::set<uint32_t> before = Shown();
        ClickOn(window, at);
        const uint32_t menu = NewWindow(before, std::chrono::seconds(5));
        if (!menu || !probe->OverrideRedirect(menu)) {
            Note(control, "its menu opens", menu ? "\"" + probe->Title(menu) + "\" opened" :
                                                   "no menu", false);
            if (menu)
                Close(menu, "Return");
            return;
        }
        if (choose > 0) {
            // The hand left the menu, so nothing is highlighted: the first Down takes the first
            // item, each further one the next.
            for (int k = 0; k < choose; ++k)
                probe->Type("Down");
            probe->Type("Return");
        } else {
            probe->Type("Escape");
        }
        const bool closed =
            WaitFor([&] { return Ended() || !probe->Viewable(menu); }, std::chrono::seconds(5));
        Note(control,
             choose > 0 ? "its menu opens; item " + std::to_string(choose) + " is chosen"
                        : "its menu opens",
             closed ? "the menu opened and closed" : "the menu stays open", closed);
    }
    // A control that opens a window: the window shows, with its title; the caller walks it and
    // closes it (or it is closed here when `close` is set).
    uint32_t ExpectWindow(const std::string& control, uint32_t window, const Rect& at,
                          const std::string& title, bool close = true,
                          std::chrono::seconds bound = std::chrono::seconds(15)) {
        std::set<uint32_t> before = Shown();
        ClickOn(window, at);
        uint32_t opened = 0;
        std::string seen;
        for (int questions = 0; questions < 3; ++questions) {
            opened = NewWindow(before, bound);
            // Nothing came: the busy window kept the click out, and the user clicks again.
            for (int again = 0; questions == 0 && !opened && again < 2 && !Ended(); ++again) {
                ClickOn(window, at);
                opened = NewWindow(before, bound);
            }
            // Help tags and menus are not windows of their own: one that shows meanwhile (the
            // tag of the control just clicked, while the busy window prepares its question) is
            // passed over and the wait goes on. No key is typed at it: the question may be in
            // front by then and would take the key as its answer.
            for (int tags = 0; opened && probe->OverrideRedirect(opened) && tags < 5 && !Ended();
                 ++tags) {
                before.insert(opened);
                opened = NewWindow(before, bound);
            }
            if (opened && probe->OverrideRedirect(opened))
                opened = 0;
            if (!opened)
                break;
            // A window may be mapped before its title is set.
            WaitFor(
                [&] {
                    seen = probe->Title(opened);
                    return seen == title || Ended();
                },
                std::chrono::seconds(5));
            if (seen == title || !probe->IsModalDialog(opened))
                break;
            // A question first (a confirmation): the user answers Yes and goes on.
            Note(control + " question", "a question may come first",
                 "\"" + seen + "\" asked, answered with Return", true);
            Picture(opened, "question-" + std::to_string(lines_.size()));
            Close(opened, "Return");
            before = Shown();
            before.insert(opened);
        }
        Note(control, "\"" + title + "\" opens", opened ? "\"" + seen + "\" opened" : "no window",
             opened && seen == title);
        // A modal window is left with Escape (its Cancel), any other with its close box.
        const bool modal = opened && probe->IsModalDialog(opened);
        if (opened && close && !Close(opened, modal ? "Escape" : "")) {
            Note(control + (modal ? " Escape" : " close box"), "\"" + seen + "\" closes",
                 "it stays", false);
            Close(opened, modal ? "" : "Escape");
        }
        return opened;
    }

    // The disclosure boxes of the advanced page's sections, read off the display: the
    // vertical runs of dark pixels, as tall as a box, in the column of the boxes' left edges
    // below the page's settings; their middles, top to bottom. The edge is looked for in the
    // columns where a box may start (its drawing may move it by a few pixels).
    std::vector<int> SectionBoxes(uint32_t window) {
        constexpr int kFirstColumn = 614, kLastColumn = 628, kTop = 300, kBottom = 556;
        const int width = kLastColumn - kFirstColumn + 1;
        const std::vector<uint32_t> columns =
            Settled(window, {kFirstColumn, kTop, width, kBottom - kTop}, std::chrono::seconds(5));
        std::vector<int> best;
        for (int c = 0; c < width; ++c) {
            std::vector<int> middles;
            int run = 0;
            for (int i = 0; i <= kBottom - kTop; ++i) {
                bool dark = false;
                if (i < kBottom - kTop) {
                    const uint32_t p = columns[size_t(i) * size_t(width) + size_t(c)];
                    dark = (int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF)) / 3 < 140;
                }
                if (dark) {
                    ++run;
                    continue;
                }
                if (run >= 9 && run <= 15)
                    middles.push_back(kTop + i - run / 2 - 1);
                run = 0;
            }
            if (middles.size() > best.size())
                best = std::move(middles);
        }
        return best;
    }
    // A section of pop-ups (automatic tone, sharpness, dust removal, fading and grain,
    // backlight): each of its pop-ups opens its menu. Its inner view starts 22 pixels below the
    // box's middle; the pop-ups lie 16 pixels in, 20 high, every 24 to 26 pixels.
    void WalkPopupSection(uint32_t window, const std::string& name, int box) {
        const std::vector<uint32_t> page = Settled(window, kPageArea, std::chrono::seconds(5));
        for (int k = 0; k < 2; ++k) {
            const int top = box + 13 + k * 25;
            const Rect popup{short(top), short(kPageArea.h + 16), short(top + 20),
                             short(kPageArea.h + 216)};
            // Only where the section shows a pop-up (a button face, not the page's plain
            // ground).
            const std::vector<uint32_t> face = Read(window, {popup.left + 20, top + 10, 1, 1});
            const std::vector<uint32_t> ground = Read(window, {kPageArea.h + 300, top + 10, 1, 1});
            if (face == ground)
                break;
            // A dimmed pop-up (its setting does not apply now) writes its text in grey and
            // opens nothing.
            if (Dimmed(window, popup))
                ExpectChange(name + " pop-up " + std::to_string(k + 1) + " (dimmed)", window,
                             popup, AreaOf(popup), "nothing", true);
            else
                ExpectMenu(name + " pop-up " + std::to_string(k + 1), window, popup);
        }
        (void)page;
    }
    // Whether a control's face shows no black text: its title is drawn grey while dimmed.
    bool Dimmed(uint32_t window, const Rect& r) {
        const std::vector<uint32_t> face =
            Read(window, {r.left + 6, r.top + 4, (r.right - r.left) * 2 / 3, r.bottom - r.top - 8});
        return std::none_of(face.begin(), face.end(), [](uint32_t p) {
            return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) < 80;
        });
    }
    // Threshold and calibration (layout 2003): Threshold... (dimmed but for black and white),
    // Calibrate, the calibrate-every-scan pop-up and Preferences...; the section's inner view
    // starts 28 below its top, the box's middle 15 below it.
    void WalkThresholdSection(uint32_t window, int box) {
        const int inner = box - 15 + 28;
        auto at = [&](int h, int v, int width, int height) {
            return Rect{short(inner + v), short(kPageArea.h + h), short(inner + v + height),
                        short(kPageArea.h + h + width)};
        };
        ExpectWindow("section 'TnBW' Threshold...", window, at(16, 0, 134, 20), "Threshold");
        const uint32_t calibration =
            ExpectWindow("section 'caLi' Calibrate", window, at(156, 0, 134, 20), "Calibration",
                         false, std::chrono::seconds(40));
        if (calibration) {
            const bool ends = WaitFor([&] { return Ended() || !probe->Viewable(calibration); },
                                      std::chrono::seconds(120));
            Note("calibration progress", "closes when the calibration ends",
                 ends ? "it closed" : "it stays", ends);
        }
        ExpectMenu("section 'scCa' calibrate every scan", window, at(16, 26, 200, 20));
        if (const uint32_t prefs = ExpectWindow("section 'Pref' Preferences...", window,
                                                at(16, 52, 134, 20), "Preferences", false))
            WalkPreferences(prefs);
    }
    // The preferences window, page by page; Cancel at the end leaves the settings as they were.
    void WalkPreferences(uint32_t prefs) {
        constexpr ResIDT kPrefs = 133;
        LWindow* map = Map(kPrefs);
        auto* tabs = map ? dynamic_cast<CFVTabsControl*>(map->FindPaneByID(4000)) : nullptr;
        if (!tabs) {
            Note("preferences", "a map of its layout", "none", false);
            return;
        }
        const Area whole{0, 0, 520, 420};
        const char* names[] = {"General", "Scanning", "Color", "Scanner"};
        const std::vector<std::vector<PaneIDT>> controls = {
            {'aPTA', 'aPTN', 'aPTC', 'aCRO', 'auTo', 'aAuQ'},
            {'pBit', 'BigB', 'MedB', 'FinS'},
            // Recommended first: ColorSync profiles, chosen last, lets the profiles be chosen.
            {'aCSR', 'aCSC'},
            {'OfSp'}};
        for (int page = 1; page <= 4; ++page) {
            Rect tab{};
            tabs->GetImp()->GetTabButtonByIndex(page)->CalcPortFrameRect(tab);
            tabs->SetValue(page);
            if (page > 1)
                ExpectChange(std::string("preferences tab ") + names[page - 1], prefs, tab, whole,
                             "its page shows");
            CheckGeometry(map, std::string("preferences, ") + names[page - 1]);
            Settled(prefs, whole, std::chrono::seconds(10));
            Picture(prefs, std::string("preferences-") + names[page - 1]);
            for (PaneIDT id : controls[size_t(page - 1)])
                ExpectChange("preferences " + IdText(id), prefs,
                             id == 'OfSp' ? UpperArrow(Where(kPrefs, id)) : BoxOf(Where(kPrefs, id)),
                             AreaOf(Where(kPrefs, id == 'OfSp' ? 'OfEd' : id)),
                             "its value changes");
            // Dimmed here: the tone is adjusted automatically under the recommended colour
            // setting, a scan without the window is the host's to ask for, and this scanner
            // has no silent mode.
            for (auto [dimmedPage, id] : {std::pair{1, 'aATA'}, {1, 'aCoD'}, {2, 'SiCk'}})
                if (dimmedPage == page)
                    ExpectChange("preferences " + IdText(id) + " (dimmed)", prefs,
                                 BoxOf(Where(kPrefs, id)), AreaOf(Where(kPrefs, id)),
                                 "nothing", true);
            if (page == 2) {
                ExpectWindow("preferences 'TmpB' Choose...", prefs, Where(kPrefs, 'TmpB'),
                             "Choose", true);
            }
            if (page == 3) {
                for (PaneIDT id : {'aSou', 'aTar'})
                    ExpectMenu("preferences " + IdText(id), prefs, Where(kPrefs, id));
            }
            if (page == 4) {
                if (const uint32_t test = ExpectWindow("preferences 'Test' Test Scanner...", prefs,
                                                       Where(kPrefs, 'Test'), "Scanner Test",
                                                       false)) {
                    constexpr ResIDT kTest = 205;
                    const Area closeButton = AreaOf(Where(kTest, 'Clos'));
                    const std::vector<uint32_t> closeEnabled =
                        Settled(test, closeButton, std::chrono::seconds(10));
                    Picture(test, "scanner-test");
                    ExpectChange("scanner test 'Star' Start", test, Where(kTest, 'Star'),
                                 {0, 0, 380, 150}, "the test starts", false,
                                 std::chrono::seconds(30));
                    // The buttons come back when the test is over.
                    const bool over = WaitFor(
                        [&] { return Ended() || Read(test, closeButton) == closeEnabled; },
                        std::chrono::seconds(240));
                    Note("scanner test result", "the test ends and says how it went",
                         over ? "it ended" : "still testing after 4 minutes", over);
                    Picture(test, "scanner-test-done");
                    ClickOn(test, Where(kTest, 'Clos'));
                    const bool gone = WaitFor([&] { return Ended() || !probe->Viewable(test); },
                                              std::chrono::seconds(10));
                    Note("scanner test 'Clos' Close", "the dialog closes",
                         gone ? "it closed" : "it stays", gone);
                }
            }
        }
        ClickOn(prefs, Where(kPrefs, 'pfCL'));
        const bool gone =
            WaitFor([&] { return Ended() || !probe->Viewable(prefs); }, std::chrono::seconds(10));
        Note("preferences 'pfCL' Cancel", "the window closes", gone ? "it closed" : "it stays",
             gone);
    }
    // The window's picture in the build tree's screens/.
    void Picture(uint32_t window, const std::string& name) {
        int x = 0, y = 0, width = 0, height = 0;
        if (probe->Geometry(window, &x, &y, &width, &height))
            fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/ui-walk-" + name + ".png",
                                   Read(window, {0, 0, width, height}), width, height);
    }

    std::vector<Line> lines_;
    std::optional<fv::test::ScopedEnv> unsetDisplay_;
    std::unique_ptr<fv::screens::LayoutSession> layouts_;
    std::map<ResIDT, std::unique_ptr<LWindow>> maps_;
    uint32_t main_ = 0; // the scanning window, pictured at each failure
    int failures_ = 0;
};


TEST_F(UiWalk, EveryControlOfTheFlatbedWindowsDoesWhatItSays) {
    const std::string image = out / "walk.tif";
    ASSERT_TRUE(Start({"--ui", "-o", image}));
    const uint32_t main = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(main, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    main_ = main;
    Settled(main, kPageArea, std::chrono::seconds(60));

    // The map: the window with its simple page, then its advanced page.
    LWindow* map = Map(CFarvellaUI::kLayoutID);
    ASSERT_NE(map, nullptr);
    CheckGeometry(map, "main window, simple page");
    auto* tabs = dynamic_cast<CFVTabsControl*>(map->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);

    // ---- The simple page.
    for (PaneIDT id : {'sIms', 'sPps'})
        ExpectMenu("simple page " + IdText(id), main, Where(id));
    if (uint32_t wizard = ExpectWindow("simple page 'MuPh' Multi-Photo...", main, Where('MuPh'),
                                       "Scan Several Photos", false)) {
        constexpr ResIDT kWizard = 201;
        CheckGeometry(Map(kWizard), "multi-photo wizard");
        Picture(wizard, "multi-photo");
        ExpectMenu("multi-photo 'Mudb'", wizard, Where(kWizard, 'Mudb'));
        // The flatbed's group: its resolutions and descreening (the film group's buttons are
        // hidden until a film source is chosen).
        for (PaneIDT id : {'mRs1', 'mRs2', 'mMag'})
            ExpectChange("multi-photo " + IdText(id), wizard, BoxOf(Where(kWizard, id)),
                         AreaOf(Where(kWizard, id)), "the button is set");
        ClickOn(wizard, Where(kWizard, 'MuNo'));
        const bool gone = WaitFor([&] { return Ended() || !probe->Viewable(wizard); },
                                  std::chrono::seconds(10));
        Note("multi-photo 'MuNo' Exit", "the wizard closes", gone ? "it closed" : "it stays",
             gone);
        if (!gone)
            Close(wizard);
    }
    ExpectPreview("simple page 'Prev' Preview", main, Where('Prev'));
    Picture(main, "simple-preview");
    // A fixed output size, then turned: the crop frame follows.
    ExpectMenu("simple page 'sOsz'", main, Where('sOsz'), 2);
    Settled(main, kFrame, std::chrono::seconds(10));
    Picture(main, "simple-size");
    ExpectChange("simple page 'sAsp' W/H", main, Where('sAsp'), kFrame,
                 "the crop frame turns");
    {
        auto* simpleTools = map->FindPaneByID('SToo');
        ASSERT_NE(simpleTools, nullptr);
        simpleTools->Show();
        map->FindPaneByID('Tool')->Hide();
        for (auto [id, what] : {std::pair{'SAuC', "the crop frame is set around the chart"},
                                {'SMir', "the preview is mirrored"},
                                {'St27', "the preview turns left"},
                                {'St90', "the preview turns right"}})
            ExpectChange("simple tool " + IdText(id), main, Where(id), kFrame, what);
        ExpectWindow("simple tool 'StIf'", main, Where('StIf'), "Information");
        ExpectChange("simple tool 'SThu' (flatbed)", main, Where('SThu'), kFrame,
                     "dimmed on the flatbed: nothing", true);
        map->FindPaneByID('Tool')->Show();
        simpleTools->Hide();
    }

    // ---- The advanced page.
    {
        Rect tab{};
        tabs->GetImp()->GetTabButtonByIndex(2)->CalcPortFrameRect(tab);
        ExpectChange("tab 'Advanced'", main, tab, kPageArea, "the advanced page shows");
    }
    tabs->SetValue(2);
    CheckGeometry(map, "main window, advanced page");
    Picture(main, "advanced");

    // The tools of the advanced tool bar.
    ExpectChange("tool 'NePo'", main, Where('NePo'), kFrame, "the preview is inverted");
    ExpectChange("tool 'NePo' again", main, Where('NePo'), kFrame, "the preview is as before");
    for (auto [id, what] : {std::pair{'AuCr', "the crop frame is set around the chart"},
                            {'Mirr', "the preview is mirrored"},
                            {'t270', "the preview turns left"},
                            {'t 90', "the preview turns right"}})
        ExpectChange("tool " + IdText(id), main, Where(id), kFrame, what);
    // Rulers go with a free crop only: under the fixed size chosen on the simple page the tool
    // is dimmed (it is tried again below, once the crop is free).
    ExpectChange("tool 'tRlr' (fixed size)", main, Where('tRlr'), kFrame,
                 "dimmed under a fixed size: nothing", true);
    ExpectWindow("tool 'tIfo'", main, Where('tIfo'), "Information");
    ExpectChange("tool 'ThuB' (flatbed)", main, Where('ThuB'), kFrame,
                 "dimmed on the flatbed: nothing", true);
    ExpectChange("tool 'tZom'", main, Where('tZom'), AreaOf(Where('tZom')),
                 "the zoom tool is chosen");
    ExpectChange("preview clicked with the zoom tool", main,
                 Rect{short(kFrame.v + 100), short(kFrame.h + 150), short(kFrame.v + 101),
                      short(kFrame.h + 151)},
                 kFrame, "the preview is enlarged");
    ExpectChange("tool 'tMvI'", main, Where('tMvI'), AreaOf(Where('tMvI')),
                 "the hand tool is chosen");
    ExpectChange("tool 'tCrp'", main, Where('tCrp'), AreaOf(Where('tCrp')),
                 "the crop tool is chosen");

    // The page's own settings.
    for (PaneIDT id : {'aIms', 'aCMd', 'aPSz', 'aRes', 'SOSz', 'aUnt'})
        ExpectMenu("advanced page " + IdText(id), main, Where(id));
    // The fixed size chosen on the simple page is the page's too: the scale is the size's.
    // Free crop gives the crop and the scale to the user.
    ExpectMenu("advanced page 'SOSz' free crop", main, Where('SOSz'), 1);
    Settled(main, kPageArea, std::chrono::seconds(20));
    ExpectChange("tool 'tRlr'", main, Where('tRlr'), kFrame, "rulers along the preview");
    ExpectChange("tool 'tRlr' again", main, Where('tRlr'), kFrame, "the rulers go");
    ExpectChange("advanced page 'KPro' Keep ratio", main, BoxOf(Where('KPro')),
                 AreaOf(Where('KPro')), "the box is ticked");
    ExpectChange("advanced page 'MuCp' Multiple Crop Start", main, Where('MuCp'), kFrame,
                 "a crop frame around each photo");
    // Multiple crop takes a while: Reset is offered once it is in force, Start again once it
    // has ended.
    auto offered = [&](PaneIDT id, const std::string& control, const std::string& expected) {
        const bool on = WaitFor([&] { return Ended() || !Dimmed(main, Where(id)); },
                                std::chrono::seconds(60));
        Note(control, expected, on ? "so" : "still dimmed after a minute", on && !Ended());
    };
    offered('RsMc', "advanced page multiple crop in force", "Reset offered");
    {
        // A click that the busy window kept out is made again.
        const std::vector<uint32_t> before = Settled(main, kFrame, std::chrono::seconds(10));
        bool changed = false;
        for (int k = 0; k < 3 && !changed && !Ended(); ++k) {
            ClickOn(main, Where('RsMc'));
            changed = WaitFor(
                [&] { return Ended() || Differ(Read(main, kFrame), before, kFrame.width); },
                std::chrono::seconds(20));
        }
        Note("advanced page 'RsMc' Multiple Crop Reset", "one crop frame again",
             changed ? "the area changed" : "nothing changed", changed && !Ended());
    }
    offered('MuCp', "advanced page multiple crop ended", "Start offered again");
    ExpectChange("advanced page 'arSc' scale arrow up", main, UpperArrow(Where('arSc')),
                 AreaOf(Where('aSca')), "the scale grows");
    Picture(main, "advanced-settings");

    // The sections, from the lowest up, so that opening one moves none still to be walked.
    std::vector<int> boxes = SectionBoxes(main);
    Note("advanced page sections", "disclosure boxes below the settings",
         std::to_string(boxes.size()) + " found", !boxes.empty());
    for (size_t i = boxes.size(); i-- > 0;) {
        const int y = boxes[i];
        const bool last = i + 1 == boxes.size();
        const std::string name = "section " + std::to_string(i + 1) + " of " +
                                 std::to_string(boxes.size());
        const Rect box{short(y - 5), short(kPageArea.h + 8), short(y + 5), short(kPageArea.h + 18)};
        ExpectChange(name + " disclosure", main, box, kPageArea, "the section opens");
        Picture(main, "section-" + std::to_string(i + 1));
        if (last)
            WalkThresholdSection(main, y);
        else
            WalkPopupSection(main, name, y);
        ExpectChange(name + " disclosure again", main, box, kPageArea, "the section closes");
    }

    // The window's buttons.
    // (The calibration above discarded the preview.)
    ExpectPreview("button 'PrvB' Preview", main, Where('PrvB'));
    ExpectChange("button 'ZomB' Zoom", main, Where('ZomB'), kFrame,
                 "a preview of the crop", false, std::chrono::seconds(300));
    Settled(main, kFrame, std::chrono::seconds(120));
    ExpectChange("button 'Cler' Clear", main, Where('Cler'), kFrame,
                 "the preview is removed");
    ExpectPreview("button 'PrvB' Preview again", main, Where('PrvB'));
    Picture(main, "advanced-preview");

    ExpectScan("button 'Scan'", main, image, std::chrono::seconds(300));
}

// The film views: the adapter attached, colour negative film chosen on the advanced page, a
// preview of the strip, the thumbnails and back, the film size, Scan.
TEST_F(UiWalk, EveryControlOfTheFilmViewsDoesWhatItSays) {
    fv::test::ScopedEnv adapter("FV_EMULATOR_ADAPTER", "attached");
    const std::string image = out / "film.tif";
    ASSERT_TRUE(Start({"--ui", "-o", image}));
    const uint32_t main = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(main, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    main_ = main;
    Settled(main, kPageArea, std::chrono::seconds(60));
    LWindow* map = Map(CFarvellaUI::kLayoutID);
    ASSERT_NE(map, nullptr);
    auto* tabs = dynamic_cast<CFVTabsControl*>(map->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    {
        Rect tab{};
        tabs->GetImp()->GetTabButtonByIndex(2)->CalcPortFrameRect(tab);
        ExpectChange("film: tab 'Advanced'", main, tab, kPageArea, "the advanced page shows");
    }
    tabs->SetValue(2);
    const std::vector<uint32_t> paperRow = Read(main, AreaOf(Where('aPSz')));
    ExpectMenu("film: 'aIms' colour negative film", main, Where('aIms'), 2);
    // The lamp is switched and the page turns to film: the film size takes the paper size's
    // place once the adapter is ready. Only then does the user preview.
    const bool film = WaitFor(
        [&] {
            return Ended() || Read(main, AreaOf(Where('aPSz'))) != paperRow;
        },
        std::chrono::seconds(180));
    Note("film: the page for film", "the film size in the paper size's place",
         film ? "so" : "not after 3 minutes", film && !Ended());
    Settled(main, kPageArea, std::chrono::seconds(30));
    Picture(main, "film-chosen");
    const std::set<uint32_t> beforePreview = Shown();
    ExpectPreview("film: button 'PrvB' Preview", main, Where('PrvB'), 0);
    Picture(main, "film-preview");
    {
        // What else the preview put on the screen (a window of frames).
        std::string others;
        for (uint32_t w : Shown())
            if (!beforePreview.count(w) && !probe->OverrideRedirect(w)) {
                others += "\"" + probe->Title(w) + "\" ";
                Picture(w, "film-preview-window");
            }
        Note("film: windows after the preview", "(what shows)",
             others.empty() ? "none" : others, true);
    }
    // The preview shows the frames side by side, the first one checked. The tool shows the
    // strip as one picture of the same preview, its frames in their colours, and again the
    // frames' view, made anew from that preview without another one.
    ExpectChange("film: tool 'ThuB'", main, Where('ThuB'), kFrame, "the strip", false,
                 std::chrono::seconds(300));
    {
        // The strip may show for a moment before its picture is drawn.
        size_t coloured = 0;
        WaitFor(
            [&] {
                coloured = ColouredPixels(Settled(main, kFrame, std::chrono::seconds(10)));
                return Ended() || coloured > 500;
            },
            std::chrono::seconds(120));
        Note("film: the strip's picture", "the strip's frames in their colours",
             std::to_string(coloured) + " coloured pixels", coloured > 500 && !Ended());
    }
    Picture(main, "film-strip");
    ExpectChange("film: tool 'ThuB' again", main, Where('ThuB'), kFrame,
                 "the frames' view again", false, std::chrono::seconds(120));
    {
        size_t coloured = 0;
        WaitFor(
            [&] {
                coloured = ColouredPixels(Settled(main, kFrame, std::chrono::seconds(10)));
                return Ended() || coloured > 2000;
            },
            std::chrono::seconds(240));
        Note("film: the frames again", "the frames' thumbnails, with no new preview",
             std::to_string(coloured) + " coloured pixels", coloured > 2000 && !Ended());
    }
    Picture(main, "film-frames-from-strip");
    // The film size pop-up shows in the paper size's place.
    if (Dimmed(main, Where('aPSz')))
        ExpectChange("film: 'aFSz' film size (dimmed)", main, Where('aPSz'),
                     AreaOf(Where('aPSz')), "nothing", true);
    else
        ExpectMenu("film: 'aFSz' film size", main, Where('aPSz'));
    ExpectScan("film: button 'Scan'", main, image, std::chrono::seconds(400));
}

// Calibrate, ten times over, each after a preview so that the question comes first: one click
// each, as a user who waits for the window to answer makes it. Each click must bring the
// question, the answer the progress dialog, and the dialog must go when the scanner is done.
// Not part of the walk (tools/ui-walk runs UiWalk.* only); run it with
// --gtest_filter='UiWalkCalibration.*'.
using UiWalkCalibration = UiWalk;

TEST_F(UiWalkCalibration, EachClickOnCalibrateAsksThenShowsItsDialog) {
    ASSERT_TRUE(Start({"--ui", "-o", out / "calibrate.tif"}));
    const uint32_t main = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(main, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    main_ = main;
    Settled(main, kPageArea, std::chrono::seconds(60));
    LWindow* map = Map(CFarvellaUI::kLayoutID);
    ASSERT_NE(map, nullptr);
    auto* tabs = dynamic_cast<CFVTabsControl*>(map->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    {
        Rect tab{};
        tabs->GetImp()->GetTabButtonByIndex(2)->CalcPortFrameRect(tab);
        ExpectChange("tab 'Advanced'", main, tab, kPageArea, "the advanced page shows");
    }
    tabs->SetValue(2);
    const std::vector<int> boxes = SectionBoxes(main);
    ASSERT_FALSE(boxes.empty()) << "no section on the advanced page";
    const int y = boxes.back();
    ExpectChange("threshold section disclosure", main,
                 Rect{short(y - 5), short(kPageArea.h + 8), short(y + 5), short(kPageArea.h + 18)},
                 kPageArea, "the section opens");
    const int inner = y - 15 + 28;
    const Rect calibrate{short(inner), short(kPageArea.h + 156), short(inner + 20),
                         short(kPageArea.h + 290)};
    for (int round = 1; round <= 10 && !Ended(); ++round) {
        const std::string name = "calibration " + std::to_string(round);
        ExpectPreview(name + ": Preview", main, Where('PrvB'));
        Settled(main, kPageArea, std::chrono::seconds(20));
        // One click; the question must come from it.
        const std::set<uint32_t> before = Shown();
        ClickOn(main, calibrate);
        uint32_t question = NewWindow(before, std::chrono::seconds(30));
        Note(name + ": 'caLi' clicked once", "the question to discard the preview",
             question ? "\"" + probe->Title(question) + "\" asked" : "nothing came",
             question != 0 && !probe->OverrideRedirect(question));
        if (!question)
            continue;
        Close(question, "Return");
        std::set<uint32_t> known = Shown();
        known.insert(question);
        uint32_t dialog = NewWindow(known, std::chrono::seconds(30));
        std::string title;
        WaitFor([&] { return Ended() || (title = dialog ? probe->Title(dialog) : "") == "Calibration"; },
                std::chrono::seconds(5));
        Note(name + ": answered Yes", "\"Calibration\" shows while the scanner calibrates",
             dialog ? "\"" + title + "\" opened" : "nothing came", title == "Calibration");
        if (!dialog)
            continue;
        const bool ends =
            WaitFor([&] { return Ended() || !probe->Viewable(dialog); }, std::chrono::seconds(120));
        Note(name + ": calibration progress", "closes when the calibration ends",
             ends ? "it closed" : "it stays", ends && !Ended());
    }
}

} // namespace uiwalk
