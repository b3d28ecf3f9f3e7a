# MODE=reset empties the folder of valgrind logs of the program; MODE=check
# fails if any log there is not empty (valgrind runs with -q, so a log holds
# only errors).
if(MODE STREQUAL "reset")
  file(REMOVE_RECURSE ${LOGS})
  file(MAKE_DIRECTORY ${LOGS})
  # The launcher's tests run it as another user too, and valgrind's log
  # must be written all the same.
  file(CHMOD ${LOGS} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
    GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  return()
endif()
file(GLOB logs ${LOGS}/*.log)
list(LENGTH logs count)
set(bad 0)
foreach(log IN LISTS logs)
  file(SIZE ${log} size)
  if(size GREATER 0)
    file(READ ${log} text)
    message("${log}:\n${text}")
    math(EXPR bad "${bad} + 1")
  endif()
endforeach()
if(bad GREATER 0)
  message(FATAL_ERROR "valgrind found errors in ${bad} of ${count} runs of the program")
endif()
message("no valgrind errors in ${count} runs of the program")
