# Run by CPack before it packs (CPACK_PRE_BUILD_SCRIPTS): the static
# libraries lose their debugging information, as Debian's -dev packages
# ship them; the shared libraries' goes into the -dbgsym packages.
file(GLOB_RECURSE archives ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a)
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${CPACK_KELVO_STRIP} --strip-debug ${archive} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
