# Installation into /usr and the Debian package that scripts/package.sh makes with CPack.
include(GNUInstallDirs)

foreach(exe telvarionpc telvarion-cli telvarion-sim)
  if(TARGET ${exe})
    install(TARGETS ${exe} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(TELV_PKG ${CMAKE_SOURCE_DIR}/packaging)
set(TELV_ICON_SVG ${CMAKE_SOURCE_DIR}/res/art/128.svg) # the window's own icon
install(FILES ${TELV_PKG}/telvarionpc.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TELV_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME telvarionpc.svg)

# Bitmap sizes for menus and docks that do not draw SVG, and the man page compressed as
# Debian keeps them; made only where the package is made.
find_program(TELV_RSVG_CONVERT rsvg-convert)
find_program(TELV_GZIP gzip)
if(TELV_RSVG_CONVERT AND TELV_GZIP)
  set(outputs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/telvarionpc.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TELV_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TELV_ICON_SVG}
      DEPENDS ${TELV_ICON_SVG} VERBATIM)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND outputs ${png})
  endforeach()
  set(man ${CMAKE_BINARY_DIR}/man/telvarion-cli.1.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "${TELV_GZIP} -9n -c '${TELV_PKG}/telvarion-cli.1' > '${man}'"
    DEPENDS ${TELV_PKG}/telvarion-cli.1 VERBATIM)
  list(APPEND outputs ${man})
  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  add_custom_target(telv_package_files DEPENDS ${outputs})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvarionpc)
set(CPACK_PACKAGE_VERSION ${TELVARION_VERSION})
set(CPACK_PACKAGE_VENDOR "TelvarionPC")
set(CPACK_PACKAGE_CONTACT "TelvarionPC developers <telvarionpc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up a Telvarion GNSS-correction modem over a serial port")
set(CPACK_PACKAGE_DESCRIPTION "TelvarionPC finds a Telvarion modem on a serial port, \
shows its configuration and state, keeps a list of NTRIP casters and connects the modem to a \
caster's mountpoint. telvarion-cli does the same from a terminal; telvarion-sim is a simulated \
modem on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
