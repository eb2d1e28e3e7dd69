# Installing the program as a desktop application, and its Debian package:
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)   # kovrane_<version>_<arch>.deb
include(GNUInstallDirs)

install(TARGETS kovrane kovrane-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The menu entry carries the project's version and description.
configure_file(${CMAKE_SOURCE_DIR}/app/kovrane.desktop.in ${CMAKE_BINARY_DIR}/kovrane.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kovrane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/resources/kovrane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quarnholt")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}: nonlinear boundary-value problems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A German dialog that solves y'' = f(x, y, y') with two boundary values by\nfinite differences and Newton's method, with five test problems.")
# The libraries come from dpkg-shlibdeps (dpkg-dev); the font the dialog asks for,
# Qt's German texts and the opener of the result file are no libraries, so they
# are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n, xdg-utils")
include(CPack)
