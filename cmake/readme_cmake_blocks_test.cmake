# Configures and builds every CMake block of the README as a project of its
# own, against the install staged at PREFIX (the package.stage fixture). A
# block with a project() is a whole project and stands as it is; any other is
# a fragment and follows a prelude that makes the program app it links. Each
# program is main.cpp, empty: the blocks are what is under test, and the
# quick-start test builds and runs the real one. FetchContent takes kelvo
# from SOURCE_DIR, never from the network.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/readme_blocks.cmake)
file(READ ${README} readme)
file(REMOVE_RECURSE ${SCRATCH})
set(prelude [[
cmake_minimum_required(VERSION 3.25)
project(readme_block LANGUAGES CXX)
add_executable(app main.cpp)
]])
readme_blocks("${readme}" cmake block)
if(block_count LESS MINIMUM)
  message(FATAL_ERROR "found ${block_count} CMake blocks in ${README}, expected at least ${MINIMUM}")
endif()
foreach(index RANGE 1 ${block_count})
  set(block "${block_${index}}")
  set(where "README.md:${block_${index}_line}")
  set(project ${SCRATCH}/block_${index})
  if(block MATCHES "(^|\n)project\\(")
    file(WRITE ${project}/CMakeLists.txt "${block}")
  else()
    file(WRITE ${project}/CMakeLists.txt "${prelude}\n${block}")
  endif()
  file(WRITE ${project}/main.cpp "int main() {}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX}
      -DFETCHCONTENT_SOURCE_DIR_KELVO=${SOURCE_DIR} -DFETCHCONTENT_FULLY_DISCONNECTED=ON
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the CMake block at ${where} does not configure:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${project}/build
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the CMake block at ${where} does not build:\n${out}")
  endif()
endforeach()
message(STATUS "${block_count} CMake blocks of the README configure and build")
