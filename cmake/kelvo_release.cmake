# Tests of what a release hands its users: one version everywhere, the
# tool's --version and every script's --help.
add_test(NAME release.version COMMAND ${PROJECT_SOURCE_DIR}/scripts/release --check-version)
add_test(NAME release.tool_version COMMAND kelvo_stacktrace_tool --version)
set_tests_properties(release.tool_version PROPERTIES
  PASS_REGULAR_EXPRESSION "^kelvo-stacktrace \\(kelvo\\) ${PROJECT_VERSION}\n$")
add_test(NAME release.scripts_help
  COMMAND ${CMAKE_COMMAND} -DSCRIPTS=${PROJECT_SOURCE_DIR}/scripts -P ${CMAKE_CURRENT_LIST_DIR}/check_scripts_help.cmake)
set_tests_properties(release.version release.tool_version release.scripts_help PROPERTIES LABELS release)

# The libraries-only install path works where the test tools are missing.
get_property(kelvo_release_components GLOBAL PROPERTY KELVO_COMPONENTS)
set(kelvo_release_targets kelvo_stacktrace_tool)
foreach(name IN LISTS kelvo_release_components)
  get_target_property(type kelvo_${name} TYPE)
  if(type STREQUAL SHARED_LIBRARY)
    list(APPEND kelvo_release_targets kelvo_${name})
  endif()
endforeach()
add_test(NAME release.preset
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSCRATCH=${PROJECT_BINARY_DIR}/release-preset
    "-DEXPECTED_TARGETS=${kelvo_release_targets}" -P ${CMAKE_CURRENT_LIST_DIR}/release_preset_test.cmake)
set_tests_properties(release.preset PROPERTIES LABELS release TIMEOUT 120)

# The README's blocks are checked in the plain build only. Its C++ blocks
# build as they stand, against the plain libraries.
if(KELVO_SANITIZE)
  return()
endif()
set(kelvo_readme_includes ${KELVO_GENERATED_INCLUDE_DIR})
foreach(folder IN LISTS kelvo_library_folders)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/include)
    list(APPEND kelvo_readme_includes ${PROJECT_SOURCE_DIR}/${folder}/include)
  endif()
endforeach()
# One describing back end, as a program links.
set(kelvo_readme_libraries "")
foreach(name IN ITEMS math_c99 chrono timer random stacktrace_from_exception stacktrace_basic stacktrace_crash
                      atomic talvor coroutine context)
  list(APPEND kelvo_readme_libraries $<TARGET_FILE:kelvo_${name}>)
endforeach()
add_test(NAME release.readme_blocks
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DCXX=${CMAKE_CXX_COMPILER} -DMINIMUM=12
    -DSCRATCH=${PROJECT_BINARY_DIR}/readme-blocks "-DINCLUDES=${kelvo_readme_includes}"
    "-DLIBRARIES=${kelvo_readme_libraries}" -P ${CMAKE_CURRENT_LIST_DIR}/readme_blocks_test.cmake)
set_tests_properties(release.readme_blocks PROPERTIES LABELS release TIMEOUT 300)
# Its sh blocks name only scripts, presets and programs that exist.
add_test(NAME release.readme_sh_blocks
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DMINIMUM=12
    -P ${CMAKE_CURRENT_LIST_DIR}/readme_sh_blocks_test.cmake)
set_tests_properties(release.readme_sh_blocks PROPERTIES LABELS release)
# Its CMake blocks configure and build against the staged install, the
# FetchContent one with this source tree; one of them links the static libraries.
if(KELVO_INSTALL AND KELVO_BUILD_STATIC)
  add_test(NAME release.readme_cmake_blocks
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DPREFIX=${kelvo_stage}/prefix -DSCRATCH=${PROJECT_BINARY_DIR}/readme-cmake-blocks -DMINIMUM=3
      -DGENERATOR=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER}
      -P ${CMAKE_CURRENT_LIST_DIR}/readme_cmake_blocks_test.cmake)
  set_tests_properties(release.readme_cmake_blocks PROPERTIES
    LABELS release TIMEOUT 300 FIXTURES_REQUIRED kelvo_stage)
endif()
