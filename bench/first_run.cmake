# Creating a new library from the first-run window: database, the first category, the welcome
# document and the bundled themes, from Start to the window closing (target: 1 s).
vorn_add_bench(first_run_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/first_run/LibraryCreationBench.cpp LIBS vorn_app vorn_testkit)
