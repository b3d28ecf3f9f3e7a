# Takes the example program out of the usage guide at the top of
# vorn/vorn.h in SOURCE_DIR, checks that docs/vorn.md shows the same code,
# and compiles and links its files as C99 and C11 by each of C_COMPILERS and
# as C++11 to C++20 by each of CXX_COMPILERS, warnings as errors, in
# WORK_DIR. Fails naming every combination that does not build.
#
# The example is the run of comment lines in the "Usage" section (from
# "// Usage" to "// The calling order:") that starts at its first line
# indented as code ("//" and five spaces); every line of the run is such a
# line or an empty "//". Each file of it starts with a line
# "// NAME.c: ...".
file(READ ${SOURCE_DIR}/vorn/vorn.h header)
string(FIND "${header}" "\n// Usage\n// -----\n" from)
string(FIND "${header}" "\n// The calling order:" to)
if(from LESS 0 OR to LESS from)
  message(FATAL_ERROR "vorn/vorn.h has no section between \"// Usage\" and \"// The calling order:\"")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${header}" ${from} ${length} usage)
string(FIND "${usage}" "\n//     " start)
if(start LESS 0)
  message(FATAL_ERROR "the usage guide in vorn/vorn.h has no indented code")
endif()
string(SUBSTRING "${usage}" ${start} -1 block)
# The empty comment lines that end the section are not the example's.
string(REGEX REPLACE "(\n//)+$" "" block "${block}")
string(REGEX MATCH "^(\n//(     [^\n]*)?)+$" whole "${block}")
if(NOT whole)
  string(REGEX MATCH "\n(// ? ? ? ?[^ \n]|[^/]|/[^/])[^\n]*" bad "${block}")
  message(FATAL_ERROR "the usage guide's code in vorn/vorn.h has a line that is neither \"//\" "
    "nor indented as code:${bad}")
endif()
string(REPLACE "\n//     " "\n" code "${block}")
# Twice, for empty lines that follow each other.
string(REPLACE "\n//\n" "\n\n" code "${code}")
string(REPLACE "\n//\n" "\n\n" code "${code}")
string(REGEX REPLACE "^\n" "" code "${code}")
string(APPEND code "\n")

# The toolkit guide's copy: the first C block after its heading.
file(READ ${SOURCE_DIR}/docs/vorn.md page)
string(FIND "${page}" "\n## In a GLUT program of your own\n" heading)
if(heading LESS 0)
  message(FATAL_ERROR "docs/vorn.md has no heading \"In a GLUT program of your own\"")
endif()
string(SUBSTRING "${page}" ${heading} -1 page)
string(FIND "${page}" "\n```c\n" open)
if(open LESS 0)
  message(FATAL_ERROR "docs/vorn.md shows no C code under \"In a GLUT program of your own\"")
endif()
math(EXPR open "${open} + 6")
string(SUBSTRING "${page}" ${open} -1 page)
string(FIND "${page}" "\n```" close)
math(EXPR close "${close} + 1")
string(SUBSTRING "${page}" 0 ${close} shown)
if(NOT shown STREQUAL code)
  file(WRITE ${WORK_DIR}/guide.txt "${code}")
  file(WRITE ${WORK_DIR}/page.txt "${shown}")
  message(FATAL_ERROR "docs/vorn.md's example is not the guide's in vorn/vorn.h: "
    "diff ${WORK_DIR}/guide.txt ${WORK_DIR}/page.txt")
endif()

# The files, each from its "// NAME.c:" line to the next one.
file(REMOVE_RECURSE ${WORK_DIR})
string(REGEX MATCHALL "(^|\n)// [A-Za-z0-9_]+\\.c:" starts "${code}")
set(files "")
foreach(marker IN LISTS starts)
  string(REGEX REPLACE "^\n?// ([A-Za-z0-9_]+\\.c):$" "\\1" name "${marker}")
  list(APPEND files ${name})
endforeach()
if(NOT files STREQUAL "sliders.c;main.c")
  message(FATAL_ERROR "the usage guide's code should be sliders.c, then main.c; it is: ${files}")
endif()
string(FIND "${code}" "\n// main.c:" split)
string(SUBSTRING "${code}" 0 ${split} sliders)
math(EXPR split "${split} + 1")
string(SUBSTRING "${code}" ${split} -1 main)
file(WRITE ${WORK_DIR}/sliders.c "${sliders}")
file(WRITE ${WORK_DIR}/main.c "${main}")

# build(OK STEP...): runs each STEP, a command with its words joined by
# "|", until one fails; OK says whether all ran, and what failed is shown.
function(build ok)
  foreach(step IN LISTS ARGN)
    string(REPLACE "|" ";" step "${step}")
    execute_process(COMMAND ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(rc)
      string(REPLACE ";" " " step "${step}")
      message("== ${step}\n${said}")
      set(${ok} OFF PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${ok} ON PARENT_SCOPE)
endfunction()

set(flags -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror -I${SOURCE_DIR})
list(JOIN flags "|" flags)
set(c_standards c99 c11)
set(c++_standards c++11 c++14 c++17 c++20)
set(c_compilers ${C_COMPILERS})
set(c++_compilers ${CXX_COMPILERS})
set(failed "")
set(count 0)
foreach(language IN ITEMS c c++)
  foreach(compiler IN LISTS ${language}_compilers)
    get_filename_component(name ${compiler} NAME)
    foreach(standard IN LISTS ${language}_standards)
      math(EXPR count "${count} + 1")
      set(compile "${compiler}|-x|${language}|-std=${standard}|${flags}|-c")
      set(out ${WORK_DIR}/${name}-${standard})
      build(ok
        "${compile}|${WORK_DIR}/sliders.c|-o|${out}-sliders.o"
        "${compile}|${WORK_DIR}/main.c|-o|${out}-main.o"
        "${compiler}|${out}-sliders.o|${out}-main.o|-o|${out}|-lglut|-lGLU|-lGL|-lm")
      if(NOT ok)
        list(APPEND failed "${name} -std=${standard}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failed)
  list(LENGTH failed bad)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "${bad} of ${count} builds of the guide's example failed:\n  ${failed}")
endif()
message("the guide's example in vorn/vorn.h, as docs/vorn.md shows it, builds in all ${count} ways")
