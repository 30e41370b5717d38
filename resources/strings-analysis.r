# Names of the image-analysis settings files in the driver preferences folder, and the number
# parts the framework reads numbers with.
#
# The item numbers are fixed: code asks for "16200 item 3" and so on.

resource 'STR#' (16200, "Analysis settings files") {
    "",                                      # 1 unused
    "",                                      # 2 unused
    "QVR7731 Threshold.txt",                 # 3 threshold levels, twelve lines
    "QVR7731 Threshold Override.txt",        # 4 optional override of levels 3 to 6, four lines
    "QVR7731 Binarization.txt",              # 5 binarization values, nine lines
    "QVR7731 MultiCrop.txt",                 # 6 multi-crop search and trimming settings
}

# Number parts: version 1, then 31 two-byte token entries, four lists of alternates (a count
# and ten two-byte entries) and 20 reserved bytes, 172 bytes in all. Numbers are read with a
# '.' decimal point and ',' between thousands, whatever the system writes.
resource 'NoPt' (200, "Number parts") {
    word 1
    $"0000 0000 0000 0000 0000 0000 0000 2B00"   # tokens 1 to 8: plus sign '+'
    $"2D00 2C00 0000 3B00 0000 2E00 452B 452D"   # 9 '-', 10 ',', 12 ';', 14 '.', 15 'E+', 16 'E-'
    $"0000 0000 0000 0000 0000 0000 0000 0000"   # tokens 17 to 24
    $"0000 0000 0000 0000 0000 0000 0000"        # tokens 25 to 31
    word 2 $"6500 4500" $"0000 0000 0000 0000 0000 0000 0000 0000"    # exponent, plus: e E
    word 2 $"6500 4500" $"0000 0000 0000 0000 0000 0000 0000 0000"    # exponent, minus
    word 2 $"6500 4500" $"0000 0000 0000 0000 0000 0000 0000 0000"    # exponent, either
    word 0 $"0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"       # no other digits
    $"0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"              # reserved
}
