# Helpers that run while the user types or searches: word counts, slugs and search snippets.
vorn_add_bench(core_helpers_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_helpers_bench.cpp LIBS vorn_core)
