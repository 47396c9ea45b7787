# The document info pane docked beside a generated 1 MB document with 3,000 headings while a
# character is typed every 50 ms for 10 s, through vorn-dev (targets: outline refresh at most 8 ms
# and count request at most 3 ms on the main thread, the count at most 100 ms on its worker,
# keystroke p99 at most 2 ms above the same run without the pane).
vorn_add_bench(info_pane_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/InfoPaneBench.cpp LIBS Qt6::Core)
target_compile_definitions(info_pane_bench PRIVATE VORN_DEV_PATH="$<TARGET_FILE:vorn-dev>")
add_dependencies(info_pane_bench vorn-dev)
