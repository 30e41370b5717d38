resource 'PPob' (4100) {
    window {
        size 300 200  title "Offsets"  closeBox  zoomBox
        editText 'Out ' { frame 10 160 80 18 }
        tabGroup 'Grp ' { frame 0 0 300 150
            editText 'EdC ' { frame 10 10 80 18 }
            view { frame 0 40 300 60
                editText 'EdA ' { frame 10 10 80 18  maxChars 8 }
            }
            popupButton 'Mode' { frame 10 110 160 20  value 2  item "Colour"  item "(Grey"  item "-" }
        }
    }
}
