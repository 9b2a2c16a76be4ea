# Compiles every C++ block of the README and links them into one program
# with the libraries they need (it is not run: the blocks wait, crash and
# write files). A block with a main() is a whole program, built and run by
# the quick-start test; every other one is a fragment and becomes the body of
# a function of its own, its #include lines moved in front (a block without
# any continues the one before it), with the names
# it takes from its surroundings declared in the prelude below. Errors point
# at the README's lines.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/readme_blocks.cmake)
file(READ ${README} readme)
file(REMOVE_RECURSE ${SCRATCH})
set(prelude [[
// What the README's fragments take from their surroundings.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

inline double x = 2.0;
template <class... T>
void use(T const&...)
{
}
inline void work() {}
inline void load_config() {}
]])
file(WRITE ${SCRATCH}/main.cpp "int main() {}\n")
set(sources ${SCRATCH}/main.cpp)
readme_blocks("${readme}" cpp block)
set(index 0)
set(includes "")
foreach(block_index RANGE 1 ${block_count})
  set(block "${block_${block_index}}")
  set(line ${block_${block_index}_line})
  if(block MATCHES "int main\\(")
    continue()
  endif()
  math(EXPR index "${index} + 1")
  # Each #include moves to the top and leaves an empty line, so that the
  # body keeps the README's numbering. A block without any continues the
  # one before it.
  set(include_pattern "#include [<\"][^>\"\n]*[>\"]")
  string(REGEX MATCHALL "${include_pattern}[^\n]*" include_lines "${block}")
  if(include_lines)
    string(REGEX MATCHALL "${include_pattern}" includes "${block}")
    list(JOIN includes "\n" includes)
  endif()
  string(REGEX REPLACE "${include_pattern}[^\n]*" "" body "${block}")
  file(WRITE ${SCRATCH}/block_${index}.cpp
    "${includes}\n${prelude}\nvoid readme_block_${index}()\n{\n#line ${line} \"README.md\"\n${body}}\n")
  list(APPEND sources ${SCRATCH}/block_${index}.cpp)
endforeach()
if(index LESS MINIMUM)
  message(FATAL_ERROR "found ${index} C++ fragments in ${README}, expected at least ${MINIMUM}")
endif()
list(TRANSFORM INCLUDES PREPEND -I)
execute_process(COMMAND ${CXX} -std=c++17 ${INCLUDES} ${sources} ${LIBRARIES} -o ${SCRATCH}/readme_blocks
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the README's C++ blocks do not build:\n${out}")
endif()
message(STATUS "${index} C++ fragments of the README compile and link")
