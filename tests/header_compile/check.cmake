# Compiles api.c, which includes vorn/vorn.h from SOURCE_DIR, with and
# without VORN_IMPLEMENTATION, as C99 and C11 by each of C_COMPILERS and as
# C++11 to C++20 by each of CXX_COMPILERS, with warnings as errors. Fails
# naming every combination that does not compile.
set(flags -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror -fsyntax-only)
set(c_standards c99 c11)
set(c++_standards c++11 c++14 c++17 c++20)
set(c_compilers ${C_COMPILERS})
set(c++_compilers ${CXX_COMPILERS})
set(failed "")
set(count 0)
foreach(language IN ITEMS c c++)
  foreach(compiler IN LISTS ${language}_compilers)
    foreach(standard IN LISTS ${language}_standards)
      foreach(implementation IN ITEMS -UVORN_IMPLEMENTATION -DVORN_IMPLEMENTATION)
        math(EXPR count "${count} + 1")
        execute_process(
          COMMAND ${compiler} -x ${language} -std=${standard} ${flags} ${implementation}
            -I${SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/api.c
          RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(rc)
          get_filename_component(name ${compiler} NAME)
          list(APPEND failed "${name} -std=${standard} ${implementation}")
          message("== ${name} -std=${standard} ${implementation}:\n${out}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failed)
  list(LENGTH failed bad)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "${bad} of ${count} compilations of vorn/vorn.h failed:\n  ${failed}")
endif()
message("vorn/vorn.h compiles in all ${count} ways")
