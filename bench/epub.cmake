# EPUB books of a generated 200-document category: pages, package files and zip, with and without
# a page of math (whose formulas become pictures).
vorn_add_bench(epub_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export/EpubBench.cpp LIBS vorn_export)
add_dependencies(epub_bench vorn_resources)
