# The real dialog on Qt's offscreen platform, beside the same Compute of the engine
# without a window.
add_executable(dialog_benchmark dialog_benchmark.cpp engine_command.cpp floor_compute.cpp)
target_link_libraries(dialog_benchmark PRIVATE solver_dialog window_qt benchmark::benchmark)

# The analysis window's update beside the Compute it follows.
add_executable(analysis_benchmark analysis_benchmark.cpp headless_window.cpp)
target_link_libraries(analysis_benchmark PRIVATE solver_dialog analysis_window)
