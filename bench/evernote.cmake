# Publishing a long note: its body cut down to the service's markup, and the createNote message of
# a note with many resources written and its reply read back.
vorn_add_bench(evernote_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/publish/EvernoteBench.cpp LIBS vorn_publish)
