# Highlighting parser: full parses of generated documents and of generated worst cases.
if(TARGET vorn_highlight)
  vorn_add_bench(highlight_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HighlightParserBench.cpp LIBS vorn_highlight)
endif()
