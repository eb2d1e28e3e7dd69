# Tests of the Qt window layer, on Qt's offscreen platform, and a start of the
# program on a virtual X screen.
if(NOT TARGET window_qt)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(qt_window_test qt_dialog_window_test.cpp)
set_target_properties(qt_window_test PROPERTIES AUTOMOC ON)
target_link_libraries(qt_window_test PRIVATE window_qt solver_dialog Qt6::Test)
add_test(NAME qt_window_test COMMAND qt_window_test)
set_tests_properties(qt_window_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS gui)
if(WIN32)
  return()  # on Windows only the window's own test, run under wine
endif()

# The captions once more under a font configuration that knows only DejaVu, so that
# the family the dialog asks for is missing.
find_path(DEJAVU_FONT_DIR DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
if(DEJAVU_FONT_DIR)
  set(dejavu_only_dir ${CMAKE_CURRENT_BINARY_DIR}/dejavu_only_fonts)
  file(CONFIGURE OUTPUT ${dejavu_only_dir}/fonts.conf CONTENT [[<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>${DEJAVU_FONT_DIR}</dir>
  <cachedir>${dejavu_only_dir}/cache</cachedir>
</fontconfig>
]])
  add_test(NAME qt_window_test_without_asked_font COMMAND qt_window_test captionsFitTheirControls)
  set_tests_properties(qt_window_test_without_asked_font PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${dejavu_only_dir}/fonts.conf;SOLVER_WITHOUT_ASKED_FONT=1"
    TIMEOUT 120 LABELS gui)
endif()

find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
if(XVFB_RUN AND XDOTOOL AND TARGET kovrane)
  add_test(NAME program_start_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/program_start_test.sh $<TARGET_FILE:kovrane>)
  # xvfb-run -a picks a free display by looking, so two started at once can pick the
  # same one: the tests that use it take turns.
  set_tests_properties(program_start_test PROPERTIES TIMEOUT 60 RESOURCE_LOCK xvfb_display LABELS "gui;slow")
  add_test(NAME program_exercise_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/program_exercise_test.sh $<TARGET_FILE:kovrane> $<TARGET_FILE:kovrane-batch>)
  set_tests_properties(program_exercise_test PROPERTIES TIMEOUT 60 RESOURCE_LOCK xvfb_display LABELS "gui;slow")
endif()

# The Debian package: built with CPack, its files and dependencies checked.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS AND TARGET kovrane)
  add_test(NAME package_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_CPACK_COMMAND}
                   ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/package_test)
  # cpack builds the install step in the build tree, as the layer probes do.
  set_tests_properties(package_test PROPERTIES TIMEOUT 300 RESOURCE_LOCK build_tree LABELS "package;slow")
endif()

# The real dialog on the Qt window; once in the C locale and once in a German one.
add_executable(qt_solver_dialog_test qt_solver_dialog_test.cpp)
set_target_properties(qt_solver_dialog_test PROPERTIES AUTOMOC ON)
target_link_libraries(qt_solver_dialog_test PRIVATE window_qt solver_dialog dialog_help Qt6::Test)
add_test(NAME qt_solver_dialog_test COMMAND qt_solver_dialog_test)
set_tests_properties(qt_solver_dialog_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS gui)
add_test(NAME qt_solver_dialog_test_german_locale COMMAND qt_solver_dialog_test aGermanLocaleChangesNoNumber)
set_tests_properties(qt_solver_dialog_test_german_locale PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=de_DE.UTF-8;SOLVER_GERMAN_LOCALE_RUN=1" TIMEOUT 120 LABELS gui)

# The window "Eigene Aufgabe" beside the real dialog.
add_executable(qt_own_problem_window_test qt_own_problem_window_test.cpp)
set_target_properties(qt_own_problem_window_test PROPERTIES AUTOMOC ON)
target_link_libraries(qt_own_problem_window_test PRIVATE window_qt solver_dialog dialog_help Qt6::Test)
add_test(NAME qt_own_problem_window_test COMMAND qt_own_problem_window_test)
set_tests_properties(qt_own_problem_window_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS gui)

# The log view on its own: wrapping, scrolling, appending, selection and copy.
add_executable(log_view_test log_view_test.cpp)
set_target_properties(log_view_test PROPERTIES AUTOMOC ON)
target_link_libraries(log_view_test PRIVATE window_qt Qt6::Test)
add_test(NAME log_view_test COMMAND log_view_test)
set_tests_properties(log_view_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS gui)

# The analysis window over the dialog on the fake window; once more in a German locale.
if(TARGET analysis_window)
  add_executable(qt_analysis_window_test qt_analysis_window_test.cpp)
  set_target_properties(qt_analysis_window_test PROPERTIES AUTOMOC ON)
  target_link_libraries(qt_analysis_window_test PRIVATE analysis_window window_qt fake_window Qt6::Test)
  target_include_directories(qt_analysis_window_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME qt_analysis_window_test COMMAND qt_analysis_window_test)
  set_tests_properties(qt_analysis_window_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS gui)
  add_test(NAME qt_analysis_window_test_german_locale COMMAND qt_analysis_window_test drawsTheRunAfterCompute)
  set_tests_properties(qt_analysis_window_test_german_locale PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=de_DE.UTF-8" TIMEOUT 120 LABELS gui)
  # Where the window opens on two screens of 1024x768 and 1366x768 side by side,
  # with window frames.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/analysis_screens.json [[{"screens": [
  {"name": "klein", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
  {"name": "breit", "x": 1024, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96}],
 "windowFrameMargins": true}
]])
  add_test(NAME qt_analysis_window_test_screens COMMAND qt_analysis_window_test opensInsideTheScreen)
  set_tests_properties(qt_analysis_window_test_screens PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/analysis_screens.json"
    PASS_REGULAR_EXPRESSION "PASS   : AnalysisWindowTest::opensInsideTheScreen\\(1024x768\\).*PASS   : AnalysisWindowTest::opensInsideTheScreen\\(1366x768\\)|PASS   : AnalysisWindowTest::opensInsideTheScreen\\(1366x768\\).*PASS   : AnalysisWindowTest::opensInsideTheScreen\\(1024x768\\)"
    TIMEOUT 120 LABELS gui)
endif()

# Each Qt test program in folders of its own, as the other test programs.
foreach(group "qt_window_test:qt_window_test_without_asked_font"
              "qt_solver_dialog_test:qt_solver_dialog_test_german_locale"
              "qt_own_problem_window_test" "log_view_test"
              "qt_analysis_window_test:qt_analysis_window_test_german_locale:qt_analysis_window_test_screens")
  string(REPLACE ":" ";" names "${group}")
  list(GET names 0 program)
  if(TARGET ${program})
    add_test_folders(${program})
    in_test_folders(${program} ${names})
  endif()
endforeach()
