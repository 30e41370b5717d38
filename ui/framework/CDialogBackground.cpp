/*
 * Sets the theme's dialog background brush before the host draws or prints.
 */
#include "ui/framework/CDialogBackground.h"

#include "toolbox/Appearance.h"

CDialogBackground::CDialogBackground() : LAttachment(msg_DrawOrPrint, true) {}

void CDialogBackground::ExecuteSelf(MessageT, void*) {
    SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
}
