// A pop-up button: a control whose value is the number of the chosen item of its menu (1 to
// the item count). The button owns its menu unless told otherwise; the shared empty menu is
// never owned. The menu part of it (LMenuController) is what code that fills pop-ups talks
// to.
//
// Layout description, after the control's (value message, value, minimum, maximum): the title
// (a Pascal string), then the item count (16 bits) and each item's text (Pascal strings, with
// menu metacharacters).
#pragma once

#include "classlib/LControlPane.h"
#include "toolbox/Menus.h"

class LMenuController {
public:
    LMenuController() = default;
    virtual ~LMenuController();
    LMenuController(const LMenuController&) = delete;
    LMenuController& operator=(const LMenuController&) = delete;

    MenuRef GetMacMenuH() const { return mMenuH; }
    // Takes the menu (owned when asked; the old owned menu goes); null puts the shared empty
    // menu in.
    virtual void SetMacMenuH(MenuRef inMenuH, bool inOwnsMenu = true);
    bool OwnsMenu() const { return mOwnsMenu; }
    // A menu that no pop-up owns and that stays empty by agreement.
    static MenuRef GetEmptyMenuH();

    SInt16 GetCurrentMenuItem() const;
    virtual void SetCurrentMenuItem(SInt16 inItem);
    // The item count changed: the control's range follows it.
    virtual void MenuChanged() {}

protected:
    // The current item as the control value holds it.
    virtual SInt32 CurrentItemValue() const = 0;
    virtual void SetCurrentItemValue(SInt32 inValue) = 0;

private:
    MenuRef mMenuH = nullptr;
    bool mOwnsMenu = false;
};

class LPopupButton : public LControlPane, public LMenuController {
public:
    static constexpr ClassIDT class_ID = 'popb';

    // Without a menu the button makes an empty one of its own.
    LPopupButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ConstStringPtr inTitle,
                 MenuRef inMenu = nullptr, bool inOwnsMenu = true);
    explicit LPopupButton(LStream* inStream);
    ~LPopupButton() override;

    void SetMacMenuH(MenuRef inMenuH, bool inOwnsMenu = true) override;
    // The range is 1 to the item count (0 to 0 with an empty menu).
    void MenuChanged() override;

    // Appends an item (literal text) and answers its number.
    SInt16 AppendItem(ConstStringPtr inText, URefCon inRefCon = 0);
    // Text of the current item (empty with none).
    StringPtr GetDescriptor(Str255 outDescriptor) const override;

protected:
    SInt32 CurrentItemValue() const override { return GetValue(); }
    void SetCurrentItemValue(SInt32 inValue) override { SetValue(inValue); }
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
};
