# Debian packages from the install rules: the install components runtime,
# development and tools become libkelvo1, libkelvo-dev and kelvo-tools.
# Run-time dependencies come from dpkg-shlibdeps, never from a list kept here.

set(KELVO_PACKAGE_CONTACT "kelvo maintainers <maintainers@kelvo.invalid>" CACHE STRING
  "Maintainer of the Debian packages (name <address>); a release sets a real one")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VENDOR kelvo)
set(CPACK_PACKAGE_CONTACT "${KELVO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description opens with its own synopsis line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Packaged libraries and tools are stripped; their debugging information goes
# into a -dbgsym package each, as separate files under
# /usr/lib/debug/.build-id/, where debuggers and the dwarf back end look.
# CPack's own stripping would leave nothing for those, so it stays off. The
# static libraries lose theirs before packing.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_TOOLS_DEBUGINFO_PACKAGE ON)
set(CPACK_KELVO_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${KELVO_CMAKE_DIR}/cpack_strip_archives.cmake)
# The build tree grants group write; packaged files are 0644 and 0755.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# kelvo's own libraries link each other (coroutine links context, a tool the
# stack-trace libraries): dpkg-shlibdeps finds them in the build tree, and
# the dependency on libkelvo1 is stated once here.
get_property(kelvo_components GLOBAL PROPERTY KELVO_COMPONENTS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(name IN LISTS kelvo_components)
  get_target_property(type kelvo_${name} TYPE)
  if(type STREQUAL SHARED_LIBRARY)
    get_target_property(dir kelvo_${name} BINARY_DIR)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
  endif()
endforeach()
list(REMOVE_DUPLICATES CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
set(kelvo_deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(kelvo_deb_about
"Compiled C++ support libraries for x86-64 Linux, fifteen libraries and the
context layer: special math functions in three precisions, clocks, a CPU
timer, a random device, stack traces, atomic wait and notify, UTF-8 I/O
helpers and coroutines.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkelvo1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# dpkg runs ldconfig once per transaction through this trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${KELVO_CMAKE_DIR}/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"kelvo C++ support libraries (shared libraries)
${kelvo_deb_about}

This package holds the shared libraries.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkelvo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The static stack-trace libraries that read debugging information link libdw.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libkelvo1 (= ${kelvo_deb_version}), libdw-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"kelvo C++ support libraries (development files)
${kelvo_deb_about}

This package holds the headers, the link-time library names, the static
libraries, the CMake package (find_package(kelvo)) and the pkg-config files.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kelvo-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libkelvo1 (= ${kelvo_deb_version})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"kelvo C++ support libraries (command-line tools)
${kelvo_deb_about}

This package holds the command-line tools built on them.")

# Only components that have install rules become packages, so kelvo-tools
# appears once a tool installs into the tools component.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
list(REMOVE_ITEM CPACK_COMPONENTS_ALL licence)

# The licence in Debian's machine-readable copyright format, from LICENSE:
# its copyright line, then the notice below it indented, blank lines as
# " .". Debian calls the MIT licence Expat.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kelvo_licence)
if(NOT kelvo_licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the notice")
endif()
set(kelvo_copyright "${CMAKE_MATCH_1}")
string(REPLACE "\n" "\n " kelvo_licence_text " ${CMAKE_MATCH_2}")
string(REPLACE "\n \n" "\n .\n" kelvo_licence_text "${kelvo_licence_text}")
set(kelvo_deb_copyright ${PROJECT_BINARY_DIR}/debian-copyright/copyright)
file(WRITE ${kelvo_deb_copyright}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${kelvo_copyright}
License: Expat
${kelvo_licence_text}
")

# A Debian changelog and the copyright file per package: dpkg and lintian
# expect them beside the package's documentation. Only the packages carry
# them, not a plain install.
string(TIMESTAMP kelvo_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(deb_name ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(changelog_dir ${PROJECT_BINARY_DIR}/debian-changelog/${deb_name})
  file(WRITE ${changelog_dir}/changelog.Debian
"${deb_name} (${kelvo_deb_version}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${KELVO_PACKAGE_CONTACT}  ${kelvo_changelog_date}
")
  execute_process(COMMAND gzip -9nf ${changelog_dir}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${changelog_dir}/changelog.Debian.gz ${kelvo_deb_copyright}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${deb_name} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)

# Packages of sanitized libraries would depend on the sanitizer runtimes;
# only a plain build is packaged and tested as a package.
if(KELVO_BUILD_TESTS AND NOT KELVO_SANITIZE)
  add_test(NAME package.deb
    COMMAND ${CMAKE_COMMAND}
      -DCPACK=${CMAKE_CPACK_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSTAGE=${PROJECT_BINARY_DIR}/deb-stage
      -DVERSION=${PROJECT_VERSION}
      -DSOURCE=${PROJECT_SOURCE_DIR}/examples/consumer
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX=${CMAKE_CXX_COMPILER}
      "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/deb_package_test.cmake)
  # The longest of the package tests: its cost starts it early.
  set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 300 COST 20)
endif()
