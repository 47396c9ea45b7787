# The Markdown engine's throughput, its peak memory, and its worst cases.
vorn_add_bench(hoedown_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hoedown_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/HoedownCorpus.cpp
  LIBS vorn_hoedown)

# A statistics build of the engine counts every byte it allocates.
file(GLOB VORN_HOEDOWN_C_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hoedown/*.c)
add_library(vorn_hoedown_alloc_stats STATIC ${VORN_HOEDOWN_C_SOURCES})
target_compile_definitions(vorn_hoedown_alloc_stats PUBLIC HOEDOWN_ALLOC_STATS)
target_include_directories(vorn_hoedown_alloc_stats PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/hoedown)
vorn_add_bench(hoedown_memory_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hoedown_memory_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/HoedownCorpus.cpp
  LIBS vorn_hoedown_alloc_stats)
vorn_add_bench(hoedown_worst_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hoedown_worst_bench.cpp LIBS vorn_hoedown)
