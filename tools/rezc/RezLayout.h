// Window layouts ('PPob' resources): a readable tree of panes compiled into the stream the
// class library's reanimator reads.
//
// The body of a 'PPob' resource is one window or dialog object, or one view (a layout made
// inside another view: a panel or a section). An object is its class
// keyword, an optional pane id (a number or a type code such as 'pPrg') and, in braces, its
// properties and the objects inside it:
//
//     resource 'PPob' (209, "Progress") {
//         dialog {
//             size 320 96  class movableModal  kind 19999  title "Progress"
//             progressBar 'pPrg' { frame 20 20 280 14  max 100 }
//             caption 'pPrc' { frame 20 44 280 16  text "0%"  just right }
//         }
//     }
//
// Classes and their properties (every object: frame L T W H relative to the enclosing view,
// hidden, disabled, userCon N):
//   window, dialog   size W H, at L T (global; 0 0 or absent centres it), class (alert,
//                    movableAlert, modal, movableModal, floating, document, utility, plain),
//                    kind N, title "...", closeBox, resizable, collapse, hideOnSuspend,
//                    zoomBox;
//                    dialog also: default ID, cancel ID (its buttons). The window's pane id
//                    is the resource id unless one is given.
//   view             (a group of panes)
//   tabGroup         a view whose edit fields and lists Tab goes round, in layout order
//   caption          text "...", just (default, left, center, right)
//   staticText       text "...", just
//   pushButton       title "...", message ID, default
//   checkBox         title "...", message ID, value N
//   progressBar      value N, min N, max N, indeterminate
//   editText         text "...", maxChars N (1 to 255)
//   popupButton      message ID, value N (the current item), item "..." for each item in
//                    order (menu metacharacters: "(Disabled", "-" a separator line)
//   littleArrows     message ID, value N, min N, max N
//   radioButton      title "...", message ID, value N (1: on)
//   radioGroup       current ID (the radio button on); holds its radio buttons
//   multiPanelView   message ID (the switch message; none by default), panel ID for each
//                    panel's layout in order (at most 256)
//   tabsControl      tabs N (the 'tab#' list), small, east, noBottomShadow, margin N,
//                    tabColor R G B, otherColor R G B, panelColor R G B (0 to 0xFFFF);
//                    holds panes, as a view does
//   flatButton       icon N, rolloverIcon N, altRolloverIcon N, large (32-pixel icons),
//                    toggle (on and off at each click), sticky (stays on; a radio tool
//                    inside a radio group)
//   pictButton       picture N, mask N, title "..."
//   simpleList       rowHeight N
//   iconControl      icon N
// A control's message defaults to its pane id.
#pragma once

#include "RezLexer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::rezc {

// Compiles the layout that starts at tokens[pos] (just inside the resource's braces) and
// stops before the closing brace. On failure answers false with the line and the message.
bool CompileLayout(const std::vector<Token>& tokens, size_t& pos, int16_t resourceID,
                   std::vector<uint8_t>& data, int& errorLine, std::string& error);

} // namespace fv::rezc
