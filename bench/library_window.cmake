# Library window on the shared 20,000-document library: building its lists, opening a window to its
# first painted tree and list, a count refresh of the tree.
vorn_add_bench(library_window_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_window/LibraryWindowBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/BenchLibrary.cpp LIBS vorn_library vorn_testkit)
target_include_directories(library_window_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
