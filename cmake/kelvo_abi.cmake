# The ABI baseline: abidw's description of every shared library, kept under
# abi/. A test per library compares the built library with it through
# abidiff and fails on any change but added symbols; the build target
# abi-update (scripts/abi-update) writes the baseline anew.
find_program(KELVO_ABIDW abidw)
find_program(KELVO_ABIDIFF abidiff)
# No paths of the machine that wrote it, so the baseline can be committed.
set(KELVO_ABIDW_FLAGS --no-corpus-path --no-comp-dir-path --short-locs --drop-undefined-syms --no-elf-needed)

get_property(kelvo_abi_components GLOBAL PROPERTY KELVO_COMPONENTS)
set(kelvo_abi_commands "")
foreach(name IN LISTS kelvo_abi_components)
  get_target_property(type kelvo_${name} TYPE)
  if(NOT type STREQUAL SHARED_LIBRARY)
    continue()
  endif()
  set(baseline ${PROJECT_SOURCE_DIR}/abi/kelvo_${name}.abi)
  list(APPEND kelvo_abi_commands
    COMMAND ${KELVO_ABIDW} ${KELVO_ABIDW_FLAGS} $<TARGET_FILE:kelvo_${name}> --out-file ${baseline})
  # Sanitizers add instrumentation types and symbols of their own; the
  # baseline describes the plain build.
  if(KELVO_BUILD_TESTS AND NOT KELVO_SANITIZE)
    add_test(NAME ${name}.abi
      COMMAND ${CMAKE_COMMAND} -DABIDIFF=${KELVO_ABIDIFF} -DBASELINE=${baseline}
              -DLIBRARY=$<TARGET_FILE:kelvo_${name}> -P ${PROJECT_SOURCE_DIR}/cmake/check_abi.cmake)
    set_tests_properties(${name}.abi PROPERTIES LABELS "abi;${name}")
  endif()
endforeach()

if(KELVO_ABIDW)
  add_custom_target(abi-update
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/abi
    ${kelvo_abi_commands}
    COMMENT "Writing the ABI baseline under abi/"
    VERBATIM)
endif()
