add_executable(kovrane main.cpp solver_app.cpp)
target_link_libraries(kovrane PRIVATE solver_dialog window_qt analysis_window)
