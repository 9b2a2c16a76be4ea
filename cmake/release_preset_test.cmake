# Configures the release preset, the README's install path, as on a machine
# without GoogleTest, MPFR and Google Benchmark, into a scratch directory;
# it must configure and plan to build every library and the tool.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --preset release -B ${SCRATCH}
    -DCMAKE_PROJECT_INCLUDE_BEFORE=${CMAKE_CURRENT_LIST_DIR}/hide_test_dependencies.cmake
  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the release preset does not configure without the test dependencies:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH} --target help
  OUTPUT_VARIABLE targets COMMAND_ERROR_IS_FATAL ANY)
foreach(target IN LISTS EXPECTED_TARGETS)
  if(NOT targets MATCHES "(^|\n)${target}:")
    message(FATAL_ERROR "the release preset does not build ${target}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
