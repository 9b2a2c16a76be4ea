# Builds and runs examples/consumer against a staged install of the build tree.
#   -DINSTALL_FROM=<build dir>: stage the install (the fixture of the others);
#   otherwise build one variant, named NAME, with compiler CXX and the string
#   ABI ABI (0 or 1), first with find_package(kelvo), then with pkg-config
#   alone; FMT=ON links Debian's {fmt} into the same program.
set(prefix ${STAGE}/prefix)
if(INSTALL_FROM)
  file(REMOVE_RECURSE ${prefix})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${prefix}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

if(NOT EXISTS "${CXX}")
  message(FATAL_ERROR "compiler '${CXX}' not found: install Debian's ${CXX_PACKAGE}")
endif()
set(work ${STAGE}/${NAME})
file(REMOVE_RECURSE ${work})

set(flags "${CXX_FLAGS} -D_GLIBCXX_USE_CXX11_ABI=${ABI}")
if(SANITIZE)
  string(REPLACE ";" "," SANITIZE "${SANITIZE}")
  string(APPEND flags " -fsanitize=${SANITIZE}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/cmake-build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${flags}" -DCMAKE_PREFIX_PATH=${prefix}
    -DKELVO_CONSUMER_WITH_FMT=${FMT}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/cmake-build COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${work}/cmake-build/consumer RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer built with find_package failed: ${rc}")
endif()

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
file(STRINGS ${SOURCE}/pkg-config-modules modules)
set(defines "")
if(FMT)
  list(APPEND modules fmt)
  set(defines -DKELVO_CONSUMER_WITH_FMT)
endif()
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${modules}
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CXX} -std=c++17 ${flags} ${defines} ${SOURCE}/main.cpp ${pc_flags}
    -o ${work}/consumer-pc
  COMMAND_ERROR_IS_FATAL ANY)
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
execute_process(COMMAND ${work}/consumer-pc RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer built with pkg-config failed: ${rc}")
endif()
