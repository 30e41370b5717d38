/*
 * Exercises window groups through the window calls: nesting groups under a class layer, the
 * front-to-back window order that tree produces, the refusals that keep it a tree, the lifetime of
 * a group, and selecting, moving and hiding a layer as one. The fixture records the windows and
 * groups its helpers make, and its teardown disposes of them and then expects an empty window
 * list. A test that disposes of a window or fully releases a group itself must therefore also take
 * it out of the record, or teardown would do so a second time.
 */
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class WindowGroupTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Windows go first: a group that still holds a window outlives its last release, so
        // releasing the groups first would leave them alive until their windows went.
        for (WindowRef w : made_)
            DisposeWindow(w);
        for (WindowGroupRef g : groups_)
            ReleaseWindowGroup(g);
        EXPECT_EQ(GetWindowList(), nullptr);
    }

    WindowRef Make(WindowClass c, WindowGroupRef group = nullptr) {
        Rect bounds{100, 100, 200, 200};
        WindowRef w = nullptr;
        EXPECT_EQ(CreateNewWindow(c, 0, &bounds, &w), noErr);
        // The group is set before the window is shown, so the window first appears at its place in
        // that group. With no group given it stays in the layer of its class.
        if (group) {
            EXPECT_EQ(SetWindowGroup(w, group), noErr);
        }
        ShowWindow(w);
        made_.push_back(w);
        return w;
    }

    WindowGroupRef Group(WindowGroupAttributes attrs) {
        WindowGroupRef g = nullptr;
        EXPECT_EQ(CreateWindowGroup(attrs, &g), noErr);
        groups_.push_back(g);
        return g;
    }

    static std::vector<WindowRef> List() {
        std::vector<WindowRef> list;
        for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
            list.push_back(w);
        return list;
    }

    std::vector<WindowRef> made_;
    std::vector<WindowGroupRef> groups_;
};

// Two groups of the application nested in the movable-modal layer, the floating one in front.
TEST_F(WindowGroupTest, ApplicationGroupsNestInTheModalLayer) {
    WindowGroupAttributes documentAttrs = 0;
    WindowGroupAttributes floatingAttrs = 0;
    ASSERT_EQ(GetWindowGroupAttributes(GetWindowGroupOfClass(kDocumentWindowClass), &documentAttrs),
              noErr);
    ASSERT_EQ(GetWindowGroupAttributes(GetWindowGroupOfClass(kFloatingWindowClass), &floatingAttrs),
              noErr);
    WindowGroupRef modalLayer = GetWindowGroupOfClass(kMovableModalWindowClass);
    WindowGroupRef main = Group(documentAttrs);
    WindowGroupRef floating = Group(floatingAttrs);
    // Both groups need the same parent before one can be sent behind the other; ordering groups
    // that are not siblings is refused with windowGroupInvalidErr.
    ASSERT_EQ(SetWindowGroupParent(main, modalLayer), noErr);
    ASSERT_EQ(SetWindowGroupParent(floating, modalLayer), noErr);
    ASSERT_EQ(SendWindowGroupBehind(main, floating), noErr);
    EXPECT_EQ(GetWindowGroupParent(main), modalLayer);
    // True asks for the next sibling towards the back, false for the one towards the front.
    EXPECT_EQ(GetWindowGroupSibling(floating, true), main);
    EXPECT_EQ(GetWindowGroupSibling(main, false), floating);

    WindowRef hostDocument = Make(kDocumentWindowClass);
    WindowRef regular = Make(kDocumentWindowClass, main);
    WindowRef palette = Make(kFloatingWindowClass, floating);
    WindowRef hostModal = Make(kMovableModalWindowClass);
    WindowRef hostPalette = Make(kFloatingWindowClass);
    // hostModal sits directly in the modal layer and was made last, so it is ahead of both nested
    // groups. Next come floating's palette and main's regular, and only then the lower floating
    // and document layers, although hostPalette is the newest window of all.
    EXPECT_EQ(List(),
              (std::vector<WindowRef>{hostModal, palette, regular, hostPalette, hostDocument}));

    // Selecting the regular window keeps it behind the application's floating window.
    SelectWindow(regular);
    EXPECT_EQ(List(),
              (std::vector<WindowRef>{hostModal, palette, regular, hostPalette, hostDocument}));
    EXPECT_EQ(FrontNonFloatingWindow(), hostModal);
    EXPECT_TRUE(IsWindowActive(hostModal));
    HideWindow(hostModal);
    // The palette is still in front of regular, but as a floating window it is passed over.
    EXPECT_EQ(FrontNonFloatingWindow(), regular);
    EXPECT_TRUE(IsWindowActive(regular));
    EXPECT_FALSE(IsWindowActive(hostDocument));
    // The last argument limits the search to visible windows. The search goes by class, not by
    // group: regular is visible and inside the modal layer, yet it is not returned.
    EXPECT_EQ(GetFrontWindowOfClass(kMovableModalWindowClass, true), nullptr);
    EXPECT_EQ(GetFrontWindowOfClass(kMovableModalWindowClass, false), hostModal);

    EXPECT_TRUE(IsWindowContainedInGroup(regular, main));
    EXPECT_TRUE(IsWindowContainedInGroup(regular, modalLayer));
    EXPECT_FALSE(IsWindowContainedInGroup(regular, floating));
    // Without the recurse flag only direct members count: hostModal, 1. Recursing adds regular and
    // palette, 3; asking for visible ones drops the hidden hostModal, 2. Without the windows flag
    // the groups are counted instead: main and floating, 2.
    EXPECT_EQ(CountWindowGroupContents(modalLayer, kWindowGroupContentsReturnWindows), 1u);
    EXPECT_EQ(CountWindowGroupContents(modalLayer, kWindowGroupContentsReturnWindows |
                                                       kWindowGroupContentsRecurse),
              3u);
    EXPECT_EQ(CountWindowGroupContents(modalLayer, kWindowGroupContentsReturnWindows |
                                                       kWindowGroupContentsRecurse |
                                                       kWindowGroupContentsVisible),
              2u);
    EXPECT_EQ(CountWindowGroupContents(modalLayer, 0), 2u);
    WindowRef indexed = nullptr;
    // The index starts at 1 and runs front to back, hidden windows included: hostModal is 1,
    // palette 2 and regular 3.
    EXPECT_EQ(GetIndexedWindow(modalLayer, 2,
                               kWindowGroupContentsReturnWindows | kWindowGroupContentsRecurse,
                               &indexed),
              noErr);
    EXPECT_EQ(indexed, palette);
    EXPECT_EQ(GetIndexedWindow(modalLayer, 9, kWindowGroupContentsReturnWindows, &indexed),
              errWindowNotFound);
}

TEST_F(WindowGroupTest, TreeRulesAreEnforced) {
    WindowGroupRef outer = Group(0);
    WindowGroupRef inner = Group(0);
    ASSERT_EQ(SetWindowGroupParent(inner, outer), noErr);
    // The outer group already holds the inner one, so this would close a cycle; a group as its own
    // parent is the shortest such cycle.
    EXPECT_EQ(SetWindowGroupParent(outer, inner), windowGroupInvalidErr);
    EXPECT_EQ(SetWindowGroupParent(outer, outer), windowGroupInvalidErr);
    // The inner group's parent is outer, so the document layer is not its sibling.
    EXPECT_EQ(SendWindowGroupBehind(inner, GetWindowGroupOfClass(kDocumentWindowClass)),
              windowGroupInvalidErr);
    EXPECT_EQ(SetWindowGroup(nullptr, outer), errInvalidWindowPtr);

    WindowGroupAttributes attrs = 0;
    ChangeWindowGroupAttributes(outer, kWindowGroupAttrMoveTogether | kWindowGroupAttrLayerTogether,
                                0);
    // The second argument names the bits to set and the third the bits to clear; bits in neither
    // are left alone, so only MoveTogether remains.
    ChangeWindowGroupAttributes(outer, 0, kWindowGroupAttrLayerTogether);
    GetWindowGroupAttributes(outer, &attrs);
    EXPECT_EQ(attrs, kWindowGroupAttrMoveTogether);

    // A released group stays while it holds a window, and goes with its last one.
    EXPECT_EQ(GetWindowGroupRetainCount(inner), 1u);
    RetainWindowGroup(inner);
    EXPECT_EQ(GetWindowGroupRetainCount(inner), 2u);
    WindowRef w = Make(kDocumentWindowClass, inner);
    // The count goes from 1 to 2 with the retain and to 0 with these two releases. From here only
    // the window keeps the group alive.
    ReleaseWindowGroup(inner);
    ReleaseWindowGroup(inner);
    groups_.erase(std::find(groups_.begin(), groups_.end(), inner));
    EXPECT_EQ(GetWindowGroup(w), inner);
    EXPECT_EQ(GetWindowGroupAttributes(inner, &attrs), noErr);
    DisposeWindow(w);
    made_.clear();
    EXPECT_EQ(GetWindowGroupAttributes(inner, &attrs), windowGroupInvalidErr);
    // The group that went has also left its parent, so outer counts no subgroups.
    EXPECT_EQ(CountWindowGroupContents(outer, 0), 0u);

    // System groups cannot be released away.
    WindowGroupRef documents = GetWindowGroupOfClass(kDocumentWindowClass);
    ReleaseWindowGroup(documents);
    EXPECT_EQ(GetWindowGroupAttributes(documents, &attrs), noErr);
}

TEST_F(WindowGroupTest, SelectAsLayerAndMoveTogether) {
    WindowGroupRef layer = Group(kWindowGroupAttrSelectAsLayer | kWindowGroupAttrMoveTogether);
    WindowGroupRef documents = GetWindowGroupOfClass(kDocumentWindowClass);
    ASSERT_EQ(SetWindowGroupParent(layer, documents), noErr);
    WindowRef a = Make(kDocumentWindowClass, layer);
    WindowRef b = Make(kDocumentWindowClass, layer);
    WindowRef other = Make(kDocumentWindowClass);
    EXPECT_EQ(List(), (std::vector<WindowRef>{other, b, a}));
    SelectWindow(a);
    // Selecting one member brings the whole layer ahead of other, and puts a in front of b within
    // it.
    EXPECT_EQ(List(), (std::vector<WindowRef>{a, b, other}));

    // All three windows start at 100, 100. Moving b to 150, 120 shifts it by 50 and 20, and a must
    // shift by the same amount, while other, outside the layer, stays.
    MoveWindow(b, 150, 120, false);
    Rect r;
    GetWindowBounds(a, kWindowContentRgn, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 120);
    GetWindowBounds(other, kWindowContentRgn, &r);
    EXPECT_EQ(r.left, 100);
}

} // namespace

namespace {

// The floating layer hides only the floating windows that were showing and brings back just
// those; one disposed of meanwhile is forgotten.
TEST_F(WindowGroupTest, TheFloatingLayerHidesAndBringsBackItsShownWindows) {
    WindowRef shownFloater = Make(kFloatingWindowClass);
    WindowRef hiddenFloater = Make(kFloatingWindowClass);
    HideWindow(hiddenFloater);
    WindowRef goneFloater = Make(kFloatingWindowClass);
    WindowRef document = Make(kDocumentWindowClass);
    EXPECT_TRUE(AreFloatingWindowsVisible());

    EXPECT_EQ(HideFloatingWindows(), noErr);
    EXPECT_FALSE(AreFloatingWindowsVisible());
    EXPECT_FALSE(IsWindowVisible(shownFloater));
    EXPECT_FALSE(IsWindowVisible(goneFloater));
    EXPECT_TRUE(IsWindowVisible(document)) << "only floating windows";
    DisposeWindow(goneFloater);
    std::erase(made_, goneFloater);

    EXPECT_EQ(ShowFloatingWindows(), noErr);
    EXPECT_TRUE(AreFloatingWindowsVisible());
    EXPECT_TRUE(IsWindowVisible(shownFloater));
    EXPECT_FALSE(IsWindowVisible(hiddenFloater)) << "it was not the layer's to show";
    EXPECT_TRUE(IsWindowVisible(document));
}

} // namespace
