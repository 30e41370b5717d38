# The tone windows: brightness and contrast (1003), gamma (1004), levels (1005), tone curve
# (1006), threshold (1007) and final review (1008). Pane ids are fixed: code finds the panes
# by them. Every window starts expanded in its layout; the windows with an expand switch
# 'vExp' fold the part 'vISt' away when they are built, moving 'mItm' up by its height.
#
# Custom panes: 'FVSd' the slider (shorts: minimum, maximum, initial value, each as two 16-bit
# halves), 'GamV' the curve view (shorts: the draw mode as two halves: 0 curves, 1 histogram
# and curves, 2 histogram and threshold line), 'HstC' the levels handle strip, 'CvEV' the
# curve editor. Numeric fields are 'FVet' with options 1 (tidied when confirmed) or 3 (an empty text stays
# empty, so that it can be refused).

resource 'PPob' (1003, "Brightness and contrast") {
    window {
        classID 'BrCn'
        size 300 362  class floating  kind 19999  title "Brightness & Contrast"  closeBox
        popupButton 'Chnl' { frame 12 8 150 20  value 1
                             item "RGB"  item "Red"  item "Green"  item "Blue" }
        flatButton 'vExp' { frame 272 8 20 20  icon 30100  userCon 1 }
        view 'vISt' { frame 0 34 300 162
            view 'TnV1' { classID 'GamV'  frame 74 4 152 152  shorts 0 0 }
        }
        view 'mItm' { frame 0 196 300 166
            caption { frame 15 6 150 16  text "Brightness" }
            editText 'TnBe' { classID 'FVet'  frame 218 4 44 20  text "0"  maxChars 4  shorts 0 1 }
            littleArrows 'arBe' { frame 266 3 13 22  value 128  min 0  max 255  message 'ArBr' }
            view 'TnBr' { classID 'FVSd'  frame 15 30 269 18  shorts 0 0 0 255 0 128 }
            iconControl 'bdLi' { frame 15 50 16 16  icon 30001 }
            iconControl 'bhLi' { frame 268 50 16 16  icon 30000 }
            caption { frame 15 74 150 16  text "Contrast" }
            editText 'TnCe' { classID 'FVet'  frame 218 72 44 20  text "0"  maxChars 4  shorts 0 1 }
            littleArrows 'arCe' { frame 266 71 13 22  value 128  min 0  max 255  message 'ArCr' }
            view 'TnCo' { classID 'FVSd'  frame 15 98 269 18  shorts 0 0 0 255 0 128 }
            iconControl 'cdLi' { frame 15 118 16 16  icon 30003 }
            iconControl 'chLi' { frame 268 118 16 16  icon 30002 }
            pushButton 'Rset' { frame 112 140 80 20  title "Reset" }
            pushButton 'Clse' { frame 204 140 80 20  title "Close" }
        }
    }
}

resource 'PPob' (1004, "Gamma") {
    window {
        classID 'Gama'
        size 300 316  class floating  kind 19999  title "Gamma"  closeBox
        popupButton 'Chnl' { frame 12 8 150 20  value 1
                             item "RGB"  item "Red"  item "Green"  item "Blue" }
        flatButton 'vExp' { frame 272 8 20 20  icon 30100  userCon 1 }
        view 'vISt' { frame 0 34 300 162
            view 'TnV2' { classID 'GamV'  frame 74 4 152 152  shorts 0 0 }
        }
        view 'mItm' { frame 0 196 300 120
            iconControl 'TCha' { frame 15 6 16 16  icon 20114 }
            caption { frame 36 6 50 16  text "Gamma" }
            editText 'TnMG' { classID 'FVet'  frame 86 4 46 20  text "1.80"  maxChars 6  shorts 0 1 }
            littleArrows 'ArMG' { frame 134 3 13 22  value 0  min -1  max 1  message 'ArrM' }
            caption { frame 160 6 60 16  text "1/Gamma" }
            editText 'TnFV' { classID 'FVet'  frame 222 4 46 20  text "0.56"  maxChars 6  shorts 0 1 }
            littleArrows 'ArFV' { frame 270 3 13 22  value 0  min -1  max 1  message 'ArrS' }
            view 'TnGa' { classID 'FVSd'  frame 15 40 269 18  shorts 0 10 0 1000 0 180 }
            caption { frame 15 62 40 16  text "0.1" }
            caption { frame 244 62 40 16  text "10.0"  just right }
            pushButton 'Rset' { frame 112 92 80 20  title "Reset" }
            pushButton 'Clse' { frame 204 92 80 20  title "Close" }
        }
    }
}

resource 'PPob' (1005, "Levels") {
    window {
        classID 'Hist'
        size 300 290  class floating  kind 19999  title "Histogram"  closeBox
        popupButton 'Chnl' { frame 12 8 150 20  value 1
                             item "RGB"  item "Red"  item "Green"  item "Blue" }
        iconControl 'coSe' { frame 272 10 16 16  icon 30040 }
        view 'TnV3' { classID 'GamV'  frame 20 36 260 132  shorts 0 1 }
        view 'Hstc' { classID 'HstC'  frame 15 170 270 18 }
        editText 'TnHB' { classID 'FVet'  frame 15 194 40 20  text "0"  maxChars 3  shorts 0 1 }
        littleArrows 'ArHB' { frame 57 193 13 22  value 0  min 0  max 255 }
        editText 'TnHM' { classID 'FVet'  frame 122 194 40 20  text "128"  maxChars 3  shorts 0 1 }
        littleArrows 'ArHM' { frame 164 193 13 22  value 128  min 0  max 255 }
        editText 'TnHW' { classID 'FVet'  frame 228 194 40 20  text "255"  maxChars 3  shorts 0 1 }
        littleArrows 'ArHW' { frame 270 193 13 22  value 255  min 0  max 255 }
        flatButton 'TnBB' { frame 15 224 24 24  icon 20111 }
        flatButton 'TnBM' { frame 43 224 24 24  icon 20112 }
        flatButton 'TnBW' { frame 71 224 24 24  icon 20113 }
        flatButton 'Gray' { frame 99 224 24 24  icon 30030 }
        view 'vCol' { frame 136 224 150 24
            caption { frame 0 4 14 16  text "R" }
            caption 'rVal' { frame 14 4 30 16  text "" }
            caption { frame 48 4 14 16  text "G" }
            caption 'gVal' { frame 62 4 30 16  text "" }
            caption { frame 96 4 14 16  text "B" }
            caption 'bVal' { frame 110 4 30 16  text "" }
        }
        view 'vGra' { frame 136 224 150 24  hidden
            caption { frame 0 4 40 16  text "Gray" }
            caption 'kVal' { frame 44 4 40 16  text "" }
        }
        pushButton 'Rset' { frame 112 258 80 20  title "Reset" }
        pushButton 'Clse' { frame 204 258 80 20  title "Close" }
    }
}

resource 'PPob' (1006, "Tone curve") {
    window {
        classID 'TCrv'
        size 300 262  class floating  kind 19999  title "Tone Curve"  closeBox
        popupButton 'Chnl' { frame 12 8 130 20  value 1
                             item "RGB"  item "Red"  item "Green"  item "Blue" }
        popupButton 'TnSC' { frame 150 8 138 20  value 1
                             item "Straight"  item "Brighter"  item "Darker"  item "More contrast"
                             item "Custom" }
        view 'TnEC' { classID 'CvEV'  frame 74 40 152 152 }
        caption { frame 20 198 260 16  text "Control-click a point to remove it."  just center }
        pushButton 'Rset' { frame 112 230 80 20  title "Reset" }
        pushButton 'Clse' { frame 204 230 80 20  title "Close" }
    }
}

resource 'PPob' (1007, "Threshold") {
    window {
        classID 'Hftn'
        size 300 262  class floating  kind 19999  title "Threshold"  closeBox
        view 'TnV3' { classID 'GamV'  frame 20 10 260 132  shorts 0 2 }
        view 'HtSS' { classID 'FVSd'  frame 15 148 269 18  shorts 0 0 0 255 0 72 }
        iconControl 'blaI' { frame 15 170 16 16  icon 30020 }
        iconControl 'whtI' { frame 268 170 16 16  icon 30010 }
        caption { frame 80 196 70 16  text "Threshold" }
        editText 'bwEd' { classID 'FVet'  frame 152 194 40 20  text "72"  maxChars 4  shorts 0 3 }
        littleArrows 'bwAr' { frame 196 193 13 22  value 72  min 0  max 255 }
        pushButton 'Rset' { frame 112 230 80 20  title "Reset" }
        pushButton 'Clse' { frame 204 230 80 20  title "Close" }
    }
}

resource 'PPob' (1008, "Final review") {
    window {
        classID 'AHst'
        size 300 272  class floating  kind 19999  title "Final Review"  closeBox
        popupButton 'Chnl' { frame 12 8 150 20  value 1
                             item "RGB"  item "Red"  item "Green"  item "Blue" }
        iconControl 'seTo' { frame 272 10 16 16  icon 30050 }
        view 'TnV3' { classID 'GamV'  frame 20 36 260 132  shorts 0 1 }
        view 'vCol' { frame 20 176 260 44
            caption { frame 0 2 60 16  text "Before" }
            caption { frame 64 2 14 16  text "R" }
            caption 'toBr' { frame 78 2 30 16  text "" }
            caption { frame 116 2 14 16  text "G" }
            caption 'toBg' { frame 130 2 30 16  text "" }
            caption { frame 168 2 14 16  text "B" }
            caption 'toBb' { frame 182 2 30 16  text "" }
            caption { frame 0 24 60 16  text "After" }
            caption { frame 64 24 14 16  text "R" }
            caption 'toAr' { frame 78 24 30 16  text "" }
            caption { frame 116 24 14 16  text "G" }
            caption 'toAg' { frame 130 24 30 16  text "" }
            caption { frame 168 24 14 16  text "B" }
            caption 'toAb' { frame 182 24 30 16  text "" }
        }
        view 'vGra' { frame 20 176 260 44  hidden
            caption { frame 0 2 60 16  text "Before" }
            caption 'toBk' { frame 64 2 40 16  text "" }
            caption { frame 0 24 60 16  text "After" }
            caption 'toAk' { frame 64 24 40 16  text "" }
        }
        pushButton 'Clse' { frame 204 240 80 20  title "Close" }
    }
}

# The channel menus: master and the three colours in the colour modes, gray alone in the gray
# modes. Each record: the text, then icon, key, mark and style bytes; an empty text ends it.
resource 'MENU' (16005, "Colour channels") {
    word 16005  word 0  word 0  word 0  word 0  long 2147483647  pstring ""
    pstring "RGB"  byte 0  byte 0  byte 0  byte 0
    pstring "Red"  byte 0  byte 0  byte 0  byte 0
    pstring "Green"  byte 0  byte 0  byte 0  byte 0
    pstring "Blue"  byte 0  byte 0  byte 0  byte 0
    byte 0
}

resource 'MENU' (5000, "Gray channel") {
    word 5000  word 0  word 0  word 0  word 0  long 2147483647  pstring ""
    pstring "Gray"  byte 0  byte 0  byte 0  byte 0
    byte 0
}

# Help tags of the tone windows, by item.
resource 'STR#' (16104, "Tone window help") {
    "", "", "", "", "",
    "Chooses the channel to adjust: all colours together, or red, green or blue alone.", # 6
    "",
    "Sets the contrast: to the right for more, to the left for less.",         # 8
    "Sets the brightness: to the right brighter, to the left darker.",         # 9
    "",
    "The reciprocal of the gamma (0.10 to 10.00).",                            # 11
    "The gamma (0.10 to 10.00): above 1 lightens the middle tones.",          # 12
    "Sets the gamma: to the right lighter middle tones.",                      # 13
    "",
    "The black point: darker levels become black. Click the eyedropper, then the preview, to pick it.", # 15
    "The middle point: the level that becomes middle gray. Click the eyedropper, then the preview, to pick it.", # 16
    "The white point: lighter levels become white. Click the eyedropper, then the preview, to pick it.", # 17
    "",
    "Chooses a ready-made curve; editing the curve by hand makes it a custom curve.", # 19
    "", "", "", "",
    "Shows or hides the curve.",                                               # 24
    "Returns brightness and contrast of every channel to neutral.",            # 25
    "Closes the window.",                                                      # 26
    "Shows or hides the curve.",                                               # 27
    "Returns the gamma of every channel to its start value.",                 # 28
    "Closes the window.",                                                      # 29
    "Click, then click a neutral gray in the preview to balance the colours.", # 30
    "Returns every level and the gray balance to neutral.",                    # 31
    "Closes the window.",                                                      # 32
    "Returns every channel to a straight curve.",                              # 33
    "Closes the window.",                                                      # 34
    "",
    "Closes the window.",                                                      # 36
}

resource 'STR#' (16105, "Threshold window help") {
    "Returns the threshold to its start value.",                               # 1
    "The threshold (0 to 255): darker levels become black, lighter ones white.", # 2
    "Sets the threshold: darker levels become black, lighter ones white.",     # 3
    "Closes the window.",                                                      # 4
}

# Icon 20108, the slider thumb and the shadow handle: a black wedge.
resource 'ics#' (20108, purgeable) {
    pixels {
        ".......XX......."
        "......XXXX......"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
    mask {
        ".......XX......."
        "......XXXX......"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
}
resource 'ics8' (20108, purgeable) {
    pixels {
        ".......XX......."
        "......XXXX......"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
}

# Icon 20109, the midtone handle: a gray wedge.
resource 'ics#' (20109, purgeable) {
    pixels {
        ".......XX......."
        "......XXXX......"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
    mask {
        ".......XX......."
        "......XXXX......"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
}
resource 'ics8' (20109, purgeable) {
    legend { "g" = 86 }
    pixels {
        ".......XX......."
        "......XggX......"
        ".....XggggX....."
        "....XggggggX...."
        "...XggggggggX..."
        "..XggggggggggX.."
        ".XggggggggggggX."
        ".XggggggggggggX."
        ".XggggggggggggX."
        ".XggggggggggggX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
}

# Icon 20110, the highlight handle: a white wedge.
resource 'ics#' (20110, purgeable) {
    pixels {
        ".......XX......."
        "......X..X......"
        ".....X....X....."
        "....X......X...."
        "...X........X..."
        "..X..........X.."
        ".X............X."
        ".X............X."
        ".X............X."
        ".X............X."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
    mask {
        ".......XX......."
        "......XXXX......"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
}
resource 'ics8' (20110, purgeable) {
    legend { "w" = 0 }
    pixels {
        ".......XX......."
        "......XwwX......"
        ".....XwwwwX....."
        "....XwwwwwwX...."
        "...XwwwwwwwwX..."
        "..XwwwwwwwwwwX.."
        ".XwwwwwwwwwwwwX."
        ".XwwwwwwwwwwwwX."
        ".XwwwwwwwwwwwwX."
        ".XwwwwwwwwwwwwX."
        ".XXXXXXXXXXXXXX."
        "................"
        "................"
        "................"
        "................"
        "................"
    }
}

# Icon 20111, the black-point eyedropper.
resource 'ics#' (20111, purgeable) {
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
    mask {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
}
resource 'ics8' (20111, purgeable) {
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
}

# Icon 20112, the middle-point eyedropper.
resource 'ics#' (20112, purgeable) {
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
    mask {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
}
resource 'ics8' (20112, purgeable) {
    legend { "g" = 86 }
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XgXXX...."
        "......XgggX.X..."
        ".....XgggX......"
        "....XgggX......."
        "...XgggX........"
        "..XgggX........."
        ".XgggX.........."
        ".XggX..........."
        "XgXX............"
        "XX.............."
        "................"
    }
}

# Icon 20113, the white-point eyedropper.
resource 'ics#' (20113, purgeable) {
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......X.XXX...."
        "......X...X.X..."
        ".....X...X......"
        "....X...X......."
        "...X...X........"
        "..X...X........."
        ".X...X.........."
        ".X..X..........."
        "X.XX............"
        "XX.............."
        "................"
    }
    mask {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
}
resource 'ics8' (20113, purgeable) {
    legend { "w" = 0 }
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XwXXX...."
        "......XwwwX.X..."
        ".....XwwwX......"
        "....XwwwX......."
        "...XwwwX........"
        "..XwwwX........."
        ".XwwwX.........."
        ".XwwX..........."
        "XwXX............"
        "XX.............."
        "................"
    }
}

# Icon 20114, the gamma channel: a bowed curve.
resource 'ics#' (20114, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "X.............XX"
        "X............X.X"
        "X...........X..X"
        "X..........X...X"
        "X.........X....X"
        "X........X.....X"
        "X.......X......X"
        "X......X.......X"
        "X.....X........X"
        "X....X.........X"
        "X...X..........X"
        "X..X...........X"
        "X.XX...........X"
        "XX.............X"
        "XXXXXXXXXXXXXXXX"
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "X.............XX"
        "X............X.X"
        "X...........X..X"
        "X..........X...X"
        "X.........X....X"
        "X........X.....X"
        "X.......X......X"
        "X......X.......X"
        "X.....X........X"
        "X....X.........X"
        "X...X..........X"
        "X..X...........X"
        "X.XX...........X"
        "XX.............X"
        "XXXXXXXXXXXXXXXX"
    }
}
resource 'ics8' (20114, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "X.............XX"
        "X............X.X"
        "X...........X..X"
        "X..........X...X"
        "X.........X....X"
        "X........X.....X"
        "X.......X......X"
        "X......X.......X"
        "X.....X........X"
        "X....X.........X"
        "X...X..........X"
        "X..X...........X"
        "X.XX...........X"
        "XX.............X"
        "XXXXXXXXXXXXXXXX"
    }
}

# Icon 30000, bright: a sun.
resource 'ics#' (30000, purgeable) {
    pixels {
        ".......XX......."
        "..X....XX....X.."
        "...X........X..."
        "......XXXX......"
        ".....X....X....."
        "....X......X...."
        "XX..X......X..XX"
        "XX..X......X..XX"
        "....X......X...."
        ".....X....X....."
        "......XXXX......"
        "...X........X..."
        "..X....XX....X.."
        ".......XX......."
        "................"
        "................"
    }
    mask {
        ".......XX......."
        "..X....XX....X.."
        "...X........X..."
        "......XXXX......"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "XX..XXXXXXXX..XX"
        "XX..XXXXXXXX..XX"
        "....XXXXXXXX...."
        ".....XXXXXX....."
        "......XXXX......"
        "...X........X..."
        "..X....XX....X.."
        ".......XX......."
        "................"
        "................"
    }
}
resource 'ics8' (30000, purgeable) {
    legend { "w" = 0 }
    pixels {
        ".......XX......."
        "..X....XX....X.."
        "...X........X..."
        "......XXXX......"
        ".....XwwwwX....."
        "....XwwwwwwX...."
        "XX..XwwwwwwX..XX"
        "XX..XwwwwwwX..XX"
        "....XwwwwwwX...."
        ".....XwwwwX....."
        "......XXXX......"
        "...X........X..."
        "..X....XX....X.."
        ".......XX......."
        "................"
        "................"
    }
}

# Icon 30001, dark: a filled disc.
resource 'ics#' (30001, purgeable) {
    pixels {
        "................"
        "......XXXX......"
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "..XXXXXXXXXXXX.."
        "..XXXXXXXXXXXX.."
        "...XXXXXXXXXX..."
        "....XXXXXXXX...."
        "......XXXX......"
        "................"
    }
    mask {
        "................"
        "......XXXX......"
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "..XXXXXXXXXXXX.."
        "..XXXXXXXXXXXX.."
        "...XXXXXXXXXX..."
        "....XXXXXXXX...."
        "......XXXX......"
        "................"
    }
}
resource 'ics8' (30001, purgeable) {
    pixels {
        "................"
        "......XXXX......"
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXX.."
        "..XXXXXXXXXXXX.."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "..XXXXXXXXXXXX.."
        "..XXXXXXXXXXXX.."
        "...XXXXXXXXXX..."
        "....XXXXXXXX...."
        "......XXXX......"
        "................"
    }
}

# Icon 30002, high contrast: black against white.
resource 'ics#' (30002, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "X.......XXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}
resource 'ics8' (30002, purgeable) {
    legend { "w" = 0 }
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XwwwwwwwXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}

# Icon 30003, low contrast: two grays.
resource 'ics#' (30003, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}
resource 'ics8' (30003, purgeable) {
    legend { "g" = 86, "h" = 129 }
    pixels {
        "XXXXXXXXXXXXXXXX"
        "Xhhhhhhhgggggggg"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XhhhhhhhgggggggX"
        "XXXXXXXXXXXXXXXX"
    }
}

# Icon 30010, white.
resource 'ics#' (30010, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "X..............X"
        "XXXXXXXXXXXXXXXX"
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}
resource 'ics8' (30010, purgeable) {
    legend { "w" = 0 }
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XwwwwwwwwwwwwwwX"
        "XXXXXXXXXXXXXXXX"
    }
}

# Icon 30020, black.
resource 'ics#' (30020, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}
resource 'ics8' (30020, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}

# Icon 30030, the gray-balance eyedropper, its tip red, green and blue.
resource 'ics#' (30030, purgeable) {
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
    mask {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XXXXX...."
        "......XXXXX.X..."
        ".....XXXXX......"
        "....XXXXX......."
        "...XXXXX........"
        "..XXXXX........."
        ".XXXXX.........."
        ".XXXX..........."
        "XXXX............"
        "XX.............."
        "................"
    }
}
resource 'ics8' (30030, purgeable) {
    legend { "b" = 210, "e" = 185, "g" = 86, "r" = 35 }
    pixels {
        "...........XXX.."
        "..........XXXXX."
        ".........XXXXXX."
        ".......XXXXXXXX."
        "........XXXXX..."
        ".......XgXXX...."
        "......XgggX.X..."
        ".....XgggX......"
        "....XgggX......."
        "...XgggX........"
        "..XrrrX........."
        ".XeeeX.........."
        ".XbbX..........."
        "XbXX............"
        "XX.............."
        "................"
    }
}

# Icon 30040, colour: red, green and blue discs.
resource 'ics#' (30040, purgeable) {
    pixels {
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "...XXXXXXXXXX..."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        "..XXXXXX..XXXXX."
        "...XXXX....XXX.."
        "................"
        "................"
        "................"
    }
    mask {
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXXXXXXXXX..."
        "...XXXXXXXXXX..."
        "...XXXXXXXXXX..."
        "..XXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        ".XXXXXXXXXXXXXXX"
        "..XXXXXX..XXXXX."
        "...XXXX....XXX.."
        "................"
        "................"
        "................"
    }
}
resource 'ics8' (30040, purgeable) {
    legend { "b" = 210, "e" = 185, "r" = 35 }
    pixels {
        ".....rrrrrr....."
        "....rrrrrrrr...."
        "...rrrrrrrrrr..."
        "...rrrrrrrrrr..."
        "...rrrrrrrrrr..."
        "..eeeeerrrbbbbb."
        ".eeeeeeerbbbbbbb"
        ".eeeeeeeebbbbbbb"
        ".eeeeeeeebbbbbbb"
        ".eeeeeeeebbbbbbb"
        ".eeeeeeeebbbbbbb"
        "..eeeeee..bbbbb."
        "...eeee....bbb.."
        "................"
        "................"
        "................"
    }
}

# Icon 30050, the final review: histogram bars.
resource 'ics#' (30050, purgeable) {
    pixels {
        "................"
        "..........X....."
        "..........X....."
        ".........XX....."
        ".........XX..X.."
        "....X....XX..X.."
        "....X...XXX..X.."
        "...XX...XXXX.X.."
        "...XX..XXXXX.XX."
        "..XXX..XXXXXXXX."
        "..XXXX.XXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "XXXXXXXXXXXXXXXX"
        "................"
        "................"
    }
    mask {
        "................"
        "..........X....."
        "..........X....."
        ".........XX....."
        ".........XX..X.."
        "....X....XX..X.."
        "....X...XXX..X.."
        "...XX...XXXX.X.."
        "...XX..XXXXX.XX."
        "..XXX..XXXXXXXX."
        "..XXXX.XXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "XXXXXXXXXXXXXXXX"
        "................"
        "................"
    }
}
resource 'ics8' (30050, purgeable) {
    pixels {
        "................"
        "..........X....."
        "..........X....."
        ".........XX....."
        ".........XX..X.."
        "....X....XX..X.."
        "....X...XXX..X.."
        "...XX...XXXX.X.."
        "...XX..XXXXX.XX."
        "..XXX..XXXXXXXX."
        "..XXXX.XXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        "XXXXXXXXXXXXXXXX"
        "................"
        "................"
    }
}

