# The Markdown text view on generated 100 KB and 1 MB documents: a keystroke in the middle (insert,
# relayout, repaint), the first paint, scrolling one page.
vorn_add_bench(editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorViewBench.cpp LIBS vorn_editor Qt6::Widgets)
# Return renumbering a 1,000-item ordered list, and a heading command on a 5,000-line selection.
vorn_add_bench(editor_markdown_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MarkdownCommandsBench.cpp
               LIBS vorn_editor Qt6::Widgets)
# The editor pane from binding a 100 KB and a 1 MB document to showing it highlighted.
vorn_add_bench(editor_pane_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorPaneBench.cpp LIBS vorn_editor vorn_testkit Qt6::Widgets)
# Switching to an open tab of a 1 MB document in an editor area until it is shown.
vorn_add_bench(editor_area_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorAreaBench.cpp LIBS vorn_editor vorn_testkit Qt6::Widgets)
# The pane with its live preview: an edit to the page shown, and keystrokes while it refreshes.
vorn_add_bench(preview_refresh_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreviewRefreshBench.cpp LIBS vorn_editor vorn_testkit Qt6::Widgets)
# A file changed outside while its document is shown without edits, 1 MB of Markdown and 50 MB on
# one line: the longest freeze of the window and the time until the new text shows.
vorn_add_bench(document_reload_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentReloadBench.cpp LIBS vorn_editor vorn_testkit Qt6::Widgets)
