# Sets talvor_fuzzer to the console fuzz target that the build makes with
# clang++ and libFuzzer, or, where they cannot build it, leaves it empty and
# names the missing Debian package in talvor_fuzzer_missing.
set(talvor_fuzzer "")
set(talvor_fuzzer_missing "")
find_program(KELVO_FUZZ_CLANGXX NAMES clang++ clang++-19 clang++-16 clang++-14)
if(NOT KELVO_FUZZ_CLANGXX)
  set(talvor_fuzzer_missing "clang++ not found: install the Debian package clang")
  return()
endif()
# Only success is remembered, so that installing the runtime later is noticed.
if(NOT KELVO_FUZZ_LINKS_LIBFUZZER)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe)
  file(WRITE ${probe}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(std::uint8_t const*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${KELVO_FUZZ_CLANGXX} -fsanitize=fuzzer ${probe}/probe.cpp -o ${probe}/probe
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    # libFuzzer ships in the compiler runtime of the same major version.
    execute_process(COMMAND ${KELVO_FUZZ_CLANGXX} -dumpversion OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "\\..*" "" major "${version}")
    set(talvor_fuzzer_missing
        "${KELVO_FUZZ_CLANGXX} cannot link libFuzzer targets: install the Debian package libclang-rt-${major}-dev")
    return()
  endif()
  set(KELVO_FUZZ_LINKS_LIBFUZZER ON CACHE INTERNAL "${KELVO_FUZZ_CLANGXX} links libFuzzer targets")
endif()

set(talvor_room ${PROJECT_SOURCE_DIR}/talvor)
set(fuzz_flags -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
    -D_GLIBCXX_USE_CXX11_ABI=0 -Wall -Wextra)
set(fuzz_objects "")
foreach(source IN ITEMS tests/console_fuzz.cpp src/console_buffer.cpp)
  get_filename_component(stem ${source} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build/${stem}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${KELVO_FUZZ_CLANGXX} ${fuzz_flags} -I${talvor_room}/include -I${talvor_room}/tests
            -MD -MF ${object}.d -c ${talvor_room}/${source} -o ${object}
    DEPENDS ${talvor_room}/${source}
    DEPFILE ${object}.d
    COMMENT "Building the fuzz target's ${source} with clang++"
    VERBATIM)
  list(APPEND fuzz_objects ${object})
endforeach()
set(talvor_fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build/console_fuzz)
add_custom_command(OUTPUT ${talvor_fuzzer}
  COMMAND ${KELVO_FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined ${fuzz_objects} -o ${talvor_fuzzer}
  DEPENDS ${fuzz_objects}
  COMMENT "Linking the fuzz target console_fuzz with clang++"
  VERBATIM)
add_custom_target(talvor_console_fuzz ALL DEPENDS ${talvor_fuzzer})
