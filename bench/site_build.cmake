# Whole site builds of a generated library (1,000 articles), as the library tree runs them: the
# clear and rebuild and the plain build, with the longest main-thread pause while each runs.
vorn_add_bench(site_build_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_build_bench.cpp LIBS vorn_site vorn_testkit)
target_include_directories(site_build_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/site)
target_compile_definitions(site_build_bench PRIVATE VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(site_build_bench vorn_resources)
