# The analysis window on screen (Qt Widgets; Qt SVG for saving a plot as SVG).
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)

add_library(analysis_window STATIC analysis_window.h analysis_window.cpp)
target_link_libraries(analysis_window PUBLIC solver_dialog window_layer Qt6::Widgets Qt6::Svg)
