# Building and titling the whole main menu with its dynamic submenus, with 50 editor themes and 30
# user style sheets (target: the dynamic submenus add under 10 ms to start-up).
vorn_add_bench(dynamic_menus_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dynamic_menus/DynamicMenusBench.cpp LIBS vorn_app)
