# The editor with its highlighter on generated 100 KB and 1 MB documents: keystrokes while it
# works, the main-thread time of visible and whole passes, opening to the first whole painting.
vorn_add_bench(highlighter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HighlighterBench.cpp LIBS vorn_editor Qt6::Widgets)
