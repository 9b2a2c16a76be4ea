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
export(TARGETS ${kelvo_targets} NAMESPACE kelvo:: FILE ${PROJECT_BINARY_DIR}/kelvoTargets.cmake)

if(KELVO_INSTALL)
  install(EXPORT kelvoTargets NAMESPACE kelvo:: DESTINATION ${kelvo_config_dir})
  install(FILES ${PROJECT_BINARY_DIR}/kelvoConfig.cmake ${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
    DESTINATION ${kelvo_config_dir})
endif()

if(KELVO_BUILD_TESTS AND KELVO_INSTALL)
  # Installs into a staging prefix and builds a small outside project against
  # it, once through find_package and once through pkg-config.
  add_test(NAME package.consumer
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DSTAGE=${CMAKE_BINARY_DIR}/consumer-stage
      -DSOURCE=${PROJECT_SOURCE_DIR}/examples/consumer
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX=${CMAKE_CXX_COMPILER}
      "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
      "-DSANITIZE=${KELVO_SANITIZE}"
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
  set_tests_properties(package.consumer PROPERTIES LABELS package TIMEOUT 300 RUN_SERIAL TRUE)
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
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DSTAGE=${CMAKE_BINARY_DIR}/quickstart-stage
      -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX=${CMAKE_CXX_COMPILER}
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/quickstart_test.cmake)
  set_tests_properties(package.quickstart PROPERTIES LABELS package TIMEOUT 300 RUN_SERIAL TRUE)
endif()
