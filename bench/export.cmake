# PDF and image export on generated documents: the sheets' whole cycles in the real web engine
# (documents of 100 pages, 1 MB, 3.5 MB and 4 MB), and the PDF post-processing alone.
vorn_add_bench(export_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export/ExportBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/HoedownCorpus.cpp LIBS vorn_export vorn_testkit)
add_dependencies(export_bench vorn_resources)
