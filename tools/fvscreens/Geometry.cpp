/*
 * Walks a pane tree from a root view and compares frames in port coordinates, so that panes in
 * different containers can be measured against each other. One recursive visitor hands each view
 * and its visible direct children to a callback; the fault search and the control count differ
 * only in that callback. Faults keep plain pointers to panes, so the window must outlive them.
 */
#include "Geometry.h"

#include "classlib/LControl.h"
#include "classlib/LView.h"

#include <algorithm>
#include <functional>

namespace fv::screens {

namespace {

Rect Frame(const LPane* pane) {
    Rect r{};
    pane->CalcPortFrameRect(r);
    return r;
}
// Edges that only touch do not count: a right edge of 100 against a left edge of 100 gives 100 <
// 100, which is false.
bool Overlap(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
bool Inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
bool IsControl(const LPane* pane) { return dynamic_cast<const LControl*>(pane) != nullptr; }

// A hidden pane is dropped with all it holds, even if panes inside it are marked visible. The
// root's own visibility is not asked.
template <class F>
void Visit(const LView* view, const F& each) {
    std::vector<const LPane*> shown;
    for (const LPane* sub : view->GetSubPanes())
        if (sub->IsVisible())
            shown.push_back(sub);
    each(view, shown);
    for (const LPane* sub : shown)
        if (const auto* inner = dynamic_cast<const LView*>(sub))
            Visit(inner, each);
}

} // namespace

// One unprintable byte turns the whole id into a number: 0x54616273 gives 'Tabs' in quotes, 0
// gives 0.
std::string PaneIdText(PaneIDT id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(uint32_t(id) >> shift & 0xFF);
        if (c < 32 || c > 126)
            return std::to_string(long(id));
        text.push_back(c);
    }
    return "'" + text + "'";
}

std::string GeometryFault::Describe() const {
    return PaneIdText(pane->GetPaneID()) + (outside ? " lies outside " : " lies over ") +
           PaneIdText(other->GetPaneID());
}

std::vector<GeometryFault> FindGeometryFaults(const LView* root) {
    std::vector<GeometryFault> faults;
    Visit(root, [&](const LView* view, const std::vector<const LPane*>& shown) {
        const Rect outer = Frame(view);
        for (size_t i = 0; i < shown.size(); ++i) {
            const Rect r = Frame(shown[i]);
            if (IsControl(shown[i]) && !Inside(r, outer))
                faults.push_back({shown[i], view, true});
            // Starting at i + 1 reports each pair once and never compares a pane with itself.
            for (size_t j = i + 1; j < shown.size(); ++j)
                if ((IsControl(shown[i]) || IsControl(shown[j])) && Overlap(r, Frame(shown[j])))
                    faults.push_back({shown[i], shown[j], false});
        }
    });
    return faults;
}

int CountVisibleControls(const LView* root) {
    int n = 0;
    Visit(root, [&](const LView*, const std::vector<const LPane*>& shown) {
        n += int(std::count_if(shown.begin(), shown.end(), IsControl));
    });
    return n;
}

} // namespace fv::screens
