# The package: imported targets kelvo::<component>, a config with component
# checks, and a version file that accepts the same major version; installed,
# and exported from the build tree so find_package works against a build dir.
include(CMakePackageConfigHelpers)
set(kelvo_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)
get_property(KELVO_COMPONENTS GLOBAL PROPERTY KELVO_COMPONENTS)

configure_package_config_file(cmake/kelvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelvoConfig.cmake INSTALL_DESTINATION ${kelvo_config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
list(TRANSFORM KELVO_COMPONENTS PREPEND kelvo_ OUTPUT_VARIABLE kelvo_targets)
export(TARGETS ${kelvo_targets} kelvo_stacktrace_tool NAMESPACE kelvo:: FILE ${PROJECT_BINARY_DIR}/kelvoTargets.cmake)

if(KELVO_INSTALL)
  install(EXPORT kelvoTargets NAMESPACE kelvo:: DESTINATION ${kelvo_config_dir})
  install(FILES ${PROJECT_BINARY_DIR}/kelvoConfig.cmake ${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
    DESTINATION ${kelvo_config_dir})
  # The Debian packages carry the licence as their copyright files instead.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
endif()

if(KELVO_BUILD_TESTS AND KELVO_INSTALL)
  # Installs into a staging prefix and builds a small outside project against
  # it, each variant through find_package and through pkg-config: each
  # compiler with each string ABI, and the C++11 one with {fmt} in the same
  # program. Under the sanitizers only g++, whose runtime the libraries use.
  set(kelvo_stage ${CMAKE_BINARY_DIR}/consumer-stage)
  set(consumer_args
    -DSTAGE=${kelvo_stage}
    -DSOURCE=${PROJECT_SOURCE_DIR}/examples/consumer
    -DGENERATOR=${CMAKE_GENERATOR}
    "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
    "-DSANITIZE=${KELVO_SANITIZE}"
    -DLIBDIR=${CMAKE_INSTALL_LIBDIR})
  add_test(NAME package.stage
    COMMAND ${CMAKE_COMMAND} ${consumer_args} -DINSTALL_FROM=${CMAKE_BINARY_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
  set_tests_properties(package.stage PROPERTIES LABELS package FIXTURES_SETUP kelvo_stage)

  find_program(KELVO_GXX g++)
  find_program(KELVO_CLANGXX clang++)
  set(consumer_variants gxx_cow:g++:0:OFF gxx_cxx11:g++:1:OFF gxx_cxx11_fmt:g++:1:ON)
  if(NOT KELVO_SANITIZE)
    list(APPEND consumer_variants clangxx_cow:clang++:0:OFF clangxx_cxx11:clang++:1:OFF)
  endif()
  foreach(variant IN LISTS consumer_variants)
    string(REPLACE ":" ";" variant ${variant})
    list(GET variant 0 name)
    list(GET variant 1 compiler)
    list(GET variant 2 abi)
    list(GET variant 3 fmt)
    if(compiler STREQUAL "g++")
      set(cxx ${KELVO_GXX})
      set(package g++)
    else()
      set(cxx ${KELVO_CLANGXX})
      set(package clang)
    endif()
    add_test(NAME package.consumer.${name}
      COMMAND ${CMAKE_COMMAND} ${consumer_args} -DNAME=${name} -DCXX=${cxx} -DCXX_PACKAGE=${package}
        -DABI=${abi} -DFMT=${fmt} -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
    set_tests_properties(package.consumer.${name} PROPERTIES
      LABELS package TIMEOUT 300 FIXTURES_REQUIRED kelvo_stage)
  endforeach()
  if(KELVO_BUILD_STATIC AND NOT KELVO_SANITIZE)
    # The static libraries, through each string ABI.
    foreach(abi IN ITEMS 0 1)
      set(name gxx_static_abi${abi})
      add_test(NAME package.consumer.${name}
        COMMAND ${CMAKE_COMMAND} ${consumer_args} -DNAME=${name} -DCXX=${KELVO_GXX} -DCXX_PACKAGE=g++
          -DABI=${abi} -DSTATIC=ON -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
      set_tests_properties(package.consumer.${name} PROPERTIES
        LABELS package TIMEOUT 300 FIXTURES_REQUIRED kelvo_stage)
    endforeach()
  endif()
endif()

if(KELVO_BUILD_TESTS)
  # The same project found through the build tree's own export, uninstalled.
  add_test(NAME package.build_tree
    COMMAND ${CMAKE_COMMAND}
      -DPREFIX=${PROJECT_BINARY_DIR} -DNO_PKG_CONFIG=ON
      -DSTAGE=${CMAKE_BINARY_DIR}/build-tree-consumer
      -DSOURCE=${PROJECT_SOURCE_DIR}/examples/consumer
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX=${CMAKE_CXX_COMPILER}
      "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
      "-DSANITIZE=${KELVO_SANITIZE}"
      -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
  set_tests_properties(package.build_tree PROPERTIES LABELS package TIMEOUT 300)
endif()

if(KELVO_BUILD_TESTS AND NOT KELVO_SANITIZE)
  # kelvo as a part of an outer project's build, through add_subdirectory.
  add_test(NAME package.subproject
    COMMAND ${CMAKE_COMMAND}
      -DSTAGE=${CMAKE_BINARY_DIR}/subproject-stage
      -DSOURCE=${PROJECT_SOURCE_DIR}/examples/subproject
      -DKELVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX=${CMAKE_CXX_COMPILER}
      -P ${PROJECT_SOURCE_DIR}/cmake/subproject_test.cmake)
  set_tests_properties(package.subproject PROPERTIES LABELS package TIMEOUT 600)
endif()

if(KELVO_BUILD_TESTS AND KELVO_INSTALL AND NOT KELVO_SANITIZE)
  # The README's quick start, copied out and built as a reader would.
  add_test(NAME package.quickstart
    COMMAND ${CMAKE_COMMAND}
      -DPREFIX=${kelvo_stage}/prefix
      -DSTAGE=${CMAKE_BINARY_DIR}/quickstart-stage
      -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX=${CMAKE_CXX_COMPILER}
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/quickstart_test.cmake)
  set_tests_properties(package.quickstart PROPERTIES LABELS package TIMEOUT 300 FIXTURES_REQUIRED kelvo_stage)
endif()
