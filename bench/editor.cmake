# The Markdown text view on generated 100 KB and 1 MB documents: a keystroke in the middle (insert,
# relayout, repaint), the first paint, scrolling one page.
vorn_add_bench(editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorViewBench.cpp LIBS vorn_editor Qt6::Widgets)
