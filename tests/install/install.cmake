# Installs the build into a fresh PREFIX and checks that it put there the
# programs and their manual pages, the header and the CMake and pkg-config
# packages (EXPECTED), and nothing else.
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
expect_installed(${PREFIX} ${EXPECTED})
