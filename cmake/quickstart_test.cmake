# Builds the README's quick start as a reader would: its CMakeLists.txt and
# main.cpp against the install staged at PREFIX (the package.stage fixture),
# then its pkg-config commands, whose program must start without LD_LIBRARY_PATH.
file(REMOVE_RECURSE ${STAGE})

file(READ ${README} readme)
string(FIND "${readme}" "## Quick start" start)
if(start LESS 0)
  message(FATAL_ERROR "${README} has no quick start")
endif()
string(SUBSTRING "${readme}" ${start} -1 readme)
# The first block of each language after the heading, and the command
# that builds with pkg-config.
foreach(language IN ITEMS cmake cpp)
  if(NOT readme MATCHES "```${language}\n([^`]*)```")
    message(FATAL_ERROR "the quick start has no ${language} block")
  endif()
  set(block_${language} "${CMAKE_MATCH_1}")
endforeach()
if(NOT readme MATCHES "```sh\n([^`]*pkg-config[^`]*)```")
  message(FATAL_ERROR "the quick start has no pkg-config command")
endif()
set(block_pkg_config "${CMAKE_MATCH_1}")
file(WRITE ${STAGE}/project/CMakeLists.txt "${block_cmake}")
file(WRITE ${STAGE}/project/main.cpp "${block_cpp}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${STAGE}/project -B ${STAGE}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${STAGE}/build COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${STAGE}/build/hello RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "EDOM: 1")
  message(FATAL_ERROR "the quick start built with CMake failed (${rc}):\n${out}")
endif()

# The block names /usr/local, where the reader installed; pkg-config finds
# nothing there but through the block's PKG_CONFIG_PATH.
if(NOT block_pkg_config MATCHES "PKG_CONFIG_PATH=/usr/local/${LIBDIR}/pkgconfig\n")
  message(FATAL_ERROR "the pkg-config command does not name the .pc files' directory, /usr/local/${LIBDIR}/pkgconfig")
endif()
string(REPLACE "/usr/local/" "${PREFIX}/" block_pkg_config "${block_pkg_config}")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND sh -ec "${block_pkg_config}" WORKING_DIRECTORY ${STAGE}/project
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${STAGE}/project/a.out RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "EDOM: 1")
  message(FATAL_ERROR "the quick start built with pkg-config failed (${rc}):\n${out}")
endif()
