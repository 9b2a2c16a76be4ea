# Builds the Debian packages of a build tree, checks their control fields,
# runs lintian on them, unpacks them into a scratch root and builds and runs
# examples/consumer against that root (find_package and pkg-config), as a
# user of them would; and shows that the -dbgsym package gives a kelvo
# function its file and line.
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
# The debugging information comes in packages of their own.
file(GLOB ddebs ${STAGE}/packages/*.ddeb)
set(names "")
foreach(deb IN LISTS debs ddebs)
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
if(NOT names STREQUAL "kelvo-tools;kelvo-tools-dbgsym;libkelvo-dev;libkelvo1;libkelvo1-dbgsym")
  message(FATAL_ERROR "unexpected packages: ${names}")
endif()
file(GLOB debug_files ${STAGE}/root/usr/lib/debug/.build-id/*/*.debug)
if(NOT debug_files)
  message(FATAL_ERROR "the debug-symbol packages hold nothing under /usr/lib/debug/.build-id/")
endif()
execute_process(COMMAND ${DPKG_DEB} -c ${deb_kelvo-tools}
  OUTPUT_VARIABLE tools_files COMMAND_ERROR_IS_FATAL ANY)
if(NOT tools_files MATCHES " \\./usr/bin/kelvo-stacktrace\n" OR
   NOT tools_files MATCHES " \\./usr/share/man/man1/kelvo-stacktrace\\.1\\.gz\n")
  message(FATAL_ERROR "kelvo-tools lacks usr/bin/kelvo-stacktrace or its manual page:\n${tools_files}")
endif()
execute_process(COMMAND ${DPKG_DEB} -c ${deb_libkelvo-dev}
  OUTPUT_VARIABLE dev_files COMMAND_ERROR_IS_FATAL ANY)
if(NOT dev_files MATCHES " \\./usr/${LIBDIR}/libkelvo_math_c99\\.a\n")
  message(FATAL_ERROR "libkelvo-dev lacks the static libraries:\n${dev_files}")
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

# kelvo's own frames have source lines once the -dbgsym package is installed:
# the packaged libraries are stripped, and the dwarf back end finds their
# debugging information by build id under /usr/lib/debug. The program runs
# once as the packages left it, and once with the unpacked root's
# /usr/lib/debug in place of the machine's, in a mount namespace of its own.
set(ENV{PKG_CONFIG_PATH} ${STAGE}/root/usr/${LIBDIR}/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs kelvo_stacktrace_dwarf kelvo_math_c99
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
set(lines_program ${STAGE}/library_lines)
execute_process(COMMAND ${CXX} -std=c++17 ${SOURCE}/library_lines.cpp ${pc_flags}
    -Wl,-rpath,${STAGE}/root/usr/${LIBDIR} -o ${lines_program}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${lines_program} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "the packaged library is not stripped, or the frame is not kelvo's (${rc}): ${out}")
endif()
find_program(UNSHARE unshare)
if(NOT UNSHARE)
  message(FATAL_ERROR "unshare not found: install the Debian package util-linux")
endif()
if(NOT IS_DIRECTORY /usr/lib/debug)
  message(FATAL_ERROR "/usr/lib/debug is missing: it is where the debug-symbol packages install")
endif()
execute_process(COMMAND ${UNSHARE} --map-root-user --mount sh -ec
    "mount --bind \"$0/usr/lib/debug\" /usr/lib/debug && exec \"$1\"" ${STAGE}/root ${lines_program}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "kelvo_hypot.* at [^\n]*hypot\\.cpp:[0-9]+")
  message(FATAL_ERROR "with libkelvo1-dbgsym the dwarf back end does not give kelvo_hypot its file and line "
    "(${rc}; a failed mount needs user namespaces):\n${out}")
endif()
message(STATUS "with libkelvo1-dbgsym: ${out}")
