# cmake -DNM=<nm> -DLIBRARY=<lib.so or lib.a> -DEXPECTED=<exports.txt> [-DINTERFACE=cow|cxx11]
#       -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
# The dynamic symbol table (of a static library: its default-visibility
# globals) must hold every listed name and nothing of ours beyond the list.
# Names are mangled, one per line; '#' starts a comment.
# INTERFACE narrows both sides to one string interface of a library that has
# two: every name of the C++11 one carries "cxx11", no name of the other does.
# A static library's exports are the global symbols of default visibility
# that its objects define, which the linker's list does not narrow.
if(LIBRARY MATCHES "\\.a$")
  execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${LIBRARY}
    OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
  get_filename_component(binutils ${NM} DIRECTORY)
  find_program(READELF readelf HINTS ${binutils})
  execute_process(COMMAND ${READELF} -sW ${LIBRARY} OUTPUT_VARIABLE readelf_out COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]* (HIDDEN|INTERNAL|PROTECTED) +[0-9]+ [^\n]+" hidden_lines "${readelf_out}")
  list(TRANSFORM hidden_lines REPLACE "^.* " "")
else()
  execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
    OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
  set(hidden_lines "")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(actual "")
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^([^ ]+) [A-Za-z] ")
    string(REGEX REPLACE "@.*$" "" sym "${CMAKE_MATCH_1}")
    if(sym IN_LIST hidden_lines)
      continue()
    endif()
    string(FIND "${sym}" "cxx11" cxx11_at)
    if((INTERFACE STREQUAL "cxx11" AND cxx11_at EQUAL -1) OR (INTERFACE STREQUAL "cow" AND NOT cxx11_at EQUAL -1))
      continue()
    endif()
    list(APPEND actual ${sym})
  endif()
endforeach()

file(STRINGS ${EXPECTED} expected_lines)
set(expected "")
foreach(line IN LISTS expected_lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line)
    list(APPEND expected ${line})
  endif()
endforeach()

set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra "")
foreach(sym IN LISTS actual)
  # Ours: C entry points and anything mangled inside namespace kelvo.
  if(sym MATCHES "^kelvo_|5kelvo" AND NOT sym IN_LIST expected)
    list(APPEND extra ${sym})
  endif()
endforeach()

if(missing OR extra)
  list(JOIN missing "\n  " missing_text)
  list(JOIN extra "\n  " extra_text)
  message(FATAL_ERROR "Exports of ${LIBRARY} differ from ${EXPECTED}\n"
    "missing:\n  ${missing_text}\nunexpected:\n  ${extra_text}")
endif()
list(REMOVE_DUPLICATES actual)
list(LENGTH expected count)
message(STATUS "${count} exported symbols as listed")
