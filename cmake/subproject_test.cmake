# Builds examples/subproject, which adds kelvo with add_subdirectory, and runs
# it. As a subproject kelvo must leave the build type to the outer project
# and install nothing of its own.
file(REMOVE_RECURSE ${STAGE})
# The outer project chooses no build type here; CMake would take one from the
# environment of whoever runs the test.
unset(ENV{CMAKE_BUILD_TYPE})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${STAGE}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DKELVO_SOURCE_DIR=${KELVO_SOURCE_DIR}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${STAGE}/build/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
if(NOT build_type MATCHES "^CMAKE_BUILD_TYPE:[A-Z]+=$")
  message(FATAL_ERROR "kelvo set the outer project's build type: ${build_type}")
endif()
# Building everything builds only what the program links.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${STAGE}/build COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE built RELATIVE ${STAGE}/build ${STAGE}/build/libkelvo_*.so)
list(TRANSFORM built REPLACE "^.*/" "")
list(SORT built)
if(NOT built STREQUAL "libkelvo_context.so;libkelvo_coroutine.so;libkelvo_math_c99.so")
  message(FATAL_ERROR "building the outer project built more than the libraries it links: ${built}")
endif()
execute_process(COMMAND ${STAGE}/build/subproject RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "subproject failed: ${rc}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${STAGE}/build --prefix ${STAGE}/prefix
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE installed RELATIVE ${STAGE}/prefix ${STAGE}/prefix/*)
if(NOT installed STREQUAL "bin/subproject")
  message(FATAL_ERROR "installing the outer project installed more than its program: ${installed}")
endif()
