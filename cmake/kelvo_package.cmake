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
  # it, each variant through find_package and through pkg-config: each
  # compiler with each string ABI, and the C++11 one with {fmt} in the same
  # program. Under the sanitizers only g++, whose runtime the libraries use.
  set(consumer_args
    -DSTAGE=${CMAKE_BINARY_DIR}/consumer-stage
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
endif()
