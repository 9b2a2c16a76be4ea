# cmake -DFUZZER=<console_fuzz> -DMISSING=<reason> -DSEEDS=<dir> -DWORK=<dir> -DSECONDS=<n>
#       -P fuzz_test.cmake
# Runs the libFuzzer target that the build made (fuzz_target.cmake) for a
# bounded time. Where clang++ could not build it the test fails, naming the
# Debian package that is missing.
if(NOT FUZZER)
  message(FATAL_ERROR "the fuzz target was not built: ${MISSING}")
endif()
if(NOT EXISTS ${FUZZER})
  message(FATAL_ERROR "${FUZZER} is missing: build the target talvor_console_fuzz")
endif()
file(MAKE_DIRECTORY ${WORK}/corpus)
# New inputs go to the first corpus folder, in the build tree; the seeds stay read-only.
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=4096 -timeout=10
    -rss_limit_mb=2048 -print_final_stats=1 ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "console_fuzz failed (${rc}); the crashing input is in the working directory")
endif()
