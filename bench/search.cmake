# Search engine on the shared 20,000-document library with its files and on a tree of 10,000 files.
vorn_add_bench(search_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/search/SearchBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/BenchLibrary.cpp LIBS vorn_library)
target_include_directories(search_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
