# Library database on a generated library of 20,000 documents, 300 categories and 100 tags.
vorn_add_bench(librarydb_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/librarydb/LibraryDbBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/BenchLibrary.cpp LIBS vorn_librarydb)
target_include_directories(librarydb_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
