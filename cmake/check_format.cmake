# cmake -DSOURCE_DIR=<tree> -DCLANG_FORMAT=<clang-format> -P check_format.cmake
# Fails when a C++ file of the tree is not as .clang-format would write it.
# The files are those git tracks (a new file once it is added), so that no
# build tree inside the source tree, whatever its name, is read. A tree
# without git (a source tarball) is walked instead, leaving out hidden
# directories and every build tree: a directory that holds a CMakeCache.txt.
cmake_minimum_required(VERSION 3.25)
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format not found: install the Debian package clang-format")
endif()
set(patterns *.cpp *.hpp *.h)

find_program(GIT git)
set(rc 1)
if(GIT)
  execute_process(COMMAND ${GIT} -c core.quotePath=false ls-files -- ${patterns}
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE tracked RESULT_VARIABLE rc ERROR_QUIET)
endif()
set(files "")
if(rc EQUAL 0)
  string(REPLACE "\n" ";" tracked "${tracked}")
  foreach(file IN LISTS tracked)
    # A tracked file deleted in the working tree is not there to check.
    if(file AND EXISTS ${SOURCE_DIR}/${file})
      list(APPEND files ${SOURCE_DIR}/${file})
    endif()
  endforeach()
  set(source "tracked by git")
else()
  file(GLOB_RECURSE caches ${SOURCE_DIR}/CMakeCache.txt)
  list(TRANSFORM caches REPLACE "/CMakeCache.txt$" "/")
  list(TRANSFORM patterns PREPEND ${SOURCE_DIR}/ OUTPUT_VARIABLE globs)
  file(GLOB_RECURSE found ${globs})
  foreach(file IN LISTS found)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
    if(relative MATCHES "(^|/)\\.")
      continue()
    endif()
    set(at -1)
    foreach(tree IN LISTS caches)
      string(FIND "${file}" "${tree}" at)
      if(at EQUAL 0)
        break()
      endif()
    endforeach()
    if(NOT at EQUAL 0)
      list(APPEND files ${file})
    endif()
  endforeach()
  set(source "found outside build trees (no git repository)")
endif()

list(LENGTH files count)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
  RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "not formatted (clang-format -i <file> fixes it):\n${out}")
endif()

# const goes after what it qualifies (char const*, T const&). clang-format 14
# can move it, but not reliably enough to run on every check, so this check
# holds the spelling where a declaration starts.
set(leading_const "(^|[(,<{;]|static|constexpr|inline|extern|mutable|friend)[ \t]*const[ \t]+[A-Za-z_]")
set(misplaced "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "${leading_const}")
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
  foreach(line IN LISTS lines)
    string(APPEND misplaced "${relative}: ${line}\n")
  endforeach()
endforeach()
if(misplaced)
  message(FATAL_ERROR "const before what it qualifies (write char const*, T const&):\n${misplaced}")
endif()
message(STATUS "${count} files ${source} formatted")
