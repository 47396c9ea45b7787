# The preferences window's first opening over 200 editor themes, 100 style sheets and a library of
# 300 categories (target 300 ms).
vorn_add_bench(prefs_window_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/prefs/PreferencesWindowBench.cpp LIBS vorn_app vorn_testkit)
target_include_directories(prefs_window_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
