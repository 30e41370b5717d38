# Texts of the multi-photo mode. The item numbers are fixed: code asks for "17051 item 2".
# Item 2 takes three numbers (photos, current photo, photos) and item 3 two (current photo,
# photos); a text with other conversions is not used.

resource 'STR#' (17051, "Multi-photo progress") {
    "Finding the photos on the glass...",    # 1 while the glass is scanned and searched
    "%d photos found: photo %d of %d",       # 2 photos, current photo, photos
    "Scanning photo %d of %d",               # 3 current photo, photos (frames drawn by hand)
}

# The multi-photo wizard: the image source 'Mudb' (flatbed colour, gray, black and white, then
# the two film types), the flatbed group 'Mulw' with three resolutions and descreening, the film
# group 'Mufw' with two resolutions, the caption 'MutX', Start 'MuSt' and Exit 'MuNo'. The
# resolution buttons' titles are set from the scanner's table when the wizard opens.
resource 'PPob' (201, "Multi-photo wizard") {
    window {
        classID 'mulW'
        size 380 204  class movableModal  kind 19999  title "Scan Several Photos"
        caption 'MutX' { frame 16 14 348 32  text "" }
        caption { frame 16 58 110 16  text "Image source:"  just right }
        popupButton 'Mudb' { frame 132 54 200 22  message 'Mudb'  value 1
            item "Color photos"  item "Gray photos"  item "Black & white documents"
            item "Color negative film"  item "Color positive film" }
        caption { frame 16 94 110 16  text "Resolution:"  just right }
        view 'Mulw' {
            frame 132 88 232 64
            radioButton 'mRs1' { frame 0 4 70 18  title "75 dpi"  message 'mRs1' }
            radioButton 'mRs2' { frame 76 4 76 18  title "150 dpi"  message 'mRs2' }
            radioButton 'mRs3' { frame 156 4 76 18  title "300 dpi"  message 'mRs3'  value 1 }
            checkBox 'mMag' { frame 0 36 220 18  title "Remove moire (descreen)"  message 'mMag' }
        }
        view 'Mufw' {
            frame 132 88 232 64  hidden
            radioButton 'mMDi' { frame 0 4 96 18  title "Display"  message 'mMDi' }
            radioButton 'mMlp' { frame 100 4 120 18  title "Print"  message 'mMlp'  value 1 }
        }
        pushButton 'MuNo' { frame 196 166 80 22  title "Exit"  message 'MuNo' }
        pushButton 'MuSt' { frame 284 166 80 22  title "Start"  message 'MuSt'  default }
    }
}

# The multi-photo mode's progress: the bar 'Prog' and the caption 'MuTx' that says which photo
# is under way.
resource 'PPob' (203, "Multi-photo progress") {
    dialog {
        size 340 92  class movableModal  kind 19999  title "Scanning Photos"
        caption 'MuTx' { frame 20 14 300 16  text "" }
        progressBar 'Prog' { frame 20 40 300 14  max 100 }
    }
}

# The wizard's caption for the flatbed (1) and for film (2).
resource 'STR#' (17071, "Multi-photo wizard") {
    "Place the photos on the glass, apart from each other and from the edges.",
    "Place the film in the film holder.",
}

# The wizard's help tags.
resource 'STR#' (17072, "Help: multi-photo wizard") {
    "Chooses what lies on the glass or in the film holder.",   # 1 image source
    "Sets the resolution of the photos.",                      # 2 flatbed resolutions
    "Removes the moire pattern of printed pictures (at most 150 dpi).",  # 3 descreen
    "Scans the film for printing.",                            # 4 film, print
    "Scans the film for the screen.",                          # 5 film, display
}
