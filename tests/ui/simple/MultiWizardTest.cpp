// The multi-photo wizard without a display: its choices, their capabilities, and a start that
// runs the mode and closes the wizard, or shows it again after a cancel.
#include "MultiWizardFixture.h"

#include "ui/framework/UUI.h"

#include <gtest/gtest.h>

namespace fv::test {
namespace {

using W = CMultiWizardWindow;

// Both capabilities are set against the expected state before the window opens, so light path 0
// and colour show that the wizard replaces leftover values instead of taking them over.
TEST_F(MultiWizard, WithoutTheFilmAdapterItOffersTheFlatbedOnlyAndOpensOnColour) {
    SetCap(ICAP_LIGHTPATH, 1); // film was the last source
    SetCap(kCapColorMode, kGray8Mode);
    CMultiWizardWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->IsFilmOffered());
    auto* popup = dynamic_cast<LPopupButton*>(w->FindPaneByID(W::kSourcePopup));
    EXPECT_EQ(CountMenuItems(popup->GetMacMenuH()), 3);
    EXPECT_EQ(popup->GetValue(), 1);
    EXPECT_EQ(w->GetData().param.lightPath, 0u);
    EXPECT_EQ(w->GetData().param.colorMode, uint32_t(kColor8Mode));
    EXPECT_TRUE(w->FindPaneByID(W::kFlatbedGroup)->IsVisible());
    EXPECT_FALSE(w->FindPaneByID(W::kFilmGroup)->IsVisible());
    EXPECT_EQ(ControlOf(w, W::kRes300)->GetValue(), 1);
    Str255 title;
    // A Str255 holds its length in byte 0 and its text from byte 1, hence title + 1 and title[0].
    ControlOf(w, W::kRes150)->GetDescriptor(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "150 dpi");
}

TEST_F(MultiWizard, DescreeningForces150DpiAndDisables300UntilItIsOff) {
    CMultiWizardWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // The 300 comes from SetUp. Without this starting point the drop to 150 below would prove
    // nothing.
    ASSERT_EQ(Cap(kCapMultiPhotoResolution), 300u);
    ControlOf(w, W::kDescreen)->SetValue(1); // broadcasts 'mMag' as a click does
    EXPECT_EQ(Cap(kCapMultiPhotoDescreen), 1u);
    EXPECT_EQ(Cap(kCapMultiPhotoResolution), 150u);
    EXPECT_EQ(ControlOf(w, W::kRes150)->GetValue(), 1);
    EXPECT_EQ(ControlOf(w, W::kRes300)->GetValue(), 0);
    EXPECT_FALSE(ControlOf(w, W::kRes300)->IsEnabled());
    ControlOf(w, W::kDescreen)->SetValue(0);
    EXPECT_EQ(Cap(kCapMultiPhotoDescreen), 0u);
    EXPECT_TRUE(ControlOf(w, W::kRes300)->IsEnabled());
    // Switching descreening off makes 300 dpi available again but does not bring it back: the
    // resolution goes 300, 150 and stays at 150 until the user picks another.
    EXPECT_EQ(ControlOf(w, W::kRes300)->GetValue(), 0);
    EXPECT_EQ(Cap(kCapMultiPhotoResolution), 150u);
    ControlOf(w, W::kRes75)->SetValue(1);
    EXPECT_EQ(Cap(kCapMultiPhotoResolution), 75u);
    EXPECT_EQ(ControlOf(w, W::kRes150)->GetValue(), 0);
}

// The checkbox and the capability part ways here: the box is shown off and disabled while the
// capability stays 1. Clearing the box for display must therefore not be written through to the
// capability.
TEST_F(MultiWizard, BlackAndWhiteDisablesDescreeningButKeepsItsSetting) {
    SetCap(kCapMultiPhotoDescreen, 1);
    CMultiWizardWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ControlOf(w, W::kDescreen)->GetValue(), 1);
    ControlOf(w, W::kSourcePopup)->SetValue(3);
    EXPECT_EQ(w->GetData().param.colorMode, uint32_t(kBlackWhiteMode));
    EXPECT_FALSE(ControlOf(w, W::kDescreen)->IsEnabled());
    EXPECT_EQ(ControlOf(w, W::kDescreen)->GetValue(), 0);
    EXPECT_EQ(Cap(kCapMultiPhotoDescreen), 1u);
    ASSERT_FALSE(log_.records.empty());
    // The logged copy carries 1 while the window's own data is already back at 0, so the flag
    // marks this one broadcast and does not leak into the next.
    EXPECT_EQ(log_.records.back().sourceChanged, 1);
    EXPECT_EQ(w->GetData().sourceChanged, 0);
}

TEST_F(MultiWizard, StartRunsTheModeAndClosesTheWizardOrShowsItAgainAfterACancel) {
    struct Case {
        short searchError;
        bool closed;
    };
    // A search without an error ends with step 0x1010 and the wizard closed; kNothingFound ends
    // with 0x1006 and the wizard visible again.
    const Case cases[] = {{0, true}, {kNothingFound, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchError);
        mode_.steps.clear();
        mode_.searchError = c.searchError;
        log_.records.clear();
        CMultiWizardWindow* w = Open();
        ASSERT_NE(w, nullptr);
        ControlOf(w, W::kStart)->SimulateHotSpotClick(10);
        // The click hides the wizard and sends its record; the mode's steps are looked at only
        // after RunBus has delivered the posted messages.
        EXPECT_FALSE(w->IsVisible());
        ASSERT_EQ(log_.records.size(), 1u);
        EXPECT_EQ(log_.records[0].exit, 0);
        RunBus();
        ASSERT_FALSE(mode_.steps.empty());
        EXPECT_EQ(mode_.steps.front(), 0x1000);
        if (c.closed) {
            EXPECT_EQ(mode_.steps.back(), 0x1010);
            // With the list empty, w no longer points to a usable window, so this branch must not
            // touch it. The other branch closes the window itself, so each case leaves an empty
            // list.
            EXPECT_EQ(GetWindowList(), nullptr);
        } else {
            EXPECT_EQ(mode_.steps.back(), 0x1006);
            EXPECT_TRUE(w->IsVisible());
            EXPECT_EQ(Cap(kCapMultiPhotoMode), 0u);
            w->DoClose();
        }
        // The mode and the scanner error outlive the window, so they are reset here to keep the
        // second case from starting with the state of the first.
        mode_.MultiGetPendingReset();
        mode_.AllResetMultiMode();
        Iop().scanner.ClearScanError();
    }
}

TEST_F(MultiWizard, ExitTellsTheWindowAndCloses) {
    CMultiWizardWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ControlOf(w, W::kExit)->SimulateHotSpotClick(10);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(log_.records[0].exit, 1);
    EXPECT_EQ(GetWindowList(), nullptr);
    EXPECT_TRUE(mode_.steps.empty());
}

// The key event is handed straight to the wizard, past the usual dispatch to the front window, so
// it is the wizard's own check of the front window that is tested. The same event is ignored
// behind another window and acts as Exit once the wizard is selected again.
TEST_F(MultiWizard, EscapeIsTheWizardsOnlyWhileItIsInFront) {
    CMultiWizardWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EventRecord escape{};
    escape.what = keyDown;
    escape.message = 27;
    LWindow* other = MakeSourceWindow('othr', nullptr, kMovableModalWindowClass);
    other->Select();
    ASSERT_NE(UUI::FrontWindow(), w->GetMacWindow());
    w->HandleKeyPress(escape);
    EXPECT_TRUE(log_.records.empty());
    EXPECT_TRUE(w->IsVisible());
    other->DoClose();
    w->Select();
    w->HandleKeyPress(escape);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(log_.records[0].exit, 1);
    EXPECT_EQ(GetWindowList(), nullptr);
}

} // namespace
} // namespace fv::test
