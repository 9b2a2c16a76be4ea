# Stage an install of the build tree (or take the PREFIX given), then build
# and run examples/consumer against it: first with find_package(kelvo), then
# with pkg-config alone unless NO_PKG_CONFIG is set.
if(NOT PREFIX)
  file(REMOVE_RECURSE ${STAGE})
  set(PREFIX ${STAGE}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
else()
  file(REMOVE_RECURSE ${STAGE}/cmake-build)
endif()

set(sanitize_flags "")
if(SANITIZE)
  string(REPLACE ";" "," SANITIZE "${SANITIZE}")
  set(sanitize_flags "-fsanitize=${SANITIZE}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${STAGE}/cmake-build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} ${sanitize_flags}"
    -DCMAKE_PREFIX_PATH=${PREFIX}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${STAGE}/cmake-build COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${STAGE}/cmake-build/consumer RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer built with find_package failed: ${rc}")
endif()

if(NO_PKG_CONFIG)
  return()
endif()
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
file(STRINGS ${SOURCE}/pkg-config-modules modules)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${modules}
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS} ${sanitize_flags}")
execute_process(COMMAND ${CXX} -std=c++17 ${extra} ${SOURCE}/main.cpp ${pc_flags}
    -o ${STAGE}/consumer-pc
  COMMAND_ERROR_IS_FATAL ANY)
set(ENV{LD_LIBRARY_PATH} ${PREFIX}/${LIBDIR})
execute_process(COMMAND ${STAGE}/consumer-pc RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer built with pkg-config failed: ${rc}")
endif()
