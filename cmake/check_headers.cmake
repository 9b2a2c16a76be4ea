# cmake -DCXX=<compiler> -DPACKAGE=<debian package> -DSTD=<17|20> -DHEADERS=<list file>
#       -DINCLUDES=<dir;...> -DSCRATCH=<dir> -P check_headers.cmake
# Every public header must compile on its own, without a single warning,
# under the strict set of warnings a user's project may turn on.
if(NOT CXX)
  message(FATAL_ERROR "compiler not found: install the Debian package ${PACKAGE}")
endif()
set(warnings -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
list(TRANSFORM INCLUDES PREPEND -I)
file(STRINGS ${HEADERS} headers)
file(MAKE_DIRECTORY ${SCRATCH})
set(failed "")
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} stem)
  set(source ${SCRATCH}/${stem}.cpp)
  file(WRITE ${source} "#include <${header}>\n")
  execute_process(COMMAND ${CXX} -std=c++${STD} -fsyntax-only ${warnings} ${INCLUDES} ${source}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR out)
    list(APPEND failed ${header})
    message("${header}:\n${out}")
  endif()
endforeach()
list(LENGTH headers count)
if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "headers with warnings or errors under ${CXX} -std=c++${STD}:\n  ${failed}")
endif()
message(STATUS "${count} headers compile alone without warnings")
