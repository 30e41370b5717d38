# Names of the scan-setting items: image sources, purposes and output sizes. The item
# tables name each item by its index in these lists; unused indexes stay empty.

resource 'STR#' (17080, "Image sources") {
    "Photo",                                 # 1 flatbed, colour
    "Printed Matter",                        # 2 flatbed, colour, descreened
    "Text / Line Art",                       # 3 flatbed, black and white
    "Grayscale",                             # 4 flatbed, grayscale
    "Color Negative Film",                   # 5
    "Color Positive Film",                   # 6
}

resource 'STR#' (17081, "Purposes") {
    "Print",                                 # 1
    "Screen",                                # 2 screen
    "",                                      # 3
    "Print",                                 # 4 print
    "Document",                              # 5 neither print nor screen
    "Screen",                                # 6 the custom-size window's screen sizes
    "Print",                                 # 7 the custom-size window's print sizes
}

resource 'STR#' (17082, "Output sizes") {
    "Free Crop",                             # 1
    "L (89 x 127 mm)",                       # 2
    "2L (127 x 178 mm)",                     # 3
    "4 x 6 in",                              # 4
    "Postcard (100 x 148 mm)",               # 5
    "A4",                                    # 6
    "Letter",                                # 7
    "",                                      # 8
    "640 x 480",                             # 9
    "800 x 600",                             # 10
    "1024 x 768",                            # 11
    "1600 x 1200",                           # 12
    "2048 x 1536",                           # 13
    "128 x 128",                             # 14
    "1280 x 1024",                           # 15
    "2272 x 1704",                           # 16
    "2592 x 1944",                           # 17
    "Business Card (90 x 55 mm)",            # 18
    "A5",                                    # 19
    "B5",                                    # 20
    "Legal",                                 # 21
    "B4",                                    # 22
    "A3",                                    # 23
}
