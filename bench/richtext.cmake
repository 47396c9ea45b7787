# Rich-text export of a large document: Markdown to a written DOCX and RTF file, and the writers alone.
vorn_add_bench(richtext_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/richtext/RichTextBench.cpp
               LIBS vorn_richtext vorn_render vorn_app)
