# The Markdown engine's throughput against md4c, cmark and cmark-gfm, its peak memory, and its
# worst cases.
pkg_check_modules(VORN_MD4C_HTML IMPORTED_TARGET md4c-html)
if(VORN_MD4C_HTML_FOUND)
  vorn_add_bench(hoedown_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hoedown_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/HoedownCorpus.cpp
    LIBS vorn_hoedown PkgConfig::VORN_MD4C_HTML ${CMAKE_DL_LIBS})
endif()

# A statistics build of the engine counts every byte it allocates.
file(GLOB VORN_HOEDOWN_C_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hoedown/*.c)
add_library(vorn_hoedown_alloc_stats STATIC ${VORN_HOEDOWN_C_SOURCES})
target_compile_definitions(vorn_hoedown_alloc_stats PUBLIC HOEDOWN_ALLOC_STATS)
target_include_directories(vorn_hoedown_alloc_stats PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/hoedown)
vorn_add_bench(hoedown_memory_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hoedown_memory_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/HoedownCorpus.cpp
  LIBS vorn_hoedown_alloc_stats)
vorn_add_bench(hoedown_worst_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hoedown_worst_bench.cpp LIBS vorn_hoedown)
