# The file and folder chooser of our own (layout 450), used when the desktop offers no chooser
# through its portal: the title 'ChTl', the show pop-up 'ChFl', Up 'ChUp', the list 'ChLs', the
# path field 'ChPa', and 'ChCn' Cancel and 'ChOK' Choose (Open for a file).

resource 'PPob' (450, "Chooser") {
    dialog {
        classID 'Chsr'
        size 460 380  class movableModal  kind 19999  title "Choose"
        default 'ChOK'  cancel 'ChCn'
        caption 'ChTl' { frame 16 14 300 16  text "Choose a folder:" }
        popupButton 'ChFl' { frame 16 38 300 22  item "All Files" }
        pushButton 'ChUp' { frame 364 38 80 22  title "Up" }
        simpleList 'ChLs' { frame 16 70 428 220  rowHeight 18 }
        caption { frame 16 304 50 16  text "Path:" }
        editText 'ChPa' { frame 70 300 374 22  maxChars 255 }
        pushButton 'ChCn' { frame 264 342 84 22  title "Cancel"  message 901 }
        pushButton 'ChOK' { frame 360 342 84 22  title "Choose"  message 900  default }
    }
}

resource 'STR#' (17090, "Chooser texts") {
    "Choose a folder:",                      # 1 title, folders
    "Choose a file:",                        # 2 title, files
    "Choose",                                # 3 button, folders
    "Open",                                  # 4 button, files
    "Save as:",                              # 5 title, a file to write
    "Save",                                  # 6 button, a file to write
}
