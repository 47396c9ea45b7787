# The Themes preference pane shown for the first time with 200 editor themes and 100 user style
# sheets (target: within 300 ms, the budget of the whole preferences window's first opening).
vorn_add_bench(themes_pane_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/themes_pane/ThemesPaneBench.cpp LIBS vorn_app vorn_testkit)
