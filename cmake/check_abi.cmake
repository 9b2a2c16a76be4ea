# cmake -DABIDIFF=<abidiff> -DBASELINE=<lib.abi> -DLIBRARY=<lib.so> -P check_abi.cmake
# The library must keep the ABI of its baseline: abidiff may find added
# symbols and nothing else (a changed layout, virtual table or signature
# behind an unchanged name, or a removed symbol, fails).
if(NOT ABIDIFF)
  message(FATAL_ERROR "abidiff not found: install the Debian package abigail-tools")
endif()
if(NOT EXISTS ${BASELINE})
  message(FATAL_ERROR "no ABI baseline ${BASELINE}: run scripts/abi-update")
endif()
execute_process(COMMAND ${ABIDIFF} --no-added-syms ${BASELINE} ${LIBRARY}
  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the ABI of ${LIBRARY} differs from ${BASELINE} (abidiff status ${rc}):\n${report}\n"
    "An intended incompatible change needs a new major version; then run scripts/abi-update.")
endif()
message(STATUS "ABI as in the baseline")
