# Restoring two main windows (a library window and a window of plain files) with ten tabs of 1 MB
# documents each, to the front window's editor ready for typing (target: 500 ms). Only the
# current document of each window is read.
vorn_add_bench(app_restore_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_restore/WindowRestoreBench.cpp LIBS vorn_launch vorn_testkit)
