# vorn_moc_sees_new_files(<target> <sources...>)
# With Ninja, moc reruns only when a file it already scanned changes, so a Q_OBJECT header added to
# a globbed folder of an existing build dir is missed (link errors: "undefined reference to vtable").
# When the folder's source list changes, this drops the target's moc time stamp so moc runs again.
function(vorn_moc_sees_new_files target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-sources.txt)
  set(sources "${ARGN}")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
    if(NOT old STREQUAL sources)
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
  endif()
  file(WRITE ${list_file} "${sources}")
endfunction()
