# One function makes every deliverable alike: alias kelvo::<name>, versioned
# SONAME, hidden symbols behind a version script, warnings, install (when
# KELVO_INSTALL) into the kelvoTargets export with the shared libraries in the
# runtime component, a pkg-config file and an exported-symbol check.

set(KELVO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The warnings every target of ours compiles with; linked at build time only,
# so the installed targets do not pass them on.
add_library(kelvo_warnings INTERFACE)
if(KELVO_WARNINGS)
  target_compile_options(kelvo_warnings INTERFACE -Wall -Wextra)
endif()

# kelvo_add_library(<name> [SOURCES <src>...] [STRING_SOURCES <src>...]
#                   [LINK <lib>...] [PUBLIC_LINK <lib>...]
#                   [VERSION_SCRIPT <file>] [EXPORTS <file>])
#   SOURCES        compiled once (with the copy-on-write string in a library
#                  that has string sources): nothing they declare passes
#                  std::string, so both string interfaces share it, and with
#                  it every process-wide state.
#   STRING_SOURCES define what passes std::string (or a kelvo type that holds
#                  or returns one): compiled once per string ABI into the same
#                  library, the C++11 one inside the namespace of
#                  kelvo/string_abi.hpp, and consumers get whichever their
#                  _GLIBCXX_USE_CXX11_ABI selects.
#   LINK, PUBLIC_LINK  also give the pkg-config file its Requires (kelvo
#                  targets) and Libs.private (everything else).
#   VERSION_SCRIPT defaults to cmake/exports.map (kelvo_* and kelvo:: global).
#   EXPORTS        list of mangled names the library must export; defaults to
#                  tests/exports.txt of the calling library's folder. With
#                  STRING_SOURCES it lists the copy-on-write names, and the
#                  C++11 interface is checked against their twins: every name
#                  not marked "once" (cmake/check_exports.cmake has the rule).
function(kelvo_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "VERSION_SCRIPT;EXPORTS" "SOURCES;STRING_SOURCES;LINK;PUBLIC_LINK")
  set(target kelvo_${name})
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/ REGEX "^[^/]")
  list(TRANSFORM arg_STRING_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/ REGEX "^[^/]")
  add_library(${target} SHARED ${arg_SOURCES} ${arg_STRING_SOURCES})
  add_library(kelvo::${name} ALIAS ${target})
  if(NOT arg_VERSION_SCRIPT)
    set(arg_VERSION_SCRIPT ${KELVO_CMAKE_DIR}/exports.map)
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${target}
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${arg_VERSION_SCRIPT})
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<BUILD_INTERFACE:${KELVO_GENERATED_INCLUDE_DIR}>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:kelvo_warnings>)
  target_link_options(${target} PRIVATE -Wl,--version-script=${arg_VERSION_SCRIPT})
  if(NOT KELVO_SANITIZE)
    # Sanitizer runtimes are resolved from the executable, so only plain builds
    # can insist that every reference is satisfied at link time.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  if(arg_LINK)
    target_link_libraries(${target} PRIVATE ${arg_LINK})
  endif()
  if(arg_PUBLIC_LINK)
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC_LINK})
  endif()
  if(arg_STRING_SOURCES)
    # The library itself has the copy-on-write string of the specified
    # interface; what its string-free sources include is named as there.
    target_compile_definitions(${target} PRIVATE _GLIBCXX_USE_CXX11_ABI=0)
    kelvo_add_string_abi_twin(${target} "${arg_STRING_SOURCES}")
    # The headers use C++17; clang++ would otherwise compile them as C++14.
    target_compile_features(${target} PUBLIC cxx_std_17)
  endif()

  if(KELVO_INSTALL)
    install(TARGETS ${target} EXPORT kelvoTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  kelvo_install_headers()
  set(pc_links ${arg_LINK} ${arg_PUBLIC_LINK})
  if(arg_STRING_SOURCES)
    list(APPEND pc_links kelvo::system)  # the twin's string-ABI header
  endif()
  kelvo_pkg_config_fields("${pc_links}" pc_requires pc_requires_private pc_libs_private)
  kelvo_write_pkg_config(${name} "-lkelvo_${name}" "${pc_requires}" "${pc_requires_private}" "${pc_libs_private}")
  set_property(GLOBAL APPEND PROPERTY KELVO_COMPONENTS ${name})
  if(KELVO_BUILD_STATIC)
    kelvo_add_static_library(${name} "${arg_LINK};${arg_PUBLIC_LINK}")
  endif()

  if(NOT arg_EXPORTS)
    set(arg_EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/exports.txt)
  endif()
  if(KELVO_BUILD_TESTS)
    set(kinds ${target})
    # Sanitizers add symbols of their own to the objects, which only the
    # shared library's version script keeps local.
    if(KELVO_BUILD_STATIC AND NOT KELVO_SANITIZE)
      list(APPEND kinds ${target}_static)
    endif()
    foreach(kind IN LISTS kinds)
      string(REPLACE ${target} ${name}.exports test ${kind})
      if(arg_STRING_SOURCES)
        kelvo_add_exports_test(${test} ${kind} ${arg_EXPORTS} cow)
        kelvo_add_exports_test(${test}_cxx11 ${kind} ${arg_EXPORTS} cxx11)
      else()
        kelvo_add_exports_test(${test} ${kind} ${arg_EXPORTS} "")
      endif()
    endforeach()
  endif()
endfunction()

# The C++11-string twin of a library's string sources: an object library
# linked into the same file, compiled as the library is but for the string.
# It reads the library's settings when the build is generated, so those given
# after kelvo_add_library reach it too; sources that targets the library links
# add to it (kelvo_stacktrace_dwarf_lookup's) join the twin as well.
function(kelvo_add_string_abi_twin target sources)
  set(twin ${target}_cxx11)
  add_library(${twin} OBJECT ${sources})
  foreach(property IN ITEMS CXX_VISIBILITY_PRESET C_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    get_target_property(value ${target} ${property})
    set_property(TARGET ${twin} PROPERTY ${property} ${value})
  endforeach()
  foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_FEATURES)
    set_property(TARGET ${twin} PROPERTY ${property} $<TARGET_PROPERTY:${target},${property}>)
  endforeach()
  set_property(TARGET ${twin} PROPERTY COMPILE_DEFINITIONS
    $<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,EXCLUDE,^_GLIBCXX_USE_CXX11_ABI=> _GLIBCXX_USE_CXX11_ABI=1)
  target_link_libraries(${twin} PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${twin}>)
  # kelvo/string_abi.hpp comes with the error-code headers.
  target_link_libraries(${target} PUBLIC kelvo::system)
endfunction()

# kelvo_add_exports_test(<test> <target> <list> <interface>): the library's
# dynamic symbols against the list; <interface> cow or cxx11 checks only the
# symbols of that string interface, empty checks all.
function(kelvo_add_exports_test test target list interface)
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}>
            -DEXPECTED=${list} -DINTERFACE=${interface} -P ${KELVO_CMAKE_DIR}/check_exports.cmake)
  string(REPLACE "kelvo_" "" name ${target})
  set_tests_properties(${test} PROPERTIES LABELS "exports;${name}")
endfunction()

# kelvo_add_header_library(<name> [STRING_ABI] [LINK <target>...]): a library
# that ships headers only; it is still a component of the package. STRING_ABI: the
# headers pass std::string and serve both string ABIs.
function(kelvo_add_header_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRING_ABI" "" "LINK")
  set(target kelvo_${name})
  add_library(${target} INTERFACE)
  add_library(kelvo::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(${target} INTERFACE
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${KELVO_GENERATED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(arg_STRING_ABI)
    target_compile_features(${target} INTERFACE cxx_std_17)
  endif()
  if(arg_LINK)
    target_link_libraries(${target} INTERFACE ${arg_LINK})
  endif()
  if(KELVO_INSTALL)
    install(TARGETS ${target} EXPORT kelvoTargets)
  endif()
  kelvo_install_headers()
  kelvo_write_pkg_config(${name} "" "" "" "")
  set_property(GLOBAL APPEND PROPERTY KELVO_COMPONENTS ${name})
endfunction()

function(kelvo_install_headers)
  get_property(done DIRECTORY PROPERTY KELVO_HEADERS_INSTALLED)
  if(KELVO_INSTALL AND NOT done AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ TYPE INCLUDE)
    set_property(DIRECTORY PROPERTY KELVO_HEADERS_INSTALLED TRUE)
  endif()
endfunction()

# kelvo_pkg_config_fields(<links> <requires_var> <requires_private_var>
#                         <libs_private_var>): the pkg-config modules and
# linker flags that a static link of <links> needs: kelvo::<x> is the module
# kelvo_<x>, libdw (and its libelf) the module libdw, which names what a
# static libdw needs in turn, a library name or file is -l<name>, and an
# interface target of ours stands for what it links. The unwinder is left to
# the C++ compiler driver, which links libgcc_s, or with -static libgcc_eh.
function(kelvo_pkg_config_fields links requires_var requires_private_var libs_private_var)
  set(requires "")
  set(requires_private "")
  set(libs_private "")
  while(links)
    list(POP_FRONT links link)
    if(link MATCHES "^kelvo::(.+)$")
      list(APPEND requires kelvo_${CMAKE_MATCH_1})
    elseif(link STREQUAL KELVO_LIBDW_LIBRARY OR link STREQUAL KELVO_LIBELF_LIBRARY)
      list(APPEND requires_private libdw)
    elseif(link STREQUAL "gcc_s")
      continue()
    elseif(link STREQUAL "Threads::Threads")
      list(APPEND libs_private ${CMAKE_THREAD_LIBS_INIT})
    elseif(TARGET ${link})
      get_target_property(type ${link} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        message(FATAL_ERROR "pkg-config fields: no rule for the ${type} ${link}")
      endif()
      get_target_property(inner ${link} INTERFACE_LINK_LIBRARIES)
      if(inner)
        list(PREPEND links ${inner})
      endif()
    elseif(link MATCHES "^(.*/)?lib([^/]+)\\.(so|a)$")
      list(APPEND libs_private -l${CMAKE_MATCH_2})
    else()
      list(APPEND libs_private -l${link})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES requires)
  list(REMOVE_DUPLICATES requires_private)
  list(REMOVE_DUPLICATES libs_private)
  set(${requires_var} "${requires}" PARENT_SCOPE)
  set(${requires_private_var} "${requires_private}" PARENT_SCOPE)
  set(${libs_private_var} "${libs_private}" PARENT_SCOPE)
endfunction()

function(kelvo_write_pkg_config name libs requires requires_private libs_private)
  # Relative to the .pc file, so a staged or moved install still resolves.
  file(RELATIVE_PATH pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  list(JOIN requires " " requires)
  list(JOIN requires_private " " requires_private)
  list(JOIN libs_private " " libs_private)
  set(out ${CMAKE_BINARY_DIR}/pkgconfig/kelvo_${name}.pc)
  file(WRITE ${out}
"prefix=\${pcfiledir}/${pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: kelvo_${name}
Description: kelvo ${name} library
Version: ${PROJECT_VERSION}
Requires: ${requires}
Requires.private: ${requires_private}
Cflags: -I\${includedir}
Libs: -L\${libdir} ${libs}
Libs.private: ${libs_private}
")
  if(KELVO_INSTALL)
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endif()
endfunction()
