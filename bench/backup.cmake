# Scheduled backup on the shared 20,000-document library: the first backup into an empty folder
# (daily copy and mirror), a backup after 10 edited documents, the main thread's share of a tick.
vorn_add_bench(backup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/backup/BackupBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/support/BenchLibrary.cpp LIBS vorn_app vorn_testkit)
target_include_directories(backup_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
