# The site build's template engine on an archive page: a listing over 1,000 and 10,000 posts.
vorn_add_bench(site_template_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_template_bench.cpp LIBS vorn_site)
