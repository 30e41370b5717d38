# The custom output-size window: layout 138 (opened from the advanced page, with the purpose
# pop-up that switches between print and screen sizes) and layout 139 (opened from the simple
# page, for the class of the units it is opened with), and their texts.

resource 'PPob' (138, "Custom size") {
    window {
        classID 'CSwi'
        size 440 300  class movableModal  kind 19999  title "Custom Size"
        caption { frame 16 16 88 16  text "Purpose:" }
        popupButton 'CusY' { frame 106 12 160 22  message 'CUSY' }
        caption { frame 16 46 180 16  text "Custom sizes:" }
        simpleList 'Seru' { frame 16 66 180 182  rowHeight 18 }
        caption { frame 212 70 60 16  text "Name:"  just right }
        editText 'Taru' { frame 278 66 146 22  maxChars 63  message 'TARU'
                          classID 'FVet'  shorts 0 0 }
        caption { frame 212 104 60 16  text "Width:"  just right }
        editText 'Haba' { frame 278 100 80 22  maxChars 10  message 'HABA'
                          classID 'FVet'  shorts 0 0 }
        caption { frame 212 138 60 16  text "Height:"  just right }
        editText 'Taka' { frame 278 134 80 22  maxChars 10  message 'TAKA'
                          classID 'FVet'  shorts 0 0 }
        caption { frame 212 172 60 16  text "Units:"  just right }
        popupButton 'Cont' { frame 278 168 146 22  message 'CONT' }
        pushButton 'Tuka' { frame 278 206 70 22  title "Add"  message 'TUKA' }
        pushButton 'Saku' { frame 354 206 70 22  title "Delete"  message 'SAKU' }
        pushButton 'Toji' { frame 264 264 76 22  title "Close"  message 'TOJI' }
        pushButton 'Hozo' { frame 348 264 76 22  title "Save"  message 'HOZO'  default }
    }
}

resource 'PPob' (139, "Custom size, one class") {
    window {
        classID 'CSwi'
        size 440 270  class movableModal  kind 19999  title "Custom Size"
        caption { frame 16 16 180 16  text "Custom sizes:" }
        simpleList 'Seru' { frame 16 36 180 182  rowHeight 18 }
        caption { frame 212 40 60 16  text "Name:"  just right }
        editText 'Taru' { frame 278 36 146 22  maxChars 63  message 'TARU'
                          classID 'FVet'  shorts 0 0 }
        caption { frame 212 74 60 16  text "Width:"  just right }
        editText 'Haba' { frame 278 70 80 22  maxChars 10  message 'HABA'
                          classID 'FVet'  shorts 0 0 }
        caption { frame 212 108 60 16  text "Height:"  just right }
        editText 'Taka' { frame 278 104 80 22  maxChars 10  message 'TAKA'
                          classID 'FVet'  shorts 0 0 }
        caption { frame 212 142 60 16  text "Units:"  just right }
        popupButton 'Cont' { frame 278 138 146 22  message 'CONT' }
        pushButton 'Tuka' { frame 278 176 70 22  title "Add"  message 'TUKA' }
        pushButton 'Saku' { frame 354 176 70 22  title "Delete"  message 'SAKU' }
        pushButton 'Toji' { frame 264 234 76 22  title "Close"  message 'TOJI' }
        pushButton 'Hozo' { frame 348 234 76 22  title "Save"  message 'HOZO'  default }
    }
}

# The label of the output-size menus' entry that opens the window; no size may take it.
resource 'STR#' (17083, "Custom size entry") {
    "Custom Size...",                        # 1
}

# The proposed name of a new size (numbered "-2", "-3" ... when taken).
resource 'STR#' (17084, "Custom size name") {
    "Custom",                                # 1
}

# The units menus of the window: print sizes in centimetres or inches, screen sizes in pixels.
resource 'STR#' (17087, "Custom size units") {
    "cm",                                    # 1 print
    "inches",                                # 2 print
    "pixels",                                # 3 screen
}

# Help tags of the window's controls.
resource 'STR#' (16110, "Custom size help") {
    "The name of the size, as the output-size menus show it.",                  # 1
    "The width of the output.",                                                 # 2
    "The height of the output.",                                                # 3
    "The units of the width and height.",                                       # 4
    "Your sizes of this kind. Select one to change or delete it.",              # 5
    "Keeps your changes and closes the window.",                                # 6
    "Deletes the selected size.",                                               # 7
    "Adds the size entered on the right (or replaces the one of that name).",   # 8
    "Closes the window without keeping your changes.",                          # 9
    "Whether you edit sizes for print or for the screen.",                      # 10
}
