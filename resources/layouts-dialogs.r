# Layouts of the small windows of the data source: the progress windows, the abort window
# and the confirmations. The pane ids are fixed: code finds the panes by them.
#
# Window kind 19999 marks the framework's own windows.

# The scan progress window: the bar 'Prog' (0 to 100) and the percentage 'Perc'.
resource 'PPob' (200, "Scan progress") {
    dialog {
        size 340 92  class movableModal  kind 19999  title "Scanning"
        caption 'Msg1' { frame 20 14 300 16  text "Scanning the image..." }
        progressBar 'Prog' { frame 20 40 250 14  max 100 }
        caption 'Perc' { frame 276 39 44 16  text "0%"  just right }
    }
}

# The progress window of long device operations: the bar 'pPrg' and the percentage 'pPrc';
# the text 'pMsg' can be hidden by its user when a title says enough.
resource 'PPob' (209, "Operation progress") {
    dialog {
        size 340 92  class movableModal  kind 19999  title "Please wait"
        caption 'pMsg' { frame 20 14 300 16  text "Working..." }
        progressBar 'pPrg' { frame 20 40 250 14  max 100 }
        caption 'pPrc' { frame 276 39 44 16  text "0%"  just right }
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
