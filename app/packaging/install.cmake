# The installed layout: `cmake --install` puts vorlane and vl into <prefix>/bin (their own
# install rules), and this adds what makes that folder an installed application: the marker
# beside the programs, the desktop entry that also handles vorlane:// addresses, and the
# icon. Only a program started from a folder with the marker changes the user's machine.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/installed-marker
        DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME .vorlane-installed)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/vorlane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The entry names the program by its full path, known only at install time (--prefix).
install(CODE "
  set(VL_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VL_ENTRY_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/write_desktop_entry.cmake\")
")
