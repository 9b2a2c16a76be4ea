# The installed package: imported targets kelvo::<component>, a config with
# component checks, and a version file that accepts the same major version.
include(CMakePackageConfigHelpers)
set(kelvo_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)
get_property(KELVO_COMPONENTS GLOBAL PROPERTY KELVO_COMPONENTS)

install(EXPORT kelvoTargets NAMESPACE kelvo:: DESTINATION ${kelvo_config_dir})
configure_package_config_file(cmake/kelvoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kelvoConfig.cmake INSTALL_DESTINATION ${kelvo_config_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kelvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kelvoConfig.cmake ${CMAKE_BINARY_DIR}/kelvoConfigVersion.cmake
  DESTINATION ${kelvo_config_dir})

if(KELVO_BUILD_TESTS)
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
