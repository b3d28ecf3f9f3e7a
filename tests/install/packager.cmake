# A packager's build: only a compiler, CMake, freeglut, GLU, GL and libvips.
# The packages the tests, the screenshot tool and the benchmark need are
# hidden from find_package (X11 too, which leaves out the compare program);
# a plain configure says what it leaves out and builds and installs the
# rest (EXPECTED: the programs with their manual pages, and the toolkit),
# asking for the tests then stops, and so does a value other than ON, OFF or
# AUTO in any case. Without libvips (pkg-config hidden) the picture programs
# and their pages are left out. As a part of another project Fadewell builds
# none of those and installs the toolkit but no programs and no pages.
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

function(configure dir expect_rc)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -B ${WORK_DIR}/${dir}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps its messages: compare with the lines joined.
  string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
  set(said "${said}" PARENT_SCOPE)
  if((rc AND NOT expect_rc) OR (NOT rc AND expect_rc))
    message(FATAL_ERROR "configuring ${dir} gave ${rc}:\n${out}${err}")
  endif()
endfunction()

# build_and_install(DIR TARGET FILE...): builds TARGET (everything if empty)
# in the configured DIR, installs it into DIR-prefix and expects exactly
# FILEs there.
function(build_and_install dir target)
  set(only "")
  if(target)
    set(only --target ${target})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/${dir} ${only} --parallel 2 RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "building ${dir} failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK_DIR}/${dir} --prefix ${WORK_DIR}/${dir}-prefix
    RESULT_VARIABLE rc OUTPUT_QUIET)
  if(rc)
    message(FATAL_ERROR "installing ${dir} failed")
  endif()
  expect_installed(${WORK_DIR}/${dir}-prefix ${ARGN})
endfunction()

function(expect_said text)
  string(FIND "${said}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "configure did not say \"${text}\":\n${said}")
  endif()
endfunction()

configure(plain 0 -S ${SOURCE_DIR} ${hidden})
expect_said("Fadewell: no tests: missing GoogleTest (Debian package libgtest-dev), X11 (Debian package libx11-dev), XTest (Debian package libxtst-dev), libpng (Debian package libpng-dev)")
expect_said("Fadewell: no screenshot tool: missing X11 (Debian package libx11-dev)")
expect_said("Fadewell: no frame benchmark: missing benchmark (Debian package libbenchmark-dev), X11 (Debian package libx11-dev), XTest (Debian package libxtst-dev)")
expect_said("Fadewell: no fadewell-compare: missing X11 (Debian package libx11-dev)")
set(without_compare ${EXPECTED})
list(REMOVE_ITEM without_compare bin/fadewell-compare share/man/man1/fadewell-compare.1)
build_and_install(plain "" ${without_compare})

# Asking for a part whose packages are missing stops; a part takes ON, OFF
# and AUTO in any case, and refuses anything else.
# dir|setting|refused|what configure says.
foreach(case IN ITEMS
    "asked|-DFADEWELL_TESTS=ON|1|missing GoogleTest (Debian package libgtest-dev)"
    "maybe|-DFADEWELL_TESTS=maybe|1|Fadewell: FADEWELL_TESTS is \"maybe\"; it takes ON, OFF or AUTO (in any case)"
    "auto|-DFADEWELL_TESTS=auto|0|Fadewell: no tests: missing GoogleTest"
    "on|-DFADEWELL_BENCHMARKS=on|1|Fadewell: cannot build the frame benchmark (FADEWELL_BENCHMARKS=ON): missing benchmark")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 dir)
  list(GET case 1 setting)
  list(GET case 2 refused)
  list(GET case 3 text)
  configure(${dir} ${refused} -S ${SOURCE_DIR} ${hidden} ${setting})
  expect_said("${text}")
endforeach()

# Without libvips the programs that read picture files are left out, and
# the rest is built and installed.
configure(novips 0 -S ${SOURCE_DIR} ${hidden} -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
expect_said("Fadewell: no picture programs (fadewell-open, fadewell-compare): missing libvips (Debian package libvips-dev, found with pkg-config)")
set(without_pictures ${EXPECTED})
list(REMOVE_ITEM without_pictures bin/fadewell-open bin/fadewell-compare
  share/man/man1/fadewell-open.1 share/man/man1/fadewell-compare.1)
build_and_install(novips "" ${without_pictures})
configure(vips_asked 1 -S ${SOURCE_DIR} ${hidden} -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DFADEWELL_PICTURES=On)
expect_said("Fadewell: cannot build the picture programs (fadewell-open, fadewell-compare) (FADEWELL_PICTURES=ON): missing libvips")

configure(outer 0 -S ${CMAKE_CURRENT_LIST_DIR}/outer -DFADEWELL_SOURCE_DIR=${SOURCE_DIR})
expect_said("Fadewell: no tests (not the top-level project")
expect_said("Fadewell: no frame benchmark (not the top-level project")
expect_said("Fadewell: no screenshot tool (not the top-level project")
expect_said("Fadewell: no picture programs (fadewell-open, fadewell-compare) (not the top-level project")
set(toolkit ${EXPECTED})
list(FILTER toolkit EXCLUDE REGEX "^(bin|share/man)/")
build_and_install(outer outer_program ${toolkit})
