# cmake -DSOURCE=<talvor room> -DWORK=<dir> -DSECONDS=<n> -P fuzz_test.cmake
# Builds the libFuzzer target with clang++ (the project compiler cannot) and
# runs it for a bounded time. Without a clang++ that links libFuzzer the test
# prints "fuzz: skipped" and CTest reports it as skipped.
cmake_minimum_required(VERSION 3.25)
find_program(CLANGXX NAMES clang++ clang++-19 clang++-16 clang++-14)
if(NOT CLANGXX)
  message("fuzz: skipped, no clang++")
  return()
endif()
file(MAKE_DIRECTORY ${WORK}/corpus)
file(WRITE ${WORK}/probe.cpp
  "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(std::uint8_t const*, std::size_t) { return 0; }\n")
execute_process(COMMAND ${CLANGXX} -fsanitize=fuzzer ${WORK}/probe.cpp -o ${WORK}/probe
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message("fuzz: skipped, ${CLANGXX} cannot link libFuzzer targets")
  return()
endif()

# The library's source is compiled in, with the string representation it ships with.
execute_process(COMMAND ${CLANGXX} -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=all -D_GLIBCXX_USE_CXX11_ABI=0 -Wall -Wextra
    -I${SOURCE}/include -I${SOURCE}/tests
    ${SOURCE}/tests/console_fuzz.cpp ${SOURCE}/src/console_buffer.cpp -o ${WORK}/console_fuzz
  COMMAND_ERROR_IS_FATAL ANY)
# New inputs go to the first corpus folder, in the build tree; the seeds stay read-only.
execute_process(COMMAND ${WORK}/console_fuzz -max_total_time=${SECONDS} -max_len=4096 -timeout=10
    -rss_limit_mb=2048 -print_final_stats=1 ${WORK}/corpus ${SOURCE}/tests/fuzz_seeds
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "console_fuzz failed (${rc}); the crashing input is in the working directory")
endif()
