# Builds the make-built consumer, which finds the toolkit installed in
# PREFIX through pkg-config alone, after checking the version pkg-config
# reports (VERSION); the program lands in WORK_DIR/consumer.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/share/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --modversion vorn
  RESULT_VARIABLE rc OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc OR NOT version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config gives vorn version \"${version}\", not ${VERSION}")
endif()
execute_process(COMMAND ${MAKE} -f ${CMAKE_CURRENT_LIST_DIR}/Makefile PKG_CONFIG=${PKG_CONFIG}
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the make consumer failed")
endif()
