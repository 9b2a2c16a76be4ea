# cmake -DCXX=<compiler> -DPACKAGE=<debian package> -DSTD=<17|20> -DHEADERS=<list file>
#       -DHEADER_DIRS=<dir;...> -DSTAMPS=<dir> -DTARGET=<build target> -P check_headers.cmake
# The build compiles every public header alone (kelvo_headers.cmake) and
# leaves <stem>.checked for each one that compiled without a warning; this
# fails for any header whose check is missing or older than the header.
if(NOT CXX)
  message(FATAL_ERROR "compiler not found: install the Debian package ${PACKAGE}")
endif()
file(STRINGS ${HEADERS} headers)
set(unchecked "")
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} stem)
  set(stamp ${STAMPS}/${stem}.checked)
  set(path "")
  foreach(dir IN LISTS HEADER_DIRS)
    if(EXISTS ${dir}/${header})
      set(path ${dir}/${header})
      break()
    endif()
  endforeach()
  if(NOT EXISTS ${stamp} OR NOT path OR (${path} IS_NEWER_THAN ${stamp} AND NOT ${stamp} IS_NEWER_THAN ${path}))
    list(APPEND unchecked ${header})
  endif()
endforeach()
list(LENGTH headers count)
if(unchecked)
  list(JOIN unchecked "\n  " unchecked)
  message(FATAL_ERROR "not compiled alone under ${CXX} -std=c++${STD} since they last changed"
    " (the build target ${TARGET} does, and fails on a warning):\n  ${unchecked}")
endif()
message(STATUS "${count} headers compile alone without warnings")
