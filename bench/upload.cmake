# Image upload: one batch of 100 images to the image hosts' stand-in, and the rows of a 1 MB
# document with 200 images.
vorn_add_bench(upload_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/upload/UploadBench.cpp LIBS vorn_upload vorn_test_standin vorn_testkit)
