# The preferences window (layout 133), its four pages (panels 1331 to 1334 of the page view
# 4001) and the scan-end sound pane (layout 406, panel 1 of view 4002), with the tab names, the
# help tags and the sound chooser's show entries.
#
# Pane ids are fixed: the window finds its panes by them.
#   4000 the tabs, holding the page view 4001; 'pfOK' OK (message 900), 'pfCL' Cancel (901)
#   page 1 "General": 'aPTA' 'aPTC' 'aPTN' preview at start, 'auTo' 'aCRO' 'aNON' crop frame,
#          'aATA' automatic tone, 'aAuQ' quit after the scan, 'aCoD' scans without the window
#   page 2 "Scanning": 'TmpF' (typed) and 'TmpB' the temporary-file folder, 'pBit', 'SiCk',
#          'BigB' 'MedB' 'SmaB' thumbnail size, and view 4002 with the sound pane
#   page 3 "Color": 'aCSR' 'aCSC' 'NoCl', 'SouT' 'aSou', 'TarT' 'aTar', 'aMni'
#   page 4 "Scanner": 'Test', and the lamp-off group 'vaOf' with 'OfEd' and 'OfSp'

resource 'PPob' (133, "Preferences") {
    window {
        classID 'preW'
        size 520 420  class movableModal  kind 19999  title "Preferences"  closeBox
        tabsControl 4000 { frame 12 10 496 360  tabs 4000
            multiPanelView 4001 { frame 10 34 476 316  message 4000
                panel 1331  panel 1332  panel 1333  panel 1334 }
        }
        pushButton 'pfCL' { frame 330 384 84 22  title "Cancel"  message 901 }
        pushButton 'pfOK' { frame 424 384 84 22  title "OK"  message 900  default }
    }
}

resource 'tab#' (4000, "Preferences pages") {
    word 1, word 4
    word 0, pstring "General",  long 0, word 0
    word 0, pstring "Scanning", long 0, word 0
    word 0, pstring "Color",    long 0, word 0
    word 0, pstring "Scanner",  long 0, word 0
}

resource 'PPob' (1331, "Preferences: general") {
    view 1331 { frame 0 0 476 316
        caption { frame 12 10 300 16  text "When the window opens:" }
        radioGroup 'gPrv' { frame 24 30 300 66  current 'aPTC'
            radioButton 'aPTA' { frame 0 0 300 18  title "Start a preview" }
            radioButton 'aPTC' { frame 0 22 300 18  title "Show the last preview"  value 1 }
            radioButton 'aPTN' { frame 0 44 300 18  title "Show no preview" }
        }
        caption { frame 12 106 300 16  text "Crop frame after a preview:" }
        radioGroup 'gCrp' { frame 24 126 300 66  current 'auTo'
            radioButton 'auTo' { frame 0 0 300 18  title "Crop automatically"  value 1 }
            radioButton 'aCRO' { frame 0 22 300 18  title "Frame the whole preview" }
            radioButton 'aNON' { frame 0 44 300 18  title "No crop frame" }
        }
        view 'Sep1' { classID 'FVsp'  frame 12 202 452 4 }
        checkBox 'aATA' { frame 12 216 452 18  title "Adjust the tone automatically" }
        checkBox 'aAuQ' { frame 12 240 452 18  title "Close the window after scanning" }
        checkBox 'aCoD' { frame 12 264 452 18  title "Scan at once when a program asks without the window" }
    }
}

resource 'PPob' (1332, "Preferences: scanning") {
    view 1332 { frame 0 0 476 316
        caption { frame 12 10 300 16  text "Folder for temporary files:" }
        editText 'TmpF' { frame 12 30 360 22  maxChars 255  classID 'FVet'  shorts 0 2 }
        pushButton 'TmpB' { frame 380 30 84 22  title "Choose..." }
        checkBox 'pBit' { frame 12 64 220 18  title "16-bit output" }
        checkBox 'SiCk' { frame 240 64 224 18  title "Silent mode" }
        caption { frame 12 92 140 16  text "Thumbnail size:" }
        radioGroup 'gThu' { frame 156 90 308 20  current 'MedB'
            radioButton 'BigB' { frame 0 0 90 18  title "Large" }
            radioButton 'MedB' { frame 96 0 96 18  title "Medium"  value 1 }
            radioButton 'SmaB' { frame 198 0 90 18  title "Small" }
        }
        view 'Sep2' { classID 'FVsp'  frame 12 122 452 4 }
        multiPanelView 4002 { frame 0 132 476 100  panel 406 }
    }
}

resource 'PPob' (406, "Scan-end sound") {
    view 'PlyM' { classID 'SndD'  frame 0 0 476 100
        checkBox 'FinS' { frame 12 4 452 18  title "Play a sound when a scan ends" }
        staticText 'FinE' { frame 30 30 336 18  text "" }
        pushButton 'FinB' { frame 380 28 84 22  title "Choose..." }
    }
}

resource 'PPob' (1333, "Preferences: color") {
    view 1333 { frame 0 0 476 316
        caption { frame 12 10 300 16  text "Color matching:" }
        radioGroup 'gClr' { frame 24 30 440 66  current 'aCSR'
            radioButton 'aCSR' { frame 0 0 440 18  title "Recommended settings"  message 'CSRe'
                                 value 1 }
            radioButton 'aCSC' { frame 0 22 440 18  title "ColorSync profiles"  message 'CSCS' }
            radioButton 'NoCl' { frame 0 44 440 18  title "No color matching"  message 'NoCl' }
        }
        caption 'SouT' { frame 40 108 90 16  text "Source:"  just right }
        popupButton 'aSou' { frame 136 104 328 22 }
        caption 'TarT' { frame 40 140 90 16  text "Target:"  just right }
        popupButton 'aTar' { frame 136 136 328 22 }
        checkBox 'aMni' { frame 136 170 328 18  title "Keep the target profile with the scan" }
    }
}

resource 'PPob' (1334, "Preferences: scanner") {
    view 1334 { frame 0 0 476 316
        caption { frame 12 10 452 32
            text "The scanner test switches the lamp on and moves the carriage to its home position." }
        pushButton 'Test' { frame 12 48 140 22  title "Test Scanner..." }
        view 'Sep4' { classID 'FVsp'  frame 12 84 452 4 }
        view 'vaOf' { frame 12 96 452 30
            caption { frame 0 6 190 16  text "Switch the lamp off after" }
            editText 'OfEd' { frame 196 2 48 22  maxChars 3  classID 'FVet'  shorts 0 0
                              text "16" }
            littleArrows 'OfSp' { frame 246 2 13 22  value 0  min -1  max 1 }
            caption { frame 266 6 160 16  text "minutes without use" }
        }
    }
}

# The tab names are items 7 to 10 (the window takes 7, 8, 10 and 9 for tabs 1 to 4).
resource 'STR#' (17002, "Preferences tab names") {
    "",                                      # 1 not used
    "",                                      # 2 not used
    "",                                      # 3 not used
    "",                                      # 4 not used
    "",                                      # 5 not used
    "",                                      # 6 not used
    "General",                               # 7 tab 1
    "Scanning",                              # 8 tab 2
    "Scanner",                               # 9 tab 4
    "Color",                                 # 10 tab 3
}

resource 'STR#' (16106, "Help: preferences, device") {
    "", "", "", "", "", "", "", "",          # 1 to 8 not used
    "Runs the scanner's own test: the lamp goes on and the carriage returns home.",
                                             # 9
    "",                                      # 10 not used
    "",                                      # 11 not used
    "The lamp-off time of this scanner, in minutes.",
                                             # 12
}

resource 'STR#' (16107, "Help: preferences") {
    "Scans at once, without the window, when a program asks for a scan without it.",
                                             # 1
    "",                                      # 2 not used
    "Starts a preview as soon as the window opens.",
                                             # 3
    "Shows the last preview when the window opens.",
                                             # 4
    "Opens the window without a preview.",   # 5
    "Adjusts brightness and contrast automatically after each preview.",
                                             # 6
    "Closes the scanning window once the scan is done.",
                                             # 7
    "Finds the picture in the preview and puts the crop frame around it.",
                                             # 8
    "",                                      # 9 not used
    "",                                      # 10 not used
    "The folder where scans are kept while they are made. Type a path or click Choose.",
                                             # 11
    "",                                      # 12 not used
    "The lamp goes off after this many minutes without use (4 to 56, in steps of 4).",
                                             # 13
    "Changes the lamp-off time by 4 minutes.",
                                             # 14
    "Lets scans be made with 16 bits per channel.",
                                             # 15
    "",                                      # 16 not used
    "The profile of the scanner.",           # 17
    "The profile of the monitor or printer the scan is meant for.",
                                             # 18
    "Keeps the target profile with the scanned image.",
                                             # 19
    "Scans without color matching.",         # 20
    "Matches colors with the recommended settings.",
                                             # 21
    "Matches colors with the profiles chosen below.",
                                             # 22
    "Puts the crop frame around the whole preview.",
                                             # 23
    "Shows no crop frame after a preview.",  # 24
    "Scans more quietly and more slowly.",   # 25
    "Shows large film thumbnails.",          # 26
    "Shows medium film thumbnails.",         # 27
    "Shows small film thumbnails.",          # 28
}

resource 'STR#' (16108, "Help: scan-end sound") {
    "The sound played when a scan ends.",    # 1
    "Plays the sound.",                      # 2
    "Plays a sound when a scan ends.",       # 3
    "Chooses the sound file.",               # 4
}

# The show pop-up of the sound file chooser: all sounds and movies, MIDI, audio and MP3.
resource 'STR#' (16027, "Sound file kinds") {
    "All Sound Files",                       # 1
    "MIDI Files",                            # 2
    "Audio Files (WAVE, AIFF)",              # 3
    "MP3 Files",                             # 4
}
