# The analysis window on screen (Qt Widgets; Qt SVG for saving a plot as SVG, or
# Qt GUI's PDF writer in the Windows build, which has no Qt SVG).
if(WIN32)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  find_package(Qt6 QUIET COMPONENTS Svg)
else()
  find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)
endif()

add_library(analysis_window STATIC analysis_window.h analysis_window.cpp)
target_link_libraries(analysis_window PUBLIC solver_dialog window_layer Qt6::Widgets)
if(TARGET Qt6::Svg)
  target_link_libraries(analysis_window PUBLIC Qt6::Svg)
else()
  target_compile_definitions(analysis_window PRIVATE ANALYSIS_PLOTS_AS_PDF)
endif()
