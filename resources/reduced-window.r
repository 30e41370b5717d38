# The film window of a scan without the full user interface: the thumbnails of the frames in
# 'Imge' inside the frame 'PFrm', the check-all box, Close (Back while one frame is enlarged)
# and Scan. Hidden when made: it shows itself when the thumbnails come. 'PrvB' is only there
# for the Escape key during the preview.
resource 'PPob' (600, "Film frames") {
    window {
        classID 'fvUf'
        size 620 520  class document  kind 19999  title "Quelmora 7100K - Film"  closeBox  resizable  hidden

        view 'PFrm' { classID 'PFrV'  frame 10 10 600 436
            view 'Imge' { frame 10 10 580 416 }
        }
        view 1000 { frame 10 454 600 20
            checkBox 'OfCh' { frame 0 2 200 18  title "Check all frames" }
        }
        view 'stPl' { frame 10 478 400 20
            caption 'stHn' { frame 0 2 400 16  text "Check the frames to scan; double-click one to enlarge it." }
        }
        pushButton 'PrvB' { frame 10 490 20 20  title ""  hidden }
        pushButton 'OfBa' { frame 424 484 86 24  title "Close" }
        pushButton 'OfNe' { frame 520 484 86 24  title "Scan" }
    }
}
