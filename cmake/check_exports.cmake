# cmake -DNM=<nm> -DLIBRARY=<lib.so or lib.a> -DEXPECTED=<exports.txt> [-DINTERFACE=cow|cxx11]
#       -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
# The dynamic symbol table (of a static library: its default-visibility
# globals) must hold every listed name and nothing of ours beyond the list.
# A line of the list is a mangled name, optionally followed by the word
# "once"; '#' starts a comment.
# INTERFACE narrows both sides to one string interface of a library that has
# two: every name of the C++11 one carries "cxx11", no name of the other does.
# The list names the copy-on-write interface; the C++11 one is derived from
# it: every name not marked "once" has a twin there that demangles to the
# same declaration once the inline namespace (cxx11::), the ABI tag
# ([abi:cxx11]) and libstdc++'s own namespace of the C++11 string
# (std::__cxx11::) are taken out. A "once" name exists in the copy-on-write
# interface alone, serving callers of both strings. Demangled names are
# compared as multisets, so that the constructors and destructors that
# demangle alike (C1 and C2, D0, D1 and D2) are each counted. Where in a name
# the inline namespace sits is left to the ABI check (abidiff): a twin whose
# namespace moved is a removed symbol there.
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
list(REMOVE_DUPLICATES actual)

file(STRINGS ${EXPECTED} expected_lines)
set(expected "")
set(twinned "")
foreach(line IN LISTS expected_lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line MATCHES "^([^ ]+)( +once)?$")
    list(APPEND expected ${CMAKE_MATCH_1})
    if(NOT CMAKE_MATCH_2)
      list(APPEND twinned ${CMAKE_MATCH_1})
    elseif(NOT INTERFACE)
      message(FATAL_ERROR "${EXPECTED}: ${CMAKE_MATCH_1} is marked once in a library of one string interface")
    endif()
  elseif(line)
    message(FATAL_ERROR "${EXPECTED}: not a name with an optional \"once\": ${line}")
  endif()
endforeach()

# demangle(<out_var> <names>...): one demangled name per mangled one, in order.
function(demangle out_var)
  set(${out_var} "" PARENT_SCOPE)
  if(NOT ARGN)
    return()
  endif()
  get_filename_component(binutils ${NM} DIRECTORY)
  find_program(CXXFILT c++filt HINTS ${binutils} REQUIRED)
  execute_process(COMMAND ${CXXFILT} ${ARGN} OUTPUT_VARIABLE out COMMAND_ERROR_IS_FATAL ANY)
  string(STRIP "${out}" out)
  string(REPLACE "\n" ";" out "${out}")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

if(INTERFACE STREQUAL "cxx11")
  demangle(expected ${twinned})
  demangle(actual_demangled ${actual})
  set(compared "")
  foreach(name IN LISTS actual_demangled)
    string(REPLACE "[abi:cxx11]" "" name "${name}")
    string(REPLACE "::cxx11::" "::" name "${name}")
    string(REPLACE "std::__cxx11::" "std::" name "${name}")
    list(APPEND compared "${name}")
  endforeach()
  set(shown_actual "")
  foreach(sym name IN ZIP_LISTS actual compared)
    list(APPEND shown_actual "${sym} (${name})")
  endforeach()
  set(what "the C++11 twins of the names in ${EXPECTED} not marked once")
else()
  set(compared ${actual})
  set(shown_actual ${actual})
  set(what ${EXPECTED})
endif()

# Each actual name takes one expected name away: the expected ones left are
# missing, the actual ones of ours that took none are unexpected.
set(missing ${expected})
set(extra "")
foreach(sym name shown IN ZIP_LISTS actual compared shown_actual)
  list(FIND missing "${name}" at)
  if(at EQUAL -1)
    # Ours: C entry points and anything mangled inside namespace kelvo.
    if(sym MATCHES "^kelvo_|5kelvo")
      list(APPEND extra "${shown}")
    endif()
  else()
    list(REMOVE_AT missing ${at})
  endif()
endforeach()

if(missing OR extra)
  list(JOIN missing "\n  " missing_text)
  list(JOIN extra "\n  " extra_text)
  message(FATAL_ERROR "Exports of ${LIBRARY} differ from ${what}\n"
    "missing:\n  ${missing_text}\nunexpected:\n  ${extra_text}")
endif()
list(LENGTH expected count)
message(STATUS "${count} exported symbols as listed")
