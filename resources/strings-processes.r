# Names of the product, its driver plug-in and the processes the data source talks to.
#
# 16050 is the Quelmora 7100K; 16051 holds the same items for the second scanner
# configuration, the Quelmora 7300K. The item numbers are fixed: code asks for "16050 item 5".
# Item 5 is the name the background button monitor registers its process under; when both
# lists exist, the data source asks the monitor under either name to let go of the scanner.

resource 'STR#' (16050, "Product and process names") {
    "Quelmora 7100K",                        # 1 product name
    "QVLR7731_Library.plugin",               # 2 driver plug-in
    "QVLR7731_Driver.bundle",                # 3 USB transport of the driver
    "Quelmora 7100K",                        # 4 device name shown to the user
    "QVLR7731_ButtonManager",                # 5 button monitor process
}

resource 'STR#' (16051, "Product and process names, second scanner") {
    "Quelmora 7300K",                        # 1
    "QVLR7731_Library.plugin",               # 2
    "QVLR7731_Driver.bundle",                # 3
    "Quelmora 7300K",                        # 4
    "QVLR7731_ButtonManager 7300K",          # 5
}
