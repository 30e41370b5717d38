# Layouts of the advanced page: its own settings (2001, made inside the page), its ten
# collapsible sections (2002 to 2012, made inside the main window's container 'imaP' in the
# order 2006 to 2012, 2004, 2002, 2003) and a plain window that hosts the page alone (2000).
#
# A collapsible section: the disclosure triangle 'vExp' (its message is the section's id, its
# user constant 1 when expanded) with the section's title beside it, the inner view 'vISt'
# whose top and bottom are the collapsed and expanded heights, and, in some, the separator
# 'Sepa' on its top edge. The triangle only shows or hides the section's controls; whether a
# correction is on is the choice inside the section.
# Numeric fields are confirmed fields (class 'FVet', options 1: tidied on confirmation).

resource 'PPob' (2001, "Advanced settings") {
    view 'AdvS' {
        frame 0 0 300 262
        caption { frame 8 6 110 16  text "Image source:" }
        popupButton 'aIms' { frame 120 4 172 20  message 'ImSr'  value 1
            item "Flatbed"  item "Color negative film"  item "Color positive film"
            item "B&W negative film"  item "B&W positive film" }
        caption { frame 8 30 110 16  text "Color mode:" }
        popupButton 'aCMd' { frame 120 28 172 20  message 'CrMd'  value 1
            item "Black & White"  item "8-bit Gray"  item "24-bit Color"  item "48-bit Color" }
        # Paper size on the flatbed, film size on the film adapter: the window shows one row.
        view 'vaPr' { frame 0 50 300 24
            caption { frame 8 4 110 16  text "Paper size:" }
            popupButton 'aPSz' { frame 120 2 172 20  message 'PSiz'  value 1
                item "Business card"  item "4 x 6 in"  item "6 x 4 in"  item "A5"  item "A5 landscape"
                item "A4"  item "US Letter"  item "Whole glass"  item "US Legal"  item "B5"  item "B4"
                item "A3" } }
        caption 'vaFT' { frame 8 54 110 16  text "Film size:"  hidden }
        view 'vaFm' { frame 120 52 172 20  hidden
            popupButton 'aFSz' { frame 0 0 172 20  message 'FSiz'  value 1
                item "35 mm strip"  item "35 mm slide" } }
        caption { frame 8 78 110 16  text "Resolution:" }
        popupButton 'aRes' { frame 120 76 100 20  message 'Reso'  value 5
            item "75"  item "100"  item "150"  item "200"  item "300"  item "400"  item "600"
            item "1200" }
        editText 'aCRs' { classID 'FVet'  frame 226 77 46 18  text "300"  maxChars 4
            shorts 0 1 }
        caption { frame 276 78 20 16  text "dpi" }
        caption { frame 8 102 110 16  text "Output size:" }
        popupButton 'SOSz' { frame 120 100 172 20  message 'SOSz'  value 1  item "Free crop" }
        caption { frame 8 126 110 16  text "Units:" }
        popupButton 'aUnt' { frame 120 124 100 20  message 'Unit'  value 1
            item "inches"  item "cm"  item "pixels" }
        caption { frame 8 152 60 16  text "Input:" }
        editText 'aWid' { classID 'FVet'  frame 70 151 60 18  text ""  maxChars 9  shorts 0 1 }
        caption { frame 134 152 12 16  text "x" }
        editText 'aHei' { classID 'FVet'  frame 148 151 60 18  text ""  maxChars 9  shorts 0 1 }
        checkBox 'KPro' { frame 214 152 82 18  title "Keep ratio"  message 'Prop' }
        caption { frame 8 178 60 16  text "Output:" }
        editText 'aWiS' { classID 'FVet'  frame 70 177 60 18  text ""  maxChars 9  shorts 0 1 }
        caption { frame 134 178 12 16  text "x" }
        editText 'aHeS' { classID 'FVet'  frame 148 177 60 18  text ""  maxChars 9  shorts 0 1 }
        caption { frame 8 204 60 16  text "Scale:" }
        # The scale field and its arrows go dim together when the output size fixes the scale.
        view 'vScl' { frame 70 201 61 22
            editText 'aSca' { classID 'FVet'  frame 0 2 46 18  text "100"  maxChars 3
                shorts 0 1 }
            littleArrows 'arSc' { frame 48 0 13 22  message 'ArrS'  value 100  min 25  max 400 } }
        caption { frame 134 204 20 16  text "%" }
        # Titled "Multiple Crop" on the flatbed and "Multiple Frames" on film by the window.
        caption 'aMul' { frame 8 230 110 16  text "Multiple Crop" }
        pushButton 'MuCp' { frame 120 227 80 20  title "Start"  message 'MuCp' }
        pushButton 'RsMc' { frame 206 227 60 20  title "Reset"  message 'RsMc' }
        view 'Sepa' { classID 'FVsp'  frame 8 254 284 4 }
    }
}

resource 'PPob' (2006, "Tone adjustments") {
    view 'Vie6' {
        frame 0 0 300 132
        flatButton 'vExp' { frame 6 4 20 18  icon 30200  message 'Vie6' }
        caption { frame 28 5 260 16  text "Tone adjustments" }
        view 'vISt' { frame 0 26 300 106
            # The tone windows for gray and colour; black and white has its threshold instead.
            view 'coTv' { frame 0 0 300 74
                pushButton 'TnBC' { frame 16 0 134 20  title "Brightness..." }
                pushButton 'TnGm' { frame 156 0 134 20  title "Gamma..." }
                pushButton 'TnHg' { frame 16 26 134 20  title "Histogram..." }
                pushButton 'TnCv' { frame 156 26 134 20  title "Tone Curve..." }
                pushButton 'ToSe' { frame 16 52 134 20  title "Final Review..." } }
            view 'bwTv' { frame 0 0 300 74  hidden
                caption { frame 16 2 274 16  text "Black & white: see Threshold below." } }
            pushButton 'ToLo' { frame 16 78 134 20  title "Load Tone..." }
            pushButton 'ToSa' { frame 156 78 134 20  title "Save Tone..." } }
    }
}

resource 'PPob' (2007, "Automatic tone") {
    view 'Vie7' {
        frame 0 0 300 52
        flatButton 'vExp' { frame 6 4 20 18  icon 30200  message 'Vie7' }
        caption { frame 28 5 260 16  text "Automatic tone" }
        view 'vISt' { frame 0 26 300 26
            popupButton 'auTs' { frame 16 0 200 20  message 'auTs'  value 1
                item "Automatic tone: on"  item "Automatic tone: off" } }
    }
}

resource 'PPob' (2008, "Sharpness") {
    view 'Vie8' {
        frame 0 0 300 74
        flatButton 'vExp' { frame 6 4 20 18  icon 30200  message 'Vie8' }
        caption { frame 28 5 260 16  text "Sharpness" }
        view 'vISt' { frame 0 26 300 48
            popupButton 'unSh' { frame 16 0 200 20  message 'unSh'  value 1
                item "Unsharp mask: on"  item "Unsharp mask: off" }
            popupButton 'moIr' { frame 16 24 200 20  message 'moIr'  value 2
                item "Descreen: on"  item "Descreen: off" } }
    }
}

resource 'PPob' (2009, "Dust removal") {
    view 'Vie9' {
        frame 0 0 300 52
        flatButton 'vExp' { frame 6 4 20 18  icon 30200  message 'Vie9' }
        caption { frame 28 5 260 16  text "Dust removal" }
        view 'vISt' { frame 0 26 300 26
            popupButton 'reDu' { frame 16 0 200 20  message 'reDu'  value 4
                item "Dust removal: low"  item "Dust removal: middle"  item "Dust removal: high"
                item "Dust removal: off" }
            # Infrared on film, software on the flatbed: the window shows the one in use.
            caption 'reDR' { frame 222 2 70 16  text "Infrared"  hidden }
            caption 'reDT' { frame 222 2 70 16  text "Software" } }
    }
}

resource 'PPob' (2010, "Color balance") {
    view 'Vi10' {
        frame 0 0 300 52
        flatButton 'vExp' { frame 6 4 20 18  icon 30200  message 'Vi10' }
        caption { frame 28 5 260 16  text "Color balance" }
        view 'vISt' { frame 0 26 300 26
            checkBox 'ColS' { frame 16 0 270 18  title "Keep neutral grays" } }
    }
}

resource 'PPob' (2011, "Film corrections") {
    view 'Vi11' {
        frame 0 0 300 76
        flatButton 'vExp' { frame 6 4 20 18  icon 30200  message 'Vi11' }
        caption { frame 28 5 260 16  text "Fading and grain" }
        view 'vISt' { frame 0 26 300 50
            popupButton 'gerC' { frame 16 0 200 20  message 'gerC'  value 4
                item "Fading: high"  item "Fading: middle"  item "Fading: low"  item "Fading: off" }
            popupButton 'gerG' { frame 16 26 200 20  message 'gerG'  value 4
                item "Grain: high"  item "Grain: middle"  item "Grain: low"  item "Grain: off" } }
    }
}

resource 'PPob' (2012, "Backlight correction") {
    view 'Vi12' {
        frame 0 0 300 52
        flatButton 'vExp' { frame 6 4 20 18  icon 30200  message 'Vi12' }
        caption { frame 28 5 260 16  text "Backlight correction" }
        view 'vISt' { frame 0 26 300 26
            popupButton 'LigH' { frame 16 0 200 20  message 'LigH'  value 4
                item "Backlight: high"  item "Backlight: middle"  item "Backlight: low"
                item "Backlight: off" } }
    }
}

resource 'PPob' (2004, "Film exposure") {
    view 'Vie5' {
        frame 0 0 300 80
        view 'Sepa' { classID 'FVsp'  frame 8 0 284 4 }
        flatButton 'vExp' { frame 6 6 20 18  icon 30200  message 'Vie5' }
        caption { frame 28 7 260 16  text "Film exposure" }
        view 'vISt' { frame 0 28 300 52
            # The row sits two pixels down, so that the arrows (taller than the field) stay
            # inside the section.
            checkBox 'maCh' { frame 16 2 130 18  title "Manual exposure"  message 'maCh' }
            editText 'maEd' { classID 'FVet'  frame 150 2 40 18  text "100"  maxChars 3
                shorts 0 1 }
            littleArrows 'maAr' { frame 192 0 13 22  message 'maAr'  value 100  min 50  max 200 }
            caption { frame 208 3 20 16  text "%" }
            pushButton 'GEts' { frame 16 26 134 20  title "Lock exposure"  message 'GEts' }
            pushButton 'ReSe' { frame 156 26 134 20  title "Release"  message 'ReSe' } }
    }
}

resource 'PPob' (2002, "High-quality film") {
    view 'Vie3' {
        frame 0 0 300 52
        view 'Sepa' { classID 'FVsp'  frame 8 0 284 4 }
        flatButton 'vExp' { frame 6 6 20 18  icon 30200  message 'Vie3' }
        caption { frame 28 7 260 16  text "High-quality film" }
        view 'vISt' { frame 0 28 300 24
            popupButton 'hiQu' { frame 16 0 200 20  message 'hiQu'  value 2
                item "High quality: on"  item "High quality: off" } }
    }
}

resource 'PPob' (2003, "Threshold and calibration") {
    view 'Vie4' {
        frame 0 0 300 104
        view 'Sepa' { classID 'FVsp'  frame 8 0 284 4 }
        flatButton 'vExp' { frame 6 6 20 18  icon 30200  message 'Vie4' }
        caption { frame 28 7 260 16  text "Threshold and calibration" }
        view 'vISt' { frame 0 28 300 76
            pushButton 'TnBW' { frame 16 0 134 20  title "Threshold..." }
            pushButton 'caLi' { frame 156 0 134 20  title "Calibrate"  message 'caLi' }
            popupButton 'scCa' { frame 16 26 200 20  message 'scCa'  value 2
                item "Calibrate every scan: on"  item "Calibrate every scan: off" }
            pushButton 'Pref' { frame 16 52 134 20  title "Preferences..."  message 'Pref' } }
    }
}

# The page alone in a plain window, as tests and the screens tool show it: the page (its
# settings come from 2001), the section container 'imaP' beside it and the main window's
# size captions below.
resource 'PPob' (2000, "Advanced page") {
    window {
        size 630 460  class document  title "Advanced Settings"
        view 'PgAd' { classID 'PgAd'  frame 0 0 300 262 }
        view 'imaP' { frame 310 0 316 452 }
        caption { frame 8 282 90 16  text "Output size:" }
        caption 'stHz' { frame 100 282 90 16  text "" }
        caption { frame 190 282 10 16  text "x" }
        caption 'stVt' { frame 204 282 90 16  text "" }
        caption { frame 8 304 90 16  text "Data size:" }
        caption 'DaSi' { frame 100 304 190 16  text "" }
        caption 'stCM' { frame 8 326 280 16  text "" }
    }
}

# Labels of the information lines the advanced settings answer; item numbers are fixed.
resource 'STR#' (17060, "Information labels") {
    "Data source version:",                  # 1 'dVer', this data source's own
    "Driver version:",                       # 2 'lVer', as the about box names it
    "Interface:",                            # 3 'Intf'
    "Image source:",                         # 4 'iSrc'
    "Color mode:",                           # 5 'Colr'
    "Resolution:",                           # 6 'Reso'
    "Paper size:",                           # 7 'PSiz' on the flatbed
    "Input width:",                          # 8 'iWid'
    "Input height:",                         # 9 'iHei'
    "Data size:",                            # 10 'dSiz'
    "",                                      # 11
    "Output width:",                         # 12 'oWid'
    "Output height:",                        # 13 'oHei'
    "Scale:",                                # 14 'Scle'
    "Descreening:",                          # 15 'Desc'
    "Unsharp mask:",                         # 16 'Unsh'
    "Dust removal:",                         # 17 'Dust' on the flatbed
    "Fading correction:",                    # 18 'grcC'
    "Grain correction:",                     # 19 'grcG'
    "Color setting:",                        # 20 'ColS'
    "Calibrate every scan:",                 # 21 'Cali'
    "Silent mode:",                          # 22 'SiCK'
    "Backlight correction:",                 # 23 'LIGh'
}

resource 'STR#' (17061, "Information labels, film and output") {
    "", "", "", "", "", "",                  # 1 to 6
    "Film size:",                            # 7 'PSiz' on the film adapter
    "", "", "", "", "", "", "", "",          # 8 to 15
    "Dust removal:",                         # 16 'Dust' on the film adapter
    "", "", "",                              # 17 to 19
    "High-quality film mode:",               # 20 'HihQ'
    "",                                      # 21
    "Manual exposure:",                      # 22 'AuGa'
    "Exposure ratio:",                       # 23 'AuEt'
    "Exposure locked:",                      # 24 'SaAu'
    "Auto tone:",                            # 25 'AuTO'
    "Output size:",                          # 26 'OpSn'
}

# The colour settings by name: recommended, colour matching, none.
resource 'STR#' (17011, "Color settings") {
    "Recommended",                           # 1
    "Color matching",                        # 2
    "None",                                  # 3
}

resource 'STR#' (17085, "Size units") {
    "in",                                    # 1 inches
    "cm",                                    # 2 centimetres
    "pixels",                                # 3 pixels
}

resource 'STR#' (17019, "Data size units") {
    "KB",                                    # 1
    "MB",                                    # 2
    "GB",                                    # 3
}
