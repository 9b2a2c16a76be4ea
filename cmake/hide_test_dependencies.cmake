# Included ahead of kelvo's project() by the test release.preset: GoogleTest,
# MPFR, GMP and Google Benchmark are taken away, as on a machine without their
# Debian packages. Any search for one of them, or use of GoogleTest's
# sources, stops the configuration.
set(kelvo_hidden_pattern "(^|[/;])(googletest|gtest|GTest|gmock|mpfr|mpfr\\.h|gmp|benchmark)([/;]|$)")
macro(kelvo_refuse_hidden command)
  if("${ARGN}" MATCHES "${kelvo_hidden_pattern}")
    message(FATAL_ERROR "${command}(${ARGN}) asks for a test dependency, which this machine lacks")
  endif()
endmacro()
# Each command checks its arguments, then runs as it would (_<command> is
# the command that the macro replaces). Macros, so that what the command
# sets stays in the caller's scope.
foreach(command IN ITEMS find_package find_library find_path add_subdirectory)
  cmake_language(EVAL CODE "
    macro(${command})
      kelvo_refuse_hidden(${command} \${ARGV})
      _${command}(\${ARGV})
    endmacro()")
endforeach()
