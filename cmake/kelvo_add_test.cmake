# kelvo_add_test(<name> SOURCES <src>... [LINK <lib>...] [LABELS <label>...]
#                [TIMEOUT <s>] [ENVIRONMENT <VAR=value>...])
# One executable, one CTest entry. Every test gets a timeout so that a
# blocking failure shows up as a failure, not a hang.
function(kelvo_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LINK;LABELS;ENVIRONMENT")
  add_executable(${name} ${arg_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE kelvo_testing GTest::gtest_main ${arg_LINK})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS "${arg_LABELS}")
  if(arg_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()
