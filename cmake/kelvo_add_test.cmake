# The suites labelled valgrind run clean under memcheck; with KELVO_VALGRIND
# (the valgrind preset) they run under it, any error or definite leak failing them.
option(KELVO_VALGRIND "Run the tests labelled valgrind under valgrind's memcheck" OFF)
if(KELVO_VALGRIND)
  find_program(KELVO_VALGRIND_PROGRAM valgrind)
  if(NOT KELVO_VALGRIND_PROGRAM)
    message(FATAL_ERROR "KELVO_VALGRIND needs valgrind: install the Debian package valgrind")
  endif()
  # Cached: the tests of every library read it.
  set(KELVO_VALGRIND_COMMAND ${KELVO_VALGRIND_PROGRAM} -q --error-exitcode=99 --leak-check=full
      --errors-for-leak-kinds=definite --suppressions=${PROJECT_SOURCE_DIR}/testing/valgrind.supp
      CACHE INTERNAL "")
endif()

# kelvo_add_test(<name> SOURCES <src>... [LINK <lib>...] [LABELS <label>...]
#                [TIMEOUT <s>] [ENVIRONMENT <VAR=value>...] [BOTH_STRING_ABIS] [UNITY])
# One executable, one CTest entry. Every test gets a timeout so that a
# blocking failure shows up as a failure, not a hang. BOTH_STRING_ABIS adds
# <name>_cxx11: the same sources built with the C++11 string, so that the
# same cases run through the libraries' other interface. <name>_targets is
# set to the test programs made, for settings of the caller's that both
# need. Every test program reuses the precompiled GoogleTest header of its
# string representation.
# UNITY compiles its sources as one, which roughly halves the time where
# they share much, for tests whose sources need not stay apart (a source
# with options of its own always does).
function(kelvo_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BOTH_STRING_ABIS;UNITY" "TIMEOUT" "SOURCES;LINK;LABELS;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(abis cow)
  if(arg_BOTH_STRING_ABIS)
    list(APPEND abis cxx11)
  endif()
  set(targets "")
  foreach(abi IN LISTS abis)
    if(abi STREQUAL "cow")
      set(test ${name})
      set(support kelvo_testing)
    else()
      set(test ${name}_cxx11)
      set(support kelvo_testing_cxx11)
    endif()
    list(APPEND targets ${test})
    add_executable(${test} ${arg_SOURCES})
    target_precompile_headers(${test} REUSE_FROM kelvo_gtest_pch_${abi})
    if(arg_UNITY)
      # The sources are included by the unity source, so GCC judges their
      # local types as it would a header's.
      set_target_properties(${test} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
      target_compile_options(${test} PRIVATE -Wno-subobject-linkage)
    endif()
    target_link_libraries(${test} PRIVATE kelvo_warnings ${support} ${arg_LINK})
    if(KELVO_VALGRIND AND "valgrind" IN_LIST arg_LABELS)
      add_test(NAME ${test} COMMAND ${KELVO_VALGRIND_COMMAND} $<TARGET_FILE:${test}>)
      math(EXPR timeout "${arg_TIMEOUT} * 10")  # memcheck runs code tens of times slower
    else()
      add_test(NAME ${test} COMMAND ${test})
      set(timeout ${arg_TIMEOUT})
    endif()
    set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout} LABELS "${arg_LABELS}")
    # The exhaustive preset runs on the plain build only.
    if(KELVO_SANITIZE AND "exhaustive" IN_LIST arg_LABELS)
      set_target_properties(${test} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    if(arg_ENVIRONMENT)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
  endforeach()
  set(${name}_targets ${targets} PARENT_SCOPE)
endfunction()
