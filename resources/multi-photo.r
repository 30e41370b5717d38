# Texts of the multi-photo mode. The item numbers are fixed: code asks for "17051 item 2".
# Item 2 takes three numbers (photos, current photo, photos) and item 3 two (current photo,
# photos); a text with other conversions is not used.

resource 'STR#' (17051, "Multi-photo progress") {
    "Finding the photos on the glass...",    # 1 while the glass is scanned and searched
    "%d photos found: photo %d of %d",       # 2 photos, current photo, photos
    "Scanning photo %d of %d",               # 3 current photo, photos (frames drawn by hand)
}
