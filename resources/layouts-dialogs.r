# Layouts of the small windows of the data source: the progress windows, the abort window
# and the confirmations. The pane ids are fixed: code finds the panes by them.
#
# Window kind 19999 marks the framework's own windows.

# The scan progress window: the bar 'Prog' (0 to 100) and the percentage 'Perc'; 'Halt' sends
# the cancel message (-1000) that stops the scan as cancelled by the user.
resource 'PPob' (200, "Scan progress") {
    dialog {
        classID 'FSdg'
        size 340 112  class movableModal  kind 19999  title "Scanning"
        cancel 'Halt'
        caption 'Msg1' { frame 20 14 300 16  text "Scanning the image..." }
        progressBar 'Prog' { frame 20 40 250 14  max 100 }
        caption 'Perc' { frame 276 39 44 16  text "0%"  just right }
        pushButton 'Halt' { frame 240 80 80 20  title "Cancel"  message -1000 }
    }
}

# The film scan progress window. Above the separator 'SepL': the texts, the bar, the cancel
# button and the expand button 'vExp' (its message 'mExp' shows or hides the settings below);
# 'MlnD' is the lowest pane of the reduced form shown when the host asked for no user
# interface. Below: eight lines {value text, line view} of the running scan's settings, 21
# pixels apart.
resource 'PPob' (210, "Film scan progress") {
    dialog {
        classID 'FSdg'
        size 360 321  class movableModal  kind 19999  title "Scanning Film"
        cancel 'Halt'
        caption 'SPtx' { frame 20 12 320 16  text "Scanning the film..." }
        caption 'MNum' { frame 20 32 320 16  text "Frame 1 of 1" }
        progressBar 'Prog' { frame 20 56 250 14  max 100 }
        caption 'Perc' { frame 276 55 64 16  text "0%"  just right }
        caption 'MlnD' { frame 20 82 220 16  text "Remaining time: less than a minute" }
        pushButton 'Halt' { frame 260 80 80 20  title "Cancel"  message -1000 }
        pushButton 'vExp' { frame 20 108 130 20  title "Show Settings"  message 'mExp' }
        view 'SepL' { classID 'FVsp'  frame 20 134 320 4 }
        view 'Mimv' { frame 20 146 320 18
            caption { frame 0 1 130 16  text "Film type:" }
            caption 'Mimg' { frame 136 1 184 16  text "" } }
        view 'Mclv' { frame 20 167 320 18
            caption { frame 0 1 130 16  text "Color mode:" }
            caption 'Mclr' { frame 136 1 184 16  text "" } }
        view 'Mrev' { frame 20 188 320 18
            caption { frame 0 1 130 16  text "Resolution:" }
            caption 'Mres' { frame 136 1 184 16  text "" } }
        view 'Musv' { frame 20 209 320 18
            caption { frame 0 1 130 16  text "Unsharp mask:" }
            caption 'Musm' { frame 136 1 184 16  text "" } }
        view 'Mdrv' { frame 20 230 320 18
            caption { frame 0 1 130 16  text "Dust removal:" }
            caption 'Mdra' { frame 136 1 184 16  text "" } }
        view 'Mgcv' { frame 20 251 320 18
            caption { frame 0 1 130 16  text "Fading correction:" }
            caption 'Mgec' { frame 136 1 184 16  text "" } }
        view 'Mggv' { frame 20 272 320 18
            caption { frame 0 1 130 16  text "Grain correction:" }
            caption 'Mgeg' { frame 136 1 184 16  text "" } }
        view 'Mliv' { frame 20 293 320 18
            caption { frame 0 1 130 16  text "Backlight correction:" }
            caption 'Mlig' { frame 136 1 184 16  text "" } }
    }
}

# The progress window of previews, thumbnails, index images and long device operations: the
# bar 'pPrg' and the percentage 'pPrc'; the text 'pMsg' can be hidden by its user when a title
# says enough; the cancel button 'PCaB' shows only where its opener wires it.
resource 'PPob' (209, "Operation progress") {
    dialog {
        classID 'Pred'
        size 340 100  class movableModal  kind 19999  title "Please wait"
        caption 'pMsg' { frame 20 14 300 16  text "Working..." }
        progressBar 'pPrg' { frame 20 40 250 14  max 100 }
        caption 'pPrc' { frame 276 39 44 16  text "0%"  just right }
        pushButton 'PCaB' { frame 240 62 80 20  title "Cancel"  hidden }
    }
}

# The calibration's dialogs, up while the device calibrates (it cannot be stopped part-way):
# 206 for a contact image sensor, 207 for a CCD sensor, whose lamp warms up first.
resource 'PPob' (206, "Calibrating") {
    dialog {
        size 340 84  class movableModal  kind 19999  title "Calibration"
        caption 'cMsg' { frame 20 16 300 16  text "Calibrating the scanner. Please wait." }
        progressBar 'cPrg' { frame 20 46 300 14  indeterminate }
    }
}

resource 'PPob' (207, "Calibrating, CCD sensor") {
    dialog {
        size 340 84  class movableModal  kind 19999  title "Calibration"
        caption 'cMsg' { frame 20 16 300 32
            text "The lamp warms up, then the scanner calibrates. Please wait." }
        progressBar 'cPrg' { frame 20 54 300 14  indeterminate }
    }
}

# The scanner test: the title 'TsTl' names the device in place of its "%s"; 'dMes' says what
# happens; 'Star' runs the test, 'Clos' closes the dialog.
resource 'PPob' (205, "Scanner test") {
    dialog {
        classID 'tsSn'
        size 380 150  class movableModal  kind 19999  title "Scanner Test"
        default 'Star'
        caption 'TsTl' { frame 20 14 340 16  text "Test of the %s" }
        caption 'dMes' { frame 20 40 340 64
            text "The test switches the lamp on and moves the carriage back to its home "
                 "position. Click Start to begin." }
        pushButton 'Clos' { frame 180 116 80 20  title "Close" }
        pushButton 'Star' { frame 280 116 80 20  title "Start"  default }
    }
}

# The about box: the device's name 'devN' and, after its label, the driver's version 'vLLD'.
resource 'PPob' (204, "About") {
    dialog {
        size 320 132  class document  kind 19999  title "About"  closeBox
        caption 'devN' { frame 20 20 280 20  text ""  just center }
        caption { frame 20 46 280 16  text "TWAIN data source for Linux"  just center }
        caption 'vLLD' { frame 20 72 280 16  text "Driver version "  just center }
        caption { frame 20 100 280 16  text "Copyright Quelmora"  just center }
    }
}

# The warm-up and document-check window, cancelled with the button 'lpCl'; 'auTo' shows what
# is going on.
resource 'PPob' (208, "Please wait, cancellable") {
    dialog {
        size 340 100  class movableModal  kind 19999  title "Please wait"
        cancel 'lpCl'
        caption 'auTo' { frame 20 16 300 32  text "The lamp is warming up. Please wait." }
        pushButton 'lpCl' { frame 240 62 80 20  title "Cancel" }
    }
}

# The film multi-frame window, ended with the button 'IFni' (or Return).
resource 'PPob' (602, "Film frames") {
    dialog {
        size 340 100  class movableModal  kind 19999  title "Scanning film"
        default 'IFni'  cancel 'IFni'
        caption 'IFtx' { frame 20 16 300 32  text "Scanning the film frames. Please wait." }
        pushButton 'IFni' { frame 240 62 80 20  title "Stop"  default }
    }
}

# Confirmations: 'Yes ' goes on, ' No ' stops; ticking 'Chek' silences the question.
resource 'PPob' (301, "Confirm a large scan") {
    dialog {
        size 380 128  class movableModal  kind 19999  title "Confirm"
        default 'Yes '  cancel ' No '
        caption 'Text' { frame 20 14 340 48
            text "The scan will make an image of 100 megabytes or more. Do you want to scan?" }
        checkBox 'Chek' { frame 20 68 340 18  title "Do not ask again" }
        pushButton ' No ' { frame 180 96 80 20  title "No" }
        pushButton 'Yes ' { frame 280 96 80 20  title "Yes"  default }
    }
}

resource 'PPob' (302, "Confirm a 16-bit scan") {
    dialog {
        size 380 128  class movableModal  kind 19999  title "Confirm"
        default 'Yes '  cancel ' No '
        caption 'Text' { frame 20 14 340 48
            text "The image will have 16 bits per colour, which few applications can open. "
                 "Do you want to scan?" }
        checkBox 'Chek' { frame 20 68 340 18  title "Do not ask again" }
        pushButton ' No ' { frame 180 96 80 20  title "No" }
        pushButton 'Yes ' { frame 280 96 80 20  title "Yes"  default }
    }
}

resource 'PPob' (303, "Confirm a new preview") {
    dialog {
        size 380 128  class movableModal  kind 19999  title "Confirm"
        default 'Yes '  cancel ' No '
        caption 'Text' { frame 20 14 340 48
            text "A new preview replaces the current one and its settings. Do you want to "
                 "preview?" }
        checkBox 'Chek' { frame 20 68 340 18  title "Do not ask again" }
        pushButton ' No ' { frame 180 96 80 20  title "No" }
        pushButton 'Yes ' { frame 280 96 80 20  title "Yes"  default }
    }
}

# The confirmation whose question is given by its caller, shown in 'reTe'.
resource 'PPob' (304, "Confirm") {
    dialog {
        size 380 128  class movableModal  kind 19999  title "Confirm"
        default 'Yes '  cancel ' No '
        caption 'reTe' { frame 20 14 340 48  text "" }
        checkBox 'Chek' { frame 20 68 340 18  title "Do not ask again" }
        pushButton ' No ' { frame 180 96 80 20  title "No" }
        pushButton 'Yes ' { frame 280 96 80 20  title "Yes"  default }
    }
}

# The information window: a floating window whose content view 'infV' receives the lines of
# the current settings (built in code); the label column is 150 pixels wide, the texts use
# text traits 16010.
resource 'PPob' (142, "Information") {
    window {
        classID 'IfoW'  shorts 150 16010
        size 340 200  class floating  kind 19999  title "Information"  closeBox  zoomBox
        view 'infV' { frame 12 0 316 200 }
    }
}

# The information window's text: the system font at 10 points, black, left-justified.
resource 'Txtr' (16010, "Information text") {
    word 10, word 0, word 0, word 1       # size, style, justification, mode (srcOr)
    word 0, word 0, word 0                # colour
    word 0, pstring ""                    # the system font
}

# The information window's control-click menu: its first item switches floating.
resource 'MENU' (20000, "Information") {
    word 20000, word 0, word 0, word 0, word 0   # id, width, height, definition, filler
    $"FFFF FFFF"                                 # every item enabled
    pstring "Information"
    pstring "Always on Top", byte 0, byte 0, byte 0, byte 0
    byte 0
}
