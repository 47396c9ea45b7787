# Spelling while typing: checking the visible text of 100 KB and 1 MB documents after a keystroke
# and after scrolling (at most 2 ms on the main thread), and Check Document Now.
vorn_add_bench(spelling_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpellingBench.cpp LIBS vorn_editor Qt6::Widgets)
