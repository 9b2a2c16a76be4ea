# Tests that compile every public header alone with g++ and clang++, in
# C++17 and C++20, under -Wall -Wextra -Wpedantic -Wshadow -Wconversion.
set(kelvo_header_dirs "")
set(kelvo_headers "")
foreach(room IN LISTS kelvo_rooms)
  set(dir ${PROJECT_SOURCE_DIR}/${room}/include)
  if(EXISTS ${dir})
    list(APPEND kelvo_header_dirs ${dir})
    file(GLOB_RECURSE room_headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.hpp)
    list(APPEND kelvo_headers ${room_headers})
  endif()
endforeach()
list(JOIN kelvo_headers "\n" kelvo_header_lines)
file(WRITE ${PROJECT_BINARY_DIR}/public-headers.txt "${kelvo_header_lines}\n")

find_program(KELVO_GXX g++)
find_program(KELVO_CLANGXX clang++)
foreach(compiler IN ITEMS gxx:g++ clangxx:clang)
  string(REPLACE ":" ";" compiler ${compiler})
  list(GET compiler 0 name)
  list(GET compiler 1 package)
  string(TOUPPER ${name} upper)
  foreach(std IN ITEMS 17 20)
    add_test(NAME headers.${name}.cxx${std}
      COMMAND ${CMAKE_COMMAND} -DCXX=${KELVO_${upper}} -DPACKAGE=${package} -DSTD=${std}
              -DHEADERS=${PROJECT_BINARY_DIR}/public-headers.txt "-DINCLUDES=${kelvo_header_dirs}"
              -DSCRATCH=${PROJECT_BINARY_DIR}/header-check/${name}${std}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_headers.cmake)
    set_tests_properties(headers.${name}.cxx${std} PROPERTIES LABELS headers TIMEOUT 300)
  endforeach()
endforeach()
