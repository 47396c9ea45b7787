# Quick search-and-open panel on the shared 20,000-document library: a first and a later search
# from the last keystroke to the painted rows, applying 20,000 result rows, the start list.
vorn_add_bench(quickpanel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quickpanel/QuickPanelBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/BenchLibrary.cpp LIBS vorn_library vorn_testkit)
target_include_directories(quickpanel_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
