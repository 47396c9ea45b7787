# External folders on generated folders of 10,000 files: scans, reloads, watches and rescan requests.
vorn_add_bench(external_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/external/ExternalBench.cpp LIBS vorn_external)
