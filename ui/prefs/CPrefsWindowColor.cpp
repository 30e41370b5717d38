// Colour matching in the preferences window: the three choices, and the source and target
// profile menus filled once, from the installed profiles, the first time ColorSync matching is
// chosen with the colour page in view. While another choice is made the pop-ups show the empty
// menu and their own menus and items are set aside.
#include "ui/prefs/CPrefsWindow.h"

#include "classlib/LMultiPanelView.h"
#include "classlib/LPopupButton.h"
#include "colorsync/ProfileSearch.h"
#include "core/runtime/CMessageSender.h"
#include "core/types/EColorMode.h"
#include "toolbox/Menus.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"

namespace {

// The pop-up's current item, 0 without one.
SInt32 CurrentItem(LPopupButton* popup) {
    return popup ? popup->GetValue() : 0;
}

// Closes a profile at the end of the scope.
class StProfile {
public:
    StProfile() = default;
    ~StProfile() {
        if (mProfile)
            CMCloseProfile(mProfile);
    }
    StProfile(const StProfile&) = delete;
    StProfile& operator=(const StProfile&) = delete;
    CMProfileRef* Out() { return &mProfile; }
    CMProfileRef Get() const { return mProfile; }

private:
    CMProfileRef mProfile = nullptr;
};

// Disposes of the search at the end of the scope, so the early returns of SetProfileMenuPass need
// no cleanup of their own.
class StProfileSearch {
public:
    StProfileSearch() = default;
    ~StProfileSearch() {
        if (mSearch)
            CMDisposeProfileSearch(mSearch);
    }
    StProfileSearch(const StProfileSearch&) = delete;
    StProfileSearch& operator=(const StProfileSearch&) = delete;
    CMProfileSearchRef* Out() { return &mSearch; }
    CMProfileSearchRef Get() const { return mSearch; }

private:
    CMProfileSearchRef mSearch = nullptr;
};

} // namespace

// The order matters: SetupProfileMenuList works through the pop-ups, so DoChangeCSMenu must put
// their real menus back first.
void CPrefsWindow::OnColorSetting(EColorSetting inSetting, unsigned char inUpdate) {
    StStopListener quiet(this);
    mPrefs.colorSetting = inSetting;
    unsigned long tools = 0;
    GetAvailableTools(&tools);
    // The setting's value doubles as the position in this list, so the list must keep the order of
    // EColorSetting: kColorSettingColorSync is 1, the second button.
    SetRadios({kColorRecommended, kColorSync, kColorNone}, size_t(inSetting));
    DoChangeCSMenu(inSetting == kColorSettingColorSync, false);
    if (inSetting == kColorSettingColorSync)
        SetupProfileMenuList(mPrefs.sourceProfile, mPrefs.targetProfile);
    if (inUpdate)
        UpdateControlSelf(&tools);
}

// Acts only for the last panel: tabs count from 0, so with 5 panels only inTab 4 passes.
void CPrefsWindow::CheckColorSync(unsigned long inTab) {
    auto* pages = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPages));
    if (!pages || inTab + 1 != pages->GetPanelCount() || !IsOn(kColorSync))
        return;
    // The menus are filled on a later idle step, once the colour page is drawn.
    CMessageSender::GetCurrentSender()->PostMessage(nullptr, kColorPageMessage,
                                                    kColorSettingColorSync, 0, 0);
}

// Swaps each pop-up between its real menu and the shared empty one. A menu is parked only while a
// real one shows and taken back only while the empty one shows, so a repeated call cannot
// overwrite the parked menu with the empty one.
void CPrefsWindow::DoChangeCSMenu(unsigned char inOn, bool inRestore) {
    const MenuRef empty = LMenuController::GetEmptyMenuH();
    struct Pass {
        PaneIDT id;
        MenuRef* parked;
        int shift;
    };
    for (const Pass& pass :
         {Pass{kSourceMenu, &mParkedSourceMenu, 0}, Pass{kTargetMenu, &mParkedTargetMenu, 16}}) {
        auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(pass.id));
        if (!popup)
            continue;
        const bool showsEmpty = popup->GetMacMenuH() == empty || !popup->GetMacMenuH();
        if (inOn) {
            if (showsEmpty && *pass.parked) {
                popup->SetMacMenuH(*pass.parked, inRestore);
                *pass.parked = nullptr;
                if (mMenusBuilt)
                    popup->SetValue(SInt32((mParkedItems >> pass.shift) & 0xFFFF));
            } else if (!showsEmpty && inRestore) {
                popup->SetMacMenuH(popup->GetMacMenuH(), true);
            }
        } else if (!showsEmpty) {
            if (mMenusBuilt) {
                // Both items share one word, source in the low 16 bits and target in the high 16:
                // source item 3 and target item 5 give 0x00050003. The old half is cleared first
                // because OR alone would mix in its bits. The item is read before the swap below,
                // while the pop-up still holds its real menu.
                mParkedItems &= ~(0xFFFFu << pass.shift);
                mParkedItems |= (uint32_t(CurrentItem(popup)) & 0xFFFF) << pass.shift;
            }
            *pass.parked = popup->GetMacMenuH();
            popup->SetMacMenuH(empty, false);
        }
    }
}

// Sets ioError only on failure, so the caller must start it at 0. A failed search returns before
// the old list is touched.
void CPrefsWindow::SetProfileMenuPass(PaneIDT inMenu, std::vector<SCMMProfInfo>& ioProfiles,
                                      const SCMMProfInfo& inWanted, bool inSource,
                                      CMError& ioError) {
    auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(inMenu));
    Boolean isSource = inSource;
    CMSearchRecord criteria{};
    criteria.filter = &CMMSearchFilterProc;
    StProfileSearch search;
    UInt32 count = 0;
    if (CMError err = CMNewProfileSearch(&criteria, &isSource, &count, search.Out()); err != 0) {
        ioError = err;
        return;
    }
    if (!popup)
        return;
    StHideItem hidden(popup);
    ioProfiles.clear();
    UUI::DeleteMenuItem(this, inMenu, 0);
    SInt32 sameProfile = 0;
    SInt32 sameName = 0;
    for (UInt32 n = 1; n <= count; ++n) {
        StProfile profile;
        // A failed read ends the loop, but the profiles gathered so far stay and the selection
        // below still runs on them.
        if (CMError err = CMSearchGetIndProfile(search.Get(), n, profile.Out()); err != 0) {
            ioError = err;
            break;
        }
        SCMMProfInfo record{};
        if (!GetProfileRecord(profile.Get(), &record))
            continue;
        ioProfiles.push_back(record);
        UUI::AppendMenu(this, inMenu, record.description, 0, 0, true, false);
        // The item number comes from the vector and not from n, since a skipped profile gets no
        // item: if only profile 2 is skipped, profile 3 becomes item 2.
        const auto item = SInt32(ioProfiles.size());
        if (EqualProfile(record, inWanted))
            sameProfile = item;
        else if (EqualFileNameOnly(record, inWanted))
            sameName = item;
    }
    // An exact match beats a file name match, and item 1 stands in when neither was found. Of
    // several matches of one kind the last counts.
    const SInt32 chosen = sameProfile ? sameProfile : sameName ? sameName : 1;
    if (!ioProfiles.empty())
        popup->SetValue(chosen);
}

CMError CPrefsWindow::SetupProfileMenuList(const SCMMProfInfo& inSource,
                                           const SCMMProfInfo& inTarget) {
    // Later calls return 0 even if the first one failed, and ignore the profiles they are given.
    if (mMenusBuilt)
        return 0;
    CMError result = 0;
    SetProfileMenuPass(kSourceMenu, mSourceProfiles, inSource, true, result);
    if (result == 0)
        SetProfileMenuPass(kTargetMenu, mTargetProfiles, inTarget, false, result);
    // Built once, also after an error: the window does not search again.
    mMenusBuilt = true;
    UpdatePort();
    return result;
}

void CPrefsWindow::ReadProfilesBack() {
    if (mPrefs.colorSetting != kColorSettingColorSync ||
        !IsColorMode(EColorMode(mPrefs.colorMode)) || mSourceProfiles.empty() ||
        mTargetProfiles.empty())
        return;
    // Brings parked menus back with their items, so the values read below number profiles and not
    // entries of the empty menu.
    DoChangeCSMenu(true, false);
    auto* source = dynamic_cast<LPopupButton*>(FindPaneByID(kSourceMenu));
    auto* target = dynamic_cast<LPopupButton*>(FindPaneByID(kTargetMenu));
    const SInt32 s = CurrentItem(source);
    const SInt32 t = CurrentItem(target);
    // Items count from 1, so item 2 reads entry 1. A 0, as from a missing pop-up, keeps the stored
    // profile.
    if (s >= 1 && size_t(s) <= mSourceProfiles.size())
        mPrefs.sourceProfile = mSourceProfiles[size_t(s) - 1];
    if (t >= 1 && size_t(t) <= mTargetProfiles.size())
        mPrefs.targetProfile = mTargetProfiles[size_t(t) - 1];
}
