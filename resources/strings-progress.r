# Texts of the framework's dialogs: the scanner test, and the settings lines of the film scan
# progress window. Item numbers are fixed: code asks for "17010 item 4".

resource 'STR#' (17004, "Scanner test") {
    "Testing the scanner. Please wait...",   # 1 while the test runs
    "The scanner is working correctly.",     # 2 after a successful test
}

resource 'STR#' (17008, "Resolution unit") {
    "dpi",                                   # 1
}

# Correction levels in the order of the correction tables (strongest first), then off.
resource 'STR#' (17010, "Correction levels") {
    "High",                                  # 1
    "Medium",                                # 2
    "Low",                                   # 3
    "Off",                                   # 4
}

resource 'STR#' (17012, "On and off") {
    "On",                                    # 1
    "Off",                                   # 2
}

# Film types by value 0 to 3, as the advanced page names them.
resource 'STR#' (17015, "Film types, advanced") {
    "Color Negative",                        # 1
    "Color Positive",                        # 2
    "B&W Negative",                          # 3
    "B&W Positive",                          # 4
}

# The film scan's colour modes in menu order: gray 8, gray 16, colour 8, colour 16 bits.
resource 'STR#' (17021, "Film color modes") {
    "Grayscale",                             # 1
    "16-bit Grayscale",                      # 2
    "Color",                                 # 3
    "48-bit Color",                          # 4
}

# Film types by value 0 to 3, as the simple page names them.
resource 'STR#' (17022, "Film types, simple") {
    "Color Negative Film",                   # 1
    "Color Positive Film",                   # 2
    "Black and White Negative Film",         # 3
    "Black and White Positive Film",         # 4
}

# The expand button of the film scan progress window.
resource 'STR#' (17023, "Film progress details") {
    "Hide Settings",                         # 1 expanded
    "Show Settings",                         # 2 collapsed
}
