# A main window from its creation to its first paint: the frame with its tree, a list and the
# editor area (target: 150 ms).
vorn_add_bench(main_window_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowBench.cpp LIBS vorn_library vorn_testkit Qt6::Widgets)
