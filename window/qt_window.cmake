# The Qt realisation of the window interface, with the program's icon and bitmap
# compiled in.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(window_qt STATIC
  qt_dialog_window.h
  qt_dialog_window.cpp
  dialog_font.h
  dialog_font.cpp
  log_view.h
  log_view.cpp
  qt_german_translations.h
  qt_german_translations.cpp
  ${CMAKE_SOURCE_DIR}/app/resources/resources.qrc)
set_target_properties(window_qt PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(window_qt PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(window_qt PUBLIC window_layer thread_pool Qt6::Widgets)
