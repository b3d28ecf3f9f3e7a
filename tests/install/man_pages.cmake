# Formats each manual page in PAGES with man-db's MAN, as `man -l` shows
# it, with every troff warning on, in the C and the UTF-8 locale and at
# three widths: any warning fails. Each page must have the sections all of
# Fadewell's pages have and say VERSION at its foot, and LEXGROG must read
# its NAME line as "PROGRAM - ...", as whatis and apropos do.
set(sections NAME SYNOPSIS DESCRIPTION OPTIONS "KEYS AND POINTER" FILES ENVIRONMENT "EXIT STATUS"
  EXAMPLE "SEE ALSO")
set(failed "")
foreach(page IN LISTS PAGES)
  get_filename_component(program ${page} NAME_WLE)
  set(faults "")
  set(seen "")
  foreach(locale C C.UTF-8)
    foreach(width 60 80 200)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} MANWIDTH=${width} MANPAGER=cat
          ${MAN} --warnings=w -l ${page}
        RESULT_VARIABLE rc OUTPUT_VARIABLE shown ERROR_VARIABLE warned)
      # The same warnings at another width or locale are not told again.
      if((rc OR NOT warned STREQUAL "") AND NOT warned STREQUAL seen)
        list(APPEND faults "man (${locale}, ${width} columns) gave ${rc}:\n${warned}")
        set(seen "${warned}")
      endif()
    endforeach()
  endforeach()
  foreach(section IN LISTS sections)
    string(FIND "${shown}" "\n${section}\n" at)
    if(at LESS 0)
      list(APPEND faults "no section ${section}")
    endif()
  endforeach()
  string(REGEX MATCH "\nFadewell ${VERSION} +[^\n]*\n*$" foot "${shown}")
  if(NOT foot)
    list(APPEND faults "its foot does not say Fadewell ${VERSION}")
  endif()
  execute_process(COMMAND ${LEXGROG} ${page} RESULT_VARIABLE rc OUTPUT_VARIABLE name ERROR_VARIABLE name)
  string(FIND "${name}" "${page}: \"${program} - " at)
  if(rc OR NOT at EQUAL 0 OR NOT name MATCHES "[^ ]\"\n$")
    list(APPEND faults "lexgrog read no NAME line \"${program} - ...\": ${name}")
  endif()
  if(faults)
    list(JOIN faults "\n  " faults)
    list(APPEND failed "${program}.1:\n  ${faults}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n" failed)
  message(FATAL_ERROR "${failed}")
endif()
list(LENGTH PAGES count)
message("${count} manual pages format without a warning")
