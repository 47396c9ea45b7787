# Image and file insertion: 200 dropped 100 KB files copied and linked; a 2560 x 1600 screenshot
# pasted, stored and linked.
vorn_add_bench(media_insertion_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaInsertionBench.cpp LIBS vorn_editor vorn_testkit Qt6::Widgets)
