# Builds the Debian packages of a build tree, checks their control fields,
# runs lintian on them, unpacks them into a scratch root and builds and runs
# examples/consumer against that root (find_package and pkg-config), as a
# user of them would.
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-deb and dpkg-shlibdeps are needed: install the Debian package dpkg-dev")
endif()

file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${STAGE}/packages
  OUTPUT_VARIABLE cpack_out ERROR_VARIABLE cpack_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${cpack_out}")
endif()

file(GLOB debs ${STAGE}/packages/*.deb)
set(names "")
foreach(deb IN LISTS debs)
  execute_process(COMMAND ${DPKG_DEB} -f ${deb} Package Version Depends
    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "Package: ([^\n]+)" _ "${fields}")
  set(name ${CMAKE_MATCH_1})
  list(APPEND names ${name})
  set(deb_${name} ${deb})
  string(REGEX MATCH "Version: ([^\n]+)" _ "${fields}")
  set(version_${name} ${CMAKE_MATCH_1})
  string(REGEX MATCH "Depends: ([^\n]+)" _ "${fields}")
  set(depends_${name} "${CMAKE_MATCH_1}")
  message(STATUS "${name} ${version_${name}}: Depends: ${depends_${name}}")
  execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${STAGE}/root COMMAND_ERROR_IS_FATAL ANY)
endforeach()

list(SORT names)
if(NOT names STREQUAL "kelvo-tools;libkelvo-dev;libkelvo1")
  message(FATAL_ERROR "unexpected packages: ${names}")
endif()
execute_process(COMMAND ${DPKG_DEB} -c ${deb_kelvo-tools}
  OUTPUT_VARIABLE tools_files COMMAND_ERROR_IS_FATAL ANY)
if(NOT tools_files MATCHES " \\./usr/bin/kelvo-stacktrace\n" OR
   NOT tools_files MATCHES " \\./usr/share/man/man1/kelvo-stacktrace\\.1\\.gz\n")
  message(FATAL_ERROR "kelvo-tools lacks usr/bin/kelvo-stacktrace or its manual page:\n${tools_files}")
endif()
# The tool finds its library in the unpacked root by its run path alone.
execute_process(COMMAND ldd ${STAGE}/root/usr/bin/kelvo-stacktrace
  OUTPUT_VARIABLE tool_libraries COMMAND_ERROR_IS_FATAL ANY)
if(NOT tool_libraries MATCHES "libkelvo_stacktrace_crash\\.so\\.1 => ${STAGE}/root/usr/(bin/\\.\\./)?${LIBDIR}/")
  message(FATAL_ERROR "kelvo-stacktrace does not load its library from the package root:\n${tool_libraries}")
endif()
execute_process(COMMAND ${STAGE}/root/usr/bin/kelvo-stacktrace --help
  RESULT_VARIABLE rc OUTPUT_VARIABLE tool_usage)
if(NOT rc EQUAL 0 OR NOT tool_usage MATCHES "^usage: kelvo-stacktrace ")
  message(FATAL_ERROR "kelvo-stacktrace from the package did not run (${rc}): ${tool_usage}")
endif()
if(NOT version_libkelvo1 MATCHES "^${VERSION}-")
  message(FATAL_ERROR "libkelvo1 has version ${version_libkelvo1}, the project ${VERSION}")
endif()
# dpkg-shlibdeps found the C and C++ runtimes the libraries link.
if(NOT depends_libkelvo1 MATCHES "libc6 \\(>= " OR NOT depends_libkelvo1 MATCHES "libstdc\\+\\+6")
  message(FATAL_ERROR "libkelvo1 lacks its shared-library dependencies: '${depends_libkelvo1}'")
endif()
if(NOT depends_libkelvo-dev MATCHES "(^|, )libkelvo1 \\(= ${version_libkelvo1}\\)")
  message(FATAL_ERROR "libkelvo-dev must depend on libkelvo1 (= ${version_libkelvo1}): '${depends_libkelvo-dev}'")
endif()

find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian not found: install the Debian package lintian")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error
    --suppress-tags-from-file ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-suppressed-tags ${debs}
  OUTPUT_VARIABLE lintian_out ERROR_VARIABLE lintian_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian reports errors:\n${lintian_out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND}
    -DPREFIX=${STAGE}/root/usr -DSTAGE=${STAGE} -DSOURCE=${SOURCE} -DGENERATOR=${GENERATOR}
    -DCXX=${CXX} "-DCXX_FLAGS=${CXX_FLAGS}" -DLIBDIR=${LIBDIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/consumer_test.cmake
  COMMAND_ERROR_IS_FATAL ANY)
