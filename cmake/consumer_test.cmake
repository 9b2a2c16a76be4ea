# Builds and runs the programs of examples/consumer against an install of kelvo.
#   -DINSTALL_FROM=<build dir>: stage an install of that build tree under
#   STAGE/prefix and stop (the fixture of the variants);
#   otherwise build one variant, named NAME, against PREFIX (default the
#   staged one) with compiler CXX and, when ABI is given (0 or 1), that string
#   ABI: first with find_package(kelvo), then with pkg-config alone unless
#   NO_PKG_CONFIG is set. FMT=ON links Debian's {fmt} into the same program.
#   STATIC=ON links kelvo's static libraries, and no libkelvo_*.so may be
#   loaded; with pkg-config, only the dwarf program, wholly static.
if(NOT PREFIX)
  set(PREFIX ${STAGE}/prefix)
endif()
if(INSTALL_FROM)
  file(REMOVE_RECURSE ${PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${PREFIX}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

if(NOT EXISTS "${CXX}")
  message(FATAL_ERROR "compiler '${CXX}' not found: install Debian's ${CXX_PACKAGE}")
endif()
if(NOT NAME)
  set(NAME consumer)
endif()
set(work ${STAGE}/${NAME})
file(REMOVE_RECURSE ${work})

set(flags "${CXX_FLAGS}")
if(NOT "${ABI}" STREQUAL "")
  string(APPEND flags " -D_GLIBCXX_USE_CXX11_ABI=${ABI}")
endif()
if(SANITIZE)
  string(REPLACE ";" "," SANITIZE "${SANITIZE}")
  string(APPEND flags " -fsanitize=${SANITIZE}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/cmake-build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${flags}" -DCMAKE_PREFIX_PATH=${PREFIX}
    -DKELVO_CONSUMER_WITH_FMT=${FMT} -DKELVO_CONSUMER_STATIC=${STATIC}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/cmake-build COMMAND_ERROR_IS_FATAL ANY)
foreach(program IN ITEMS consumer consumer_dwarf)
  execute_process(COMMAND ${work}/cmake-build/${program} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} built with find_package failed: ${rc}")
  endif()
  if(STATIC)
    execute_process(COMMAND ldd ${work}/cmake-build/${program} OUTPUT_VARIABLE loaded COMMAND_ERROR_IS_FATAL ANY)
    if(loaded MATCHES "libkelvo_")
      message(FATAL_ERROR "${program}, linked statically, loads kelvo's shared libraries:\n${loaded}")
    endif()
  endif()
endforeach()

if(NO_PKG_CONFIG)
  return()
endif()
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
if(STATIC)
  # pkg-config --static names all that a wholly static program needs.
  execute_process(COMMAND ${PKG_CONFIG} --static --cflags --libs kelvo_stacktrace_dwarf
    OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # glibc warns that dlopen in a static program needs its shared libraries.
  execute_process(COMMAND ${CXX} -std=c++17 -g -static ${flags} ${SOURCE}/dwarf.cpp ${pc_flags}
      -o ${work}/consumer_dwarf-static
    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${work}/consumer_dwarf-static RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "consumer_dwarf linked with -static through pkg-config --static failed: ${rc}")
  endif()
  return()
endif()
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
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs kelvo_stacktrace_dwarf
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
execute_process(COMMAND ${CXX} -std=c++17 -g ${flags} ${SOURCE}/dwarf.cpp ${pc_flags} -o ${work}/consumer_dwarf-pc
  COMMAND_ERROR_IS_FATAL ANY)
set(ENV{LD_LIBRARY_PATH} ${PREFIX}/${LIBDIR})
foreach(program IN ITEMS consumer consumer_dwarf)
  execute_process(COMMAND ${work}/${program}-pc RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} built with pkg-config failed: ${rc}")
  endif()
endforeach()
