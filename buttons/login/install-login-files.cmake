# Run by cmake --install: the autostart entry and the user unit name the monitor where this
# installation puts it, below the prefix given at install time.
set(FV_MONITOR_PROGRAM "${CMAKE_INSTALL_PREFIX}/libexec/QVLR7731_ButtonManager")
configure_file("${FV_LOGIN_SOURCE_DIR}/QVLR7731_ButtonManager.desktop.in"
    "${FV_LOGIN_BINARY_DIR}/QVLR7731_ButtonManager.desktop" @ONLY)
configure_file("${FV_LOGIN_SOURCE_DIR}/quelmora-buttonmanager.service.in"
    "${FV_LOGIN_BINARY_DIR}/quelmora-buttonmanager.service" @ONLY)
