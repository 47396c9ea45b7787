# The document tab bar: rebuilding 100 tabs, and one move of a dragged tab.
vorn_add_bench(editor_tabs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_tabs_bench.cpp LIBS vorn_editor)
