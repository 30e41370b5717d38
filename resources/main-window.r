# The main scanning window (layout 128) and its two pages (panels 129 and 130 of the page
# view 3001), with the tab list of the mode tabs, the window's texts and its help tags.
#
# Pane ids are fixed: the window finds its panes by them.
#   'Tool' advanced tool bar: the radio tools 'tCrp', 'tMvI', 'tZom' (and the hidden 'tDmy'),
#          'AuCr', 'NePo', 'Mirr', 't270', 't 90', 'tRlr', 'tIfo', 'ThuB'
#   'SToo' simple tool bar: 'SAuC', 'SMir', 'St27', 'St90', 'StIf', 'SThu'
#   'PFrm' the preview frame, holding the image area 'Imge', its scroller 'ImgS' and, inside
#          the scroller's one-pixel frame, the preview view 'ImgV'
#   3000   the mode tabs (tab 1 simple, tab 2 advanced), holding the page view 3001
#   'PrvB', 'ZomB', 'Cler', 'Scan' the advanced page's buttons, in the window
#   'stPt', 'stCM', 'stRs', 'stHz', 'stVt' the status line, in 'stPl'

resource 'tab#' (3000, "Scanning modes") {
    word 1, word 2
    word 0, pstring "Simple",   long 0, word 0
    word 0, pstring "Advanced", long 0, word 0
}

resource 'STR#' (17100, "Mode tab titles") {
    "Simple",
    "Advanced",
}

resource 'PPob' (128, "Scanner") {
    window {
        classID 'FvUI'
        size 940 640  class document  kind 19999  title "Quelmora 7100K"  closeBox  resizable

        view 'Tool' { frame 10 8 580 30
            radioGroup 'TGrp' { frame 0 0 92 30  current 'tCrp'
                flatButton 'tCrp' { frame 0 3 24 24  icon 20300  sticky }
                flatButton 'tMvI' { frame 28 3 24 24  icon 20302  sticky }
                flatButton 'tZom' { frame 56 3 24 24  icon 20304  sticky }
                flatButton 'tDmy' { frame 84 3 8 24  sticky  hidden }
            }
            flatButton 'AuCr' { frame 100 3 24 24  icon 20306 }
            flatButton 'NePo' { frame 128 3 24 24  icon 20308 }
            flatButton 'Mirr' { frame 156 3 24 24  icon 20310 }
            flatButton 't270' { frame 184 3 24 24  icon 20312 }
            flatButton 't 90' { frame 212 3 24 24  icon 20314 }
            flatButton 'tRlr' { frame 248 3 24 24  icon 20316  toggle }
            flatButton 'tIfo' { frame 276 3 24 24  icon 20318 }
            flatButton 'ThuB' { frame 312 3 24 24  icon 20322  disabled }
        }
        view 'SToo' { frame 10 8 580 36  hidden
            flatButton 'SAuC' { frame 0 6 24 24  icon 20508  message 'AuCr' }
            flatButton 'SMir' { frame 28 6 24 24  icon 20502  message 'Mirr' }
            flatButton 'St27' { frame 56 6 24 24  icon 20504  message 't270' }
            flatButton 'St90' { frame 84 6 24 24  icon 20506  message 't 90' }
            flatButton 'StIf' { frame 112 6 24 24  icon 20500  message 'tIfo' }
            flatButton 'SThu' { frame 140 6 24 24  icon 20512  disabled }
        }
        view 'PFrm' { classID 'PFrV'  frame 10 43 580 560
            view 'Imge' { frame 10 10 560 540
                # The scroller shows its bars while the preview is zoomed; the view is made
                # with the bars' room and grows into it while they are hidden. The window lays
                # the three out to the preview's proportions.
                view 'ImgS' { classID 'ImgS'  frame 0 0 560 540
                    view 'ImgV' { classID 'ImgV'  frame 1 1 543 523 } }
            }
        }
        view 'stPl' { frame 10 610 580 22
            caption 'stPt' { frame 0 2 150 16  text "Flatbed" }
            caption 'stCM' { frame 154 2 120 16  text "Color" }
            caption 'stRs' { frame 278 2 90 16  text "300 dpi" }
            caption 'stHz' { frame 372 2 100 16  text "" }
            caption 'stVt' { frame 476 2 100 16  text "" }
        }

        tabsControl 3000 { frame 600 8 330 560  tabs 3000
            multiPanelView 3001 { frame 10 34 310 516  panel 129  panel 130 }
        }
        pushButton 'PrvB' { frame 600 588 76 24  title "Preview" }
        pushButton 'ZomB' { frame 682 588 76 24  title "Zoom" }
        pushButton 'Cler' { frame 764 588 76 24  title "Clear" }
        pushButton 'Scan' { frame 854 588 76 24  title "Scan" }
    }
}

# The simple page: the three choices from the item tree, the swap of the output size's width
# and height, the multi-photo command, and its own Preview and Scan buttons (whose messages are
# the window's 'PrvB' and 'Scan').
resource 'PPob' (129, "Simple page") {
    view 129 { classID 'PgSm'  frame 0 0 310 516
        caption { frame 10 14 290 16  text "Image source:" }
        popupButton 'sIms' { frame 10 34 290 20 }
        caption { frame 10 72 290 16  text "Purpose:" }
        popupButton 'sPps' { frame 10 92 290 20 }
        caption { frame 10 130 290 16  text "Output size:" }
        popupButton 'sOsz' { frame 10 150 236 20 }
        pushButton 'sAsp' { frame 252 150 48 20  title "W/H" }
        view 'Sepl' { classID 'FVsp'  frame 10 196 290 4 }
        pushButton 'MuPh' { frame 10 214 160 22  title "Multi-Photo..." }
        pushButton 'Prev' { frame 10 476 140 26  title "Preview"  message 'PrvB' }
        pushButton 'SScn' { frame 160 476 140 26  title "Scan"  message 'Scan' }
    }
}

# The advanced page: its settings come from their own layout (2001) when it is made; below
# them the container 'imaP' where the page stacks its sections.
resource 'PPob' (130, "Advanced page") {
    view 130 { classID 'PgAd'  frame 0 0 310 516
        view 'imaP' { frame 0 266 310 250 }
    }
}

# Help tags of the window and its pages.
resource 'STR#' (16100, "Help: scanning") {
    "",
    "Scans a preview of the whole glass.",
    "Scans the area inside the crop frame and hands the image to the application.",
    "",
    "Removes the preview and puts the crop and the output size back.",
    "Scans a preview of the area inside the crop frame.",
    "Returns to the preview of the whole glass.",
    "Shows the selected frame larger.",
}

resource 'STR#' (16101, "Help: simple page") {
    "", "", "", "", "",
    "Finds several photos on the glass and scans each as an image of its own.",
    "",
    "Chooses what is on the glass.",
    "Chooses what the image is for.",
    "", "",
    "Chooses the size of the image.",
    "Swaps the width and the height of the output size.",
}

resource 'STR#' (16102, "Help: tools") {
    "Draws the crop frame.",
    "Moves the enlarged preview.",
    "Enlarges the preview.",
    "Sets the crop frame around the picture.",
    "Inverts the preview.",
    "Mirrors the preview.",
    "Turns the preview to the left.",
    "Turns the preview to the right.",
    "Shows or hides the rulers.",
    "",
    "Shows the information window.",
    "Shows the film frames side by side.",
}

resource 'STR#' (16103, "Help: advanced page") {
    "Chooses the colour mode.",
    "Sets the output resolution.",
    "Sets the output width.",
    "Sets the output height.",
    "Chooses the units.",
    "Keeps the proportions of the crop frame.",
    "The output width.",
    "The output height.",
    "Sets the scale.",
    "Finds the photos on the glass and crops each.",
    "Returns to one crop frame.",
    "",
    "Chooses the film size.",
    "Finds the frames on the film and crops each.",
    "Returns to one crop frame on the film.",
    "", "",
    "Chooses the output size.",
}

resource 'STR#' (17001, "Window titles") {
    "", "Stop", "", "", "", "", "", "",
    "Zoom",
    "Back",
    "", "",
    "Film Preview",
    "Multiple Frames",
    "Multiple Crop",
}

resource 'STR#' (17102, "Automatic tone menu") {
    "On",
    "Off",
    "On (Earlier Crop)",
}
