resource 'Txtr' (16010, "Information text") {
    word 10, word 0, word 0, word 1
    word 0, word 0, word 0
    word 0, pstring ""
}
resource 'MENU' (20000, "Information") {
    word 20000, word 0, word 0, word 0, word 0
    $"FFFF FFFF"
    pstring "Information"
    pstring "Always on Top", byte 0, byte 0, byte 0, byte 0
    byte 0
}
resource 'STR#' (17060) { "Data source:" "Driver:" }
