# The dialog's help and accessible names on the Qt window, the window "Eigene
# Aufgabe", then the program.
add_library(dialog_help STATIC dialog_help.cpp own_problem_window.cpp)
target_link_libraries(dialog_help PUBLIC solver_dialog window_qt)

add_executable(kovrane main.cpp solver_app.cpp)
target_link_libraries(kovrane PRIVATE solver_dialog window_qt analysis_window dialog_help)
