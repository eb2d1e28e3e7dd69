# The Windows packages: a portable zip and an installer, each with the programs,
# the Qt and compiler runtime DLLs, the platform plugin, Qt's German translations,
# the README and the example exercises. Built by tools/windows_build.sh:
#   (cd build-windows && cpack -G ZIP)    # kovrane-<version>-win64.zip
#   (cd build-windows && cpack -G NSIS)   # kovrane-<version>-win64.exe
set(KOVRANE_QT_PREFIX "" CACHE PATH "The cross-built Qt whose DLLs the packages carry")
set(KOVRANE_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH "Qt's translations (.qm, the same on every system)")

# Both programs carry the icon and a manifest that makes the narrow file and
# command-line calls UTF-8, so that names with umlauts reach the files they name.
set(windows_resources ${CMAKE_SOURCE_DIR}/app/resources/kovrane_windows.rc)
set_property(SOURCE ${windows_resources} APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_SOURCE_DIR}/app/resources/kovrane.manifest ${CMAKE_SOURCE_DIR}/app/resources/icon128.ico)
enable_language(RC)
target_sources(kovrane PRIVATE ${windows_resources})
# A window program: no console opens beside the dialog.
set_target_properties(kovrane PROPERTIES WIN32_EXECUTABLE ON)
if(TARGET kovrane-batch)
  target_sources(kovrane-batch PRIVATE ${windows_resources})
endif()

install(TARGETS kovrane RUNTIME DESTINATION .)
if(TARGET kovrane-batch)
  install(TARGETS kovrane-batch RUNTIME DESTINATION .)
endif()

# The DLLs come from the prefix the compilers and Qt were found in.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE libstdcxx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE libgcc_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(KOVRANE_WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH REQUIRED)
install(FILES ${libstdcxx_dll} ${libgcc_dll} ${KOVRANE_WINPTHREAD_DLL}
              ${KOVRANE_QT_PREFIX}/bin/Qt6Core.dll ${KOVRANE_QT_PREFIX}/bin/Qt6Gui.dll
              ${KOVRANE_QT_PREFIX}/bin/Qt6Widgets.dll
        DESTINATION .)
install(FILES ${KOVRANE_QT_PREFIX}/plugins/platforms/qwindows.dll DESTINATION platforms)
if(EXISTS ${KOVRANE_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll)
  install(FILES ${KOVRANE_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
endif()
# Qt finds its plugins and translations beside the program.
file(WRITE ${CMAKE_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")
install(FILES ${CMAKE_BINARY_DIR}/qt.conf DESTINATION .)
install(FILES ${KOVRANE_QT_TRANSLATIONS}/qtbase_de.qm ${KOVRANE_QT_TRANSLATIONS}/qt_de.qm DESTINATION translations)
# The README and, since it holds the user's part, the guide.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/Anleitung.md DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION Beispiele FILES_MATCHING PATTERN "*.kovrane")
# The examples of the Linux package's guide too: a continuation, a slope condition
# and the beam as a system.
install(FILES ${CMAKE_SOURCE_DIR}/doc/beispiele/bratu.kovrane ${CMAKE_SOURCE_DIR}/doc/beispiele/steigung.kovrane
              ${CMAKE_SOURCE_DIR}/doc/beispiele/balken_eingespannt.kovrane
              ${CMAKE_SOURCE_DIR}/doc/beispiele/balken_gelenkig.kovrane
        DESTINATION Beispiele)

set(CPACK_GENERATOR ZIP NSIS)
# The NSIS commands below hold quotes and backslashes: written into the CPack
# configuration as they are.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME kovrane)
set(CPACK_PACKAGE_VENDOR "Quarnholt")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}: nonlinear boundary-value problems")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kovrane)
set(CPACK_STRIP_FILES ON)

# The installer: a Start-menu entry for the dialog, .kovrane exercise files opened
# with it, and an uninstaller that takes both away again.
# CMake's installer script with a 64-bit stub first, so that the installer runs
# where only 64-bit programs do, and installs into the 64-bit program folder.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake/nsis)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "kovrane ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "kovrane")
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/app/resources/icon128.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/app/resources/icon128.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME kovrane.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_PACKAGE_EXECUTABLES kovrane "kovrane")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  WriteRegStr SHCTX "Software\Classes\.kovrane" "" "kovrane.Aufgabe"
  WriteRegStr SHCTX "Software\Classes\kovrane.Aufgabe" "" "kovrane-Aufgabe"
  WriteRegStr SHCTX "Software\Classes\kovrane.Aufgabe\DefaultIcon" "" "$INSTDIR\kovrane.exe,0"
  WriteRegStr SHCTX "Software\Classes\kovrane.Aufgabe\shell\open\command" "" '"$INSTDIR\kovrane.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  DeleteRegKey SHCTX "Software\Classes\kovrane.Aufgabe"
  DeleteRegValue SHCTX "Software\Classes\.kovrane" ""
  DeleteRegKey /ifempty SHCTX "Software\Classes\.kovrane"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
include(CPack)
