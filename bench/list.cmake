# Document list on the shared 20,000-document library: building the rows, filling the list and
# painting its first screen, scrolling a page.
vorn_add_bench(list_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/list/ListBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/BenchLibrary.cpp LIBS vorn_library)
target_include_directories(list_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
