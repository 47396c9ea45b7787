# EPUB books of lecture notes with 500 and 2,000 formulas, typeset in the real web engine: seconds per
# formula and the pictures the book got.
vorn_add_bench(epub_math_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export/EpubMathBench.cpp LIBS vorn_export)
add_dependencies(epub_math_bench vorn_resources)
