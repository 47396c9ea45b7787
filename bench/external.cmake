# External folders on generated folders of 10,000 files: scans, reloads, watches and rescan requests.
vorn_add_bench(external_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/external/ExternalBench.cpp LIBS vorn_external)
# The external sidebar on a folder of 10,000 files: first show, order change, preview list and the
# refresh after a file was added by another program.
vorn_add_bench(external_sidebar_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/external/ExternalSidebarBench.cpp LIBS vorn_external vorn_testkit)
