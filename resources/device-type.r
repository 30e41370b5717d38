# The device-type resource of the Quelmora 7100K: a model word, then eight feature bytes,
# each followed by a pad byte.

resource 'FVtp' (128, "Device type") {
    long 7100,      # the model
    byte 1, byte 0, # 1 CCD sensor: colour menus, lamp-off time, calibration dialog
    byte 1, byte 0, # 2 film adapter unit
    byte 0, byte 0, # 3 film holders only (no multi-photo page items)
    byte 1, byte 0, # 4 48-bit colour and 16-bit gray offered
    byte 0, byte 0, # 5 scan option (private capability 0x8033)
    byte 1, byte 0, # 6 high-quality film mode
    byte 0, byte 0, # 7 infrared dust removal not available
    byte 0, byte 0, # 8 film-size menu of the film-holder models
}
