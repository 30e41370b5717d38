# Names of the files and folders the data source reads and writes.
#
# 16060 names the driver data of the Quelmora 7100K; 16061 holds the same items for the
# second scanner configuration, the Quelmora 7300K, whose data lie in a folder of their own.
# The item numbers are fixed: code asks for "16060 item 5" and so on.

resource 'STR#' (16060, "Driver files") {
    "QVR7731P.dat",                          # 1 image-processing parameter file
    "Quelmora 7100K",                        # 2 driver preferences folder
    "QVR7731 Blocks.prm",                    # 3 parameter blocks (flatbed, negative, positive)
    "/usr/local/lib/QVLR7731/QVLR7731_Driver.bundle",
                                             # 4 what the driver is asked to find the
                                             #   scanner with: its USB transport
    "Quelmora 7100K Reflective.icc",         # 5 scanner profile, flatbed
    "QVR7731 Flatbed.prm",                   # 6 flatbed masking and gamma
    "Quelmora 7100K Negative.icc",           # 7 scanner profile, negative film
    "QVR7731 Negative.prm",                  # 8 negative film masking and gamma
    "Quelmora 7100K Positive.icc",           # 9 scanner profile, positive film
    "QVR7731 Positive.prm",                  # 10 positive film masking and gamma
    "QVR7731 Frame Search.txt",              # 11 settings of the film frame search
}

resource 'STR#' (16061, "Driver files, second scanner") {
    "QVR7731P.dat",                          # 1
    "Quelmora 7300K",                        # 2
    "QVR7731 Blocks.prm",                    # 3
    "/usr/local/lib/QVLR7731/QVLR7731_Driver.bundle",
                                             # 4
    "Quelmora 7300K Reflective.icc",         # 5
    "QVR7731 Flatbed.prm",                   # 6
    "Quelmora 7300K Negative.icc",           # 7
    "QVR7731 Negative.prm",                  # 8
    "Quelmora 7300K Positive.icc",           # 9
    "QVR7731 Positive.prm",                  # 10
    "QVR7731 Frame Search.txt",              # 11
}

resource 'STR#' (16062, "Settings files") {
    "Tone Settings",                         # 1 proposed name of a saved tone file
    "Quelmora 7100K Settings",               # 2 settings file
    "Quelmora 7100K Last Preview",           # 3 preview kept for the next start
    "Quelmora 7100K Preview",                # 4 un-zoomed preview
    "Quelmora 7100K Auto Tone Data",         # 5 automatic-tone data
    "~FVMultiCorrected.tmp",                 # 6 multi-photo corrected image (temporary)
    "~FVMultiScan.tmp",                      # 7 multi-photo scan image (temporary)
    "Quelmora 7100K Film Exposure",          # 8 film exposure data
}

resource 'STR#' (16025, "Tone files") {
    "Load Tone Settings",                    # 1 title of the open dialog
    "Save Tone Settings",                    # 2 title of the save dialog
    ".adc",                                  # 3 ending of a proposed colour file name
    ".adg",                                  # 4 ending of a proposed gray file name
    "Colour tone settings",                  # 5 format menu entry, colour files
    "Gray tone settings",                    # 6 format menu entry, gray files
}
