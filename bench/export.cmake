# PDF and image export on generated documents: the sheets' whole cycles in the real web engine, and
# the PDF post-processing alone.
vorn_add_bench(export_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export/ExportBench.cpp LIBS vorn_export)
add_dependencies(export_bench vorn_resources)
