# Installing the program as a desktop application, and its Debian package:
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)   # kovrane_<version>_<arch>.deb
include(GNUInstallDirs)

install(TARGETS kovrane kovrane-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The menu entry carries the project's version and description.
configure_file(${CMAKE_SOURCE_DIR}/app/kovrane.desktop.in ${CMAKE_BINARY_DIR}/kovrane.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kovrane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The file type of exercise files; the menu entry opens it.
install(FILES ${CMAKE_SOURCE_DIR}/app/resources/kovrane-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kovrane.xml)
# The icon in every size the menus and file managers ask for; 32 pixels is the
# hand-drawn one, the others are renderings of the scalable one.
install(FILES ${CMAKE_SOURCE_DIR}/app/resources/kovrane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
foreach(size 16 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/app/resources/icons/kovrane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kovrane.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/app/resources/icons/kovrane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The user guide, the README, the copyright and two example exercises; the manual
# page of both programs, compressed as the system's manual pages are.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kovrane)
install(FILES ${CMAKE_SOURCE_DIR}/doc/Anleitung.md ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/copyright
        DESTINATION ${doc_dir})
install(FILES ${CMAKE_SOURCE_DIR}/doc/beispiele/bratu.kovrane ${CMAKE_SOURCE_DIR}/doc/beispiele/steigung.kovrane
              ${CMAKE_SOURCE_DIR}/doc/beispiele/balken_eingespannt.kovrane
              ${CMAKE_SOURCE_DIR}/doc/beispiele/balken_gelenkig.kovrane
              ${CMAKE_SOURCE_DIR}/examples/funktion1.kovrane ${CMAKE_SOURCE_DIR}/examples/funktion2.kovrane
              ${CMAKE_SOURCE_DIR}/examples/funktion3.kovrane ${CMAKE_SOURCE_DIR}/examples/funktion4.kovrane
              ${CMAKE_SOURCE_DIR}/examples/funktion5.kovrane ${CMAKE_SOURCE_DIR}/examples/eigene_gleichung.kovrane
        DESTINATION ${doc_dir}/beispiele)
# Both pages whole (not a ".so" link), so that `man -l` opens either file.
configure_file(${CMAKE_SOURCE_DIR}/doc/kovrane.1 ${CMAKE_BINARY_DIR}/man/kovrane.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/doc/kovrane.1 ${CMAKE_BINARY_DIR}/man/kovrane-batch.1 @ONLY)
find_program(GZIP gzip REQUIRED)
set(manual_pages)
foreach(page kovrane kovrane-batch)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
                     COMMAND ${GZIP} -9nfk ${CMAKE_BINARY_DIR}/man/${page}.1
                     DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1 VERBATIM)
  list(APPEND manual_pages ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cmake --install into a prefix tells the desktop's databases; the package leaves
# that to the triggers of shared-mime-info and desktop-file-utils.
install(CODE [[
  if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
      execute_process(COMMAND ${update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(update_desktop)
      execute_process(COMMAND ${update_desktop} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quarnholt")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Nichtlineare Randwertaufgaben mit finiten Differenzen lösen")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ein deutscher Dialog für das Praktikum 6 der numerischen Mathematik: er löst\ny'' = f(x, y, y') mit zwei Randbedingungen durch finite Differenzen, das\nNewton-Verfahren und eine Crout-Zerlegung, extrapoliert nach Richardson und\nschreibt Ergebnisdateien und gnuplot-Skripte. Fünf Testaufgaben sind\neingebaut, eigene Gleichungen lassen sich eingeben. kovrane-batch rechnet\nAufgabendateien (*.kovrane) ohne Fenster.")
# The libraries come from dpkg-shlibdeps (dpkg-dev); the font the dialog asks for,
# Qt's German texts and the opener of the result file (gio of libglib2.0-bin) are
# no libraries, so they are named here. xdg-utils, the desktops' opener, which the
# program prefers where it is installed, is only suggested: its recommendations
# would pull a terminal emulator into a default install.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n, libglib2.0-bin")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, gnuplot")
include(CPack)
