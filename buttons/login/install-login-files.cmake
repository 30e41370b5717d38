# Run by cmake --install: the autostart entry and the user unit name the monitor where this
# installation puts it, below the prefix given at install time. Each run writes them in a folder
# of its own, so that installs side by side (to other prefixes) never copy each other's
# half-written files.
set(FV_MONITOR_PROGRAM "${CMAKE_INSTALL_PREFIX}/libexec/QVLR7731_ButtonManager")
string(RANDOM LENGTH 16 _fv_run)
set(_fv_out "${FV_LOGIN_BINARY_DIR}/run-${_fv_run}")
configure_file("${FV_LOGIN_SOURCE_DIR}/QVLR7731_ButtonManager.desktop.in"
    "${_fv_out}/QVLR7731_ButtonManager.desktop" @ONLY)
configure_file("${FV_LOGIN_SOURCE_DIR}/quelmora-buttonmanager.service.in"
    "${_fv_out}/quelmora-buttonmanager.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/Quelmora 7100K/autostart" TYPE FILE
    FILES "${_fv_out}/QVLR7731_ButtonManager.desktop")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
    FILES "${_fv_out}/quelmora-buttonmanager.service")
file(REMOVE_RECURSE "${_fv_out}")
