# Inline images: a parse request on a 1 MB document whose 200 images are all in place, and one after an edit.
vorn_add_bench(inline_images_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/InlineImagesBench.cpp LIBS vorn_editor Qt6::Widgets)
