/*
 * Fills the registrar's table with the library's classes, so that a layout stream can name them by
 * class id. Each line stores a class's class_ID with a creator that builds the class from the
 * stream. This has to run before a layout is read, because the reanimator throws err_BadLayout for
 * an id without an entry. Running it again replaces each entry with an equal one.
 */
#include "classlib/UControlRegistry.h"

#include "classlib/LCaption.h"
#include "classlib/LCheckBox.h"
#include "classlib/LDialogBox.h"
#include "classlib/LEditText.h"
#include "classlib/LLittleArrows.h"
#include "classlib/LMultiPanelView.h"
#include "classlib/LPopupButton.h"
#include "classlib/LProgressBar.h"
#include "classlib/LPushButton.h"
#include "classlib/LRadioButton.h"
#include "classlib/LScroller.h"
#include "classlib/LStaticText.h"
#include "classlib/LTabGroup.h"
#include "classlib/LTableView.h"
#include "classlib/LView.h"
#include "classlib/LWindow.h"
#include "classlib/URegistrar.h"

// A class missing from this list can still be linked in and used from code, but not from a layout.
void UControlRegistry::RegisterClasses() {
    URegistrar::RegisterClass<LPane>();
    URegistrar::RegisterClass<LView>();
    URegistrar::RegisterClass<LWindow>();
    URegistrar::RegisterClass<LDialogBox>();
    URegistrar::RegisterClass<LCaption>();
    URegistrar::RegisterClass<LStaticText>();
    URegistrar::RegisterClass<LPushButton>();
    URegistrar::RegisterClass<LCheckBox>();
    URegistrar::RegisterClass<LProgressBar>();
    URegistrar::RegisterClass<LEditText>();
    URegistrar::RegisterClass<LPopupButton>();
    URegistrar::RegisterClass<LLittleArrows>();
    URegistrar::RegisterClass<LMultiPanelView>();
    URegistrar::RegisterClass<LRadioButton>();
    URegistrar::RegisterClass<LRadioGroupView>();
    URegistrar::RegisterClass<LScrollBar>();
    URegistrar::RegisterClass<LScroller>();
    URegistrar::RegisterClass<LTableView>();
    URegistrar::RegisterClass<LTabGroupView>();
}
