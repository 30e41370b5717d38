// The information window built from its layout, its lines answered by providers the test
// plays. Heights by hand: the window's text traits (16010) are 10 points, so a line of text is
// 10 + 4 = 14 high and a line 14 + 4, a separator 3 + 4, with 6 pixels above and below.
#include "ui/framework/DialogFixture.h"

#include "Screens.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/ScreenPng.h"
#include "toolbox/QuickDrawText.h"
#include "ui/framework/CInfoWindow.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using fv::test::Descriptor;
using fv::test::DialogFixture;

// The three flags take kInfoHide, kInfoDim and kInfoTruncate; 0 means shown, enabled and wrapped.
struct Answer {
    std::string label;
    std::string value;
    long hide = 0, dim = 0, truncate = 0;
};

// Plays the data source of the window. It answers from a map the test may change at any time, but
// a change shows just after the next update of its tag.
class Provider : public CInfoProvider {
public:
    bool GetInfo(EInfoTag tag, StringPtr label, StringPtr value, long* hide, long* dim,
                 long* truncate) override {
        // Noted before the lookup, so questions it cannot answer are counted too.
        asked.push_back(tag);
        auto it = answers.find(tag);
        if (it == answers.end())
            return false;
        // Called for known tags alone, and before the answer is written, so a test can start
        // further updates from within a question.
        if (onAsk)
            onAsk(tag);
        fv::pstr::FromC(it->second.label.c_str(), label);
        fv::pstr::FromC(it->second.value.c_str(), value);
        *hide = it->second.hide;
        *dim = it->second.dim;
        *truncate = it->second.truncate;
        return true;
    }
    std::map<EInfoTag, Answer> answers;
    std::vector<EInfoTag> asked;
    std::function<void(EInfoTag)> onAsk;
};

constexpr int kText = 14;
constexpr int kLine = kText + 4;
constexpr int kSeparator = 7;
// 12 for the space above and below, 28 * 18 = 504 for the lines and 4 * 7 = 28 for the separators:
// 544.
constexpr int kAllLines = 12 + 28 * kLine + 4 * kSeparator;

class CInfoWindowTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        window_ = dynamic_cast<CInfoWindow*>(LWindow::CreateWindow(142, &Iop()));
        ASSERT_NE(window_, nullptr);
        EXPECT_EQ(CInfoWindow::GetInfoWindow(), window_);
        // The provider without answers comes first, so each answer the tests see has been passed
        // on to the second one.
        window_->AddInfoProvider(&empty_);
        window_->AddInfoProvider(&provider_);
        // Builds the lines without asking the providers; the tests that count questions start from
        // zero.
        window_->SetupInfo();
    }
    // A line's pane ID is its tag. Inside the line, 'titl' holds the label and 'text' the value,
    // so those IDs repeat and must be looked up from the line and not from the window.
    LPane* Line(EInfoTag tag) { return window_->FindPaneByID(PaneIDT(tag)); }
    std::string Value(EInfoTag tag) { return Descriptor(Line(tag)->FindPaneByID('text')); }
    std::string Label(EInfoTag tag) { return Descriptor(Line(tag)->FindPaneByID('titl')); }
    SInt16 ContentHeight() { return Size(window_->FindPaneByID('infV')).height; }

    Provider empty_; // answers nothing: the next provider is asked
    Provider provider_;
    CInfoWindow* window_ = nullptr;
};

TEST_F(CInfoWindowTest, SetupBuildsEveryLineAndFitsTheWindowToThem) {
    EXPECT_EQ(window_->GetLabelWidth(), 150);
    EXPECT_EQ(ContentHeight(), kAllLines);
    EXPECT_EQ(Size(window_).height, kAllLines);
    // The second group's first line sits below the first group's three and a separator.
    EXPECT_EQ(Top(Line('iSrc')) - Top(window_->FindPaneByID('infV')), 6 + 3 * kLine + kSeparator);
    EXPECT_EQ(Size(Line('Colr')->FindPaneByID('titl')).width, 150);
    // The value column takes what the label leaves of the line's 316 pixels: 166.
    EXPECT_EQ(Size(Line('Colr')->FindPaneByID('text')).width, 316 - 150);
}

TEST_F(CInfoWindowTest, ProvidersAnswerInOrderAndUnknownTagsChangeNothing) {
    provider_.answers['Colr'] = {"Color mode:", "Color"};
    window_->UpdateInfo('Colr');
    EXPECT_EQ(Label('Colr'), "Color mode:");
    EXPECT_EQ(Value('Colr'), "Color");
    // The empty provider was asked once, and first; SetupInfo had not asked it anything.
    EXPECT_EQ(empty_.asked, std::vector<EInfoTag>{'Colr'});

    window_->UpdateInfo('Reso'); // nobody knows it
    EXPECT_EQ(Value('Reso'), "");
    provider_.answers['Unit'] = {"", "inches"}; // known, but without a line
    window_->UpdateInfo('Unit');
    // 'Unit' is asked for although no pane shows it, since a provider may use the question to
    // update other lines.
    EXPECT_EQ(provider_.asked.back(), EInfoTag('Unit'));
    EXPECT_EQ(ContentHeight(), kAllLines);

    window_->UpdateInfo(kInfoTagAll);
    // Three questions came from the single updates, including 'Reso', which got no answer. The
    // full update adds 28, one for each line.
    EXPECT_EQ(provider_.asked.size(), 3u + 28u);
}

TEST_F(CInfoWindowTest, HidingAGroupsLinesHidesItsSeparatorAndClosesTheGap) {
    // These two lines share a group. Hiding the first takes 18 from 544 and leaves 526; hiding the
    // second takes 18 and the separator's 7 more and leaves 501.
    provider_.answers['ColS'] = {"Color setting:", "None", kInfoHide};
    provider_.answers['SiCK'] = {"Silent mode:", "Off", kInfoHide};
    window_->UpdateInfo('ColS');
    EXPECT_EQ(ContentHeight(), kAllLines - kLine);
    window_->UpdateInfo('SiCK');
    EXPECT_EQ(ContentHeight(), kAllLines - 2 * kLine - kSeparator);
    EXPECT_FALSE(Line('SiCK')->IsVisibleSelf());

    provider_.answers['SiCK'].hide = 0;
    window_->UpdateInfo('SiCK');
    // The separator comes back with the first visible line of its group, so 'SiCK' alone brings
    // the height back to 526.
    EXPECT_EQ(ContentHeight(), kAllLines - kLine);
    EXPECT_TRUE(Line('SiCK')->IsVisibleSelf());
    // The line sits right below the separator, where 'ColS' would be.
    EXPECT_EQ(Top(Line('SiCK')), Top(Line('ColS')));
}

TEST_F(CInfoWindowTest, DimmedLinesAreDisabledAndLongValuesWrapOrTruncate) {
    const std::string longValue =
        "A very long output size name that cannot fit into the value column at all";
    // The same long text goes to both lines; just the truncate flag of 'OpSn' makes them differ in
    // height.
    provider_.answers['OpSn'] = {"Output size:", longValue, 0, kInfoDim, kInfoTruncate};
    provider_.answers['oWid'] = {"Width:", longValue};
    window_->UpdateInfo('OpSn');
    window_->UpdateInfo('oWid');
    EXPECT_FALSE(Line('OpSn')->FindPaneByID('text')->IsEnabled());
    EXPECT_FALSE(Line('OpSn')->FindPaneByID('titl')->IsEnabled());
    const std::string truncated = Value('OpSn');
    ASSERT_GT(truncated.size(), 1u);
    EXPECT_LT(truncated.size(), longValue.size());
    // The ellipsis is a single byte in Mac Roman, so looking at the last character is enough.
    EXPECT_EQ(uint8_t(truncated.back()), 0xC9) << "ends in an ellipsis";
    EXPECT_EQ(Size(Line('OpSn')).height, kLine);
    // Without truncation the value wraps and its line grows by whole lines.
    EXPECT_EQ(Value('oWid'), longValue);
    EXPECT_GE(Size(Line('oWid')).height, kText * 2 + 4);
    // Less its 4 pixels of spacing, the height must be whole text lines: two give 28 + 4 = 32,
    // three give 42 + 4 = 46.
    EXPECT_EQ((Size(Line('oWid')).height - 4) % kText, 0);
    // The content grows by what the line has beyond its usual 18, so a line of 32 would give 544 +
    // 14 = 558.
    EXPECT_EQ(ContentHeight(), kAllLines + Size(Line('oWid')).height - kLine);

    // The flags are read anew with each answer, so a line that was dimmed is enabled again by the
    // next update.
    provider_.answers['OpSn'].dim = 0;
    window_->UpdateInfo('OpSn');
    EXPECT_TRUE(Line('OpSn')->FindPaneByID('text')->IsEnabled());
}

TEST_F(CInfoWindowTest, AValueBesideATwoLineLabelMovesToItsSecondLine) {
    // The label is too wide for 150 pixels and wraps to two lines, 2 * 14 + 4 = 32 high. The
    // carriage return put before the value sets "On" beside the label's second line.
    provider_.answers['Desc'] = {"Descreening of printed matter and magazines:", "On"};
    window_->UpdateInfo('Desc');
    EXPECT_EQ(Value('Desc'), "\rOn");
    EXPECT_EQ(Size(Line('Desc')).height, 2 * kText + 4);
    window_->UpdateInfo('Desc');
    EXPECT_EQ(Value('Desc'), "\rOn") << "one carriage return, however often it is written";
}

TEST_F(CInfoWindowTest, NestedGuardsAndTheDisplaySwitchHoldUpdatesBack) {
    provider_.answers['Reso'] = {"Resolution:", "300 dpi"};
    {
        // Guards nest: the end of the inner one leaves the updates waiting, and the end of the
        // outer one lets them go.
        StDisableDrawInfo outer(window_);
        {
            StDisableDrawInfo inner(window_);
            window_->UpdateInfo('Reso');
            provider_.answers['Reso'].value = "600 dpi";
            window_->UpdateInfo('Reso');
        }
        EXPECT_EQ(Value('Reso'), "") << "held until the outermost guard ends";
        // Two updates of the same tag count as two, as repeats are not merged while they wait.
        EXPECT_EQ(window_->PendingUpdates(), 2u);
    }
    EXPECT_EQ(Value('Reso'), "600 dpi");
    EXPECT_EQ(window_->PendingUpdates(), 0u);

    // A preview runs: updates wait for its end.
    window_->StartDisplay();
    {
        StDisableDrawInfo guard(window_);
        provider_.answers['Reso'].value = "1200 dpi";
        window_->UpdateInfo('Reso');
    }
    EXPECT_EQ(Value('Reso'), "600 dpi");
    window_->FinishDisplay();
    EXPECT_EQ(Value('Reso'), "1200 dpi");

    StDisableDrawInfo none(nullptr); // no window: nothing to do
}

TEST_F(CInfoWindowTest, AProvidersDependentUpdatesArriveBeforeTheLineAsked) {
    provider_.answers['iWid'] = {"Width:", "8.5 in"};
    // Needs an entry, even an empty one, because onAsk is not called for a tag without an answer.
    provider_.answers['Unit'] = {"", ""};
    std::vector<std::string> seen;
    provider_.onAsk = [&](EInfoTag tag) {
        if (tag == 'Unit') {
            // The guard keeps the inner update waiting while the provider is still answering, so
            // 'iWid' reads as empty here. It has its value by the time the outer UpdateInfo
            // returns.
            StDisableDrawInfo guard(window_);
            window_->UpdateInfo('iWid');
            seen.push_back(Value('iWid'));
        }
    };
    window_->UpdateInfo('Unit');
    EXPECT_EQ(seen, std::vector<std::string>{""});
    EXPECT_EQ(Value('iWid'), "8.5 in");
}

TEST_F(CInfoWindowTest, FloatsOnTopUntilSwitchedAndClosingOnlyHides) {
    EXPECT_TRUE(window_->GetAlwaysOnTop());
    // The switch changes the class of the existing system window between floating and document,
    // and the window object stays the same.
    window_->SetAlwaysOnTop(false);
    WindowClass cls = 0;
    GetWindowClass(window_->GetMacWindow(), &cls);
    EXPECT_EQ(cls, kDocumentWindowClass);
    EXPECT_FALSE(window_->GetAlwaysOnTop());
    window_->SetAlwaysOnTop(true);
    GetWindowClass(window_->GetMacWindow(), &cls);
    EXPECT_EQ(cls, kFloatingWindowClass);

    window_->Show();
    // The window survives its close: GetInfoWindow still returns it, and it is merely no longer
    // visible.
    window_->AttemptClose();
    EXPECT_EQ(CInfoWindow::GetInfoWindow(), window_);
    EXPECT_FALSE(window_->IsVisibleSelf());
}

// The darkest channel of the pixels of a pane (0 for black text).
int DarkestIn(LWindow* window, const LPane* pane) {
    Rect r{};
    pane->CalcPortFrameRect(r);
    // Starts at the lightest value, so a pane with an empty frame counts as white.
    int darkest = 0xFF;
    for (short v = r.top; v < r.bottom; ++v)
        for (short h = r.left; h < r.right; ++h) {
            const uint32_t p = fv::test::WindowPixel(window->GetMacWindow(), h, v);
            // The three lower bytes are the colour channels; the top byte is left out of the
            // comparison.
            for (int shift : {0, 8, 16})
                darkest = std::min(darkest, int((p >> shift) & 0xFF));
        }
    return darkest;
}

TEST_F(CInfoWindowTest, TextsTakeTheTextTraitsAndDimmedLinesAreGrey) {
    EXPECT_EQ(window_->GetTextTraits().size, 10);
    EXPECT_EQ(window_->GetLineHeight(), kText);
    provider_.answers['Colr'] = {"Color mode:", "Color"};
    provider_.answers['Reso'] = {"Resolution:", "300 dpi", 0, kInfoDim};
    window_->UpdateInfo('Colr');
    window_->UpdateInfo('Reso');
    window_->Show();
    window_->UpdatePort();
    // Black text must go below 0x30 somewhere in the pane. Dimmed text has to stay between 0x50
    // and 0xC0, which rules out both undimmed text and text too pale to read.
    EXPECT_LT(DarkestIn(window_, Line('Colr')->FindPaneByID('text')), 0x30) << "black text";
    const int dimmed = DarkestIn(window_, Line('Reso')->FindPaneByID('text'));
    EXPECT_GT(dimmed, 0x50) << "grey, not black";
    EXPECT_LT(dimmed, 0xC0) << "still legible";
    EXPECT_GT(DarkestIn(window_, Line('Reso')->FindPaneByID('titl')), 0x50);
}

// A control-click pops up menu 20000; its first item switches floating on and off, anything
// else leaves it. A click without the control key is the panes'.
TEST_F(CInfoWindowTest, ControlClickMenuSwitchesFloating) {
    window_->Show();
    WindowRef w = window_->GetMacWindow();
    const Point at = fv::test::GlobalOf(w, 40, 30);
    // The menu opens one pixel below the click with its first row there, 20 pixels high.
    const Point firstItem{short(at.v + 1 + 10), short(at.h + 30)};
    // The choice is queued before the menu opens, because the menu tracks the mouse in a loop of
    // its own inside ProcessEvent. Events posted after that call would come too late.
    auto controlClick = [&](bool chooseFirst) {
        fv::test::PostMouse(kEventMouseDown, at, controlKey);
        fv::test::PostMouse(kEventMouseUp, at, controlKey);
        if (chooseFirst) {
            fv::test::PostMouse(kEventMouseDown, firstItem);
            fv::test::PostMouse(kEventMouseUp, firstItem);
        } else {
            fv::test::PostKeyDown(27); // Escape closes it
        }
        CFVWindow::ProcessEvent();
        // Throws away what the menu did not use, so that nothing left over reaches the next
        // control-click.
        FlushEventQueue(GetMainEventQueue());
    };
    WindowClass cls = 0;
    controlClick(true);
    EXPECT_FALSE(window_->GetAlwaysOnTop());
    GetWindowClass(w, &cls);
    EXPECT_EQ(cls, kDocumentWindowClass);
    controlClick(false);
    EXPECT_FALSE(window_->GetAlwaysOnTop()) << "a menu closed without a choice changes nothing";
    controlClick(true);
    EXPECT_TRUE(window_->GetAlwaysOnTop());
    GetWindowClass(w, &cls);
    EXPECT_EQ(cls, kFloatingWindowClass);
    // A plain click in the same place opens no menu.
    fv::test::PostMouse(kEventMouseDown, at);
    fv::test::PostMouse(kEventMouseUp, at);
    fv::test::PostMouse(kEventMouseDown, firstItem);
    fv::test::PostMouse(kEventMouseUp, firstItem);
    // No menu loop takes the events this time, so the four posted ones need a call each.
    for (int i = 0; i < 4; ++i)
        CFVWindow::ProcessEvent();
    EXPECT_TRUE(window_->GetAlwaysOnTop());
}

// The zoom box fits the window to its lines, keeping its top, left and width; a second click
// gives back the size the user had.
TEST_F(CInfoWindowTest, ZoomFitsTheWindowToItsLines) {
    window_->Show();
    WindowRef w = window_->GetMacWindow();
    // The system window and the panes are sized separately, so both calls are needed. 700 is well
    // above the 546 the lines need, so the fit has to shrink the window.
    SizeWindow(w, 340, 700, true);
    window_->ResizeFrameTo(340, 700, true);
    Rect before{};
    GetWindowBounds(w, kWindowContentRgn, &before);
    Rect box{};
    ASSERT_EQ(GetWindowBounds(w, kWindowZoomBoxRgn, &box), noErr);
    // Worked out once and used for both clicks, which holds because zooming keeps the top, the
    // left and the width.
    const Point zoom{short((box.top + box.bottom) / 2), short((box.left + box.right) / 2)};
    auto clickZoom = [&] {
        fv::test::PostMouse(kEventMouseDown, zoom);
        fv::test::PostMouse(kEventMouseUp, zoom);
        CFVWindow::ProcessEvent();
        CFVWindow::ProcessEvent();
    };
    clickZoom();
    Rect fitted{};
    GetWindowBounds(w, kWindowContentRgn, &fitted);
    EXPECT_EQ(fitted.top, before.top);
    EXPECT_EQ(fitted.left, before.left);
    EXPECT_EQ(fitted.right - fitted.left, 340);
    // 544 + 2 = 546. The fit checked right after SetupInfo has no such two pixels.
    EXPECT_EQ(fitted.bottom - fitted.top, kAllLines + 2);
    EXPECT_EQ(Size(window_).height, kAllLines + 2) << "the panes follow";
    clickZoom();
    Rect back{};
    GetWindowBounds(w, kWindowContentRgn, &back);
    EXPECT_EQ(back.bottom - back.top, 700);
}

TEST_F(CInfoWindowTest, Picture) {
    // The tags given here and those hidden below make 28 together, one answer for each line.
    // 'AuGa' is in both lists, and the later loop overwrites it, so it ends up hidden and 14 lines
    // are shown.
    const std::map<EInfoTag, Answer> lines = {
        {'dVer', {"Data source:", "1.0"}},  {'lVer', {"Driver:", "1.23"}},
        {'Intf', {"Interface:", "USB 2.0"}}, {'iSrc', {"Image source:", "Photo"}},
        {'PSiz', {"Paper size:", "A4"}},     {'iWid', {"Input width:", "8.27 in"}},
        {'iHei', {"Input height:", "11.69 in"}}, {'Colr', {"Color mode:", "Color"}},
        {'Reso', {"Resolution:", "300 dpi"}}, {'Scle', {"Scale:", "100 %"}},
        {'AuTO', {"Auto tone:", "On"}},      {'Unsh', {"Unsharp mask:", "Off"}},
        {'AuGa', {"", ""}, }, {'ColS', {"Color setting:", "ColorSync"}},
        {'SiCK', {"Silent mode:", "Off"}},
    };
    for (const auto& [tag, answer] : lines)
        provider_.answers[tag] = answer;
    for (EInfoTag hidden : {'OpSn', 'oWid', 'oHei', 'dSiz', 'Desc', 'Dust', 'grcC', 'grcG',
                            'LIGh', 'AuGa', 'AuEt', 'SaAu', 'HihQ', 'Cali'})
        provider_.answers[hidden] = {"", "", kInfoHide};
    window_->UpdateInfo(kInfoTagAll);
    window_->Show();
    EXPECT_EQ(Size(window_).height, ContentHeight() + 2);
    window_->UpdatePort();
    // The picture is written out and not compared with anything; the check of this test is the
    // height above.
    fv::test::WriteScreenPng("information-window", fv::screens::CaptureWindow(window_->GetMacWindow()));
}

} // namespace
