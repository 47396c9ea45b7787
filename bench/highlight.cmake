# Highlighting parser: full parses of generated documents and of generated worst cases.
vorn_add_bench(highlight_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HighlightParserBench.cpp LIBS vorn_highlight)
