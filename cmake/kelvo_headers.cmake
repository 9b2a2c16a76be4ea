# Every public header compiled alone with g++ and clang++, in C++17 and C++20,
# under -Wall -Wextra -Wpedantic -Wshadow -Wconversion, any warning failing it.
# Each header, standard and compiler is a build step of its own, so the checks
# run in parallel with the rest of the build and, after an edit, again only
# for the headers it reaches. The tests headers.<compiler>.cxx<std> fail when
# a header has not been checked since it last changed.
set(kelvo_header_dirs "")
set(kelvo_headers "")
foreach(folder IN LISTS kelvo_library_folders)
  set(dir ${PROJECT_SOURCE_DIR}/${folder}/include)
  if(EXISTS ${dir})
    list(APPEND kelvo_header_dirs ${dir})
    file(GLOB_RECURSE folder_headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.hpp)
    foreach(header IN LISTS folder_headers)
      set(kelvo_header_path_${header} ${dir}/${header})
    endforeach()
    list(APPEND kelvo_headers ${folder_headers})
  endif()
endforeach()
list(JOIN kelvo_headers "\n" kelvo_header_lines)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/public-headers.txt CONTENT "${kelvo_header_lines}\n")

set(header_check ${PROJECT_BINARY_DIR}/header-check)
set(header_warnings -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
list(TRANSFORM kelvo_header_dirs PREPEND -I OUTPUT_VARIABLE header_includes)
# One source per header, "#include <header>" and nothing else; rewritten only
# when its text changes, so a reconfigure checks nothing again.
foreach(header IN LISTS kelvo_headers)
  string(MAKE_C_IDENTIFIER ${header} stem)
  file(CONFIGURE OUTPUT ${header_check}/sources/${stem}.cpp CONTENT "#include <${header}>\n")
endforeach()

find_program(KELVO_GXX g++)
find_program(KELVO_CLANGXX clang++)
foreach(compiler IN ITEMS gxx:g++ clangxx:clang)
  string(REPLACE ":" ";" compiler ${compiler})
  list(GET compiler 0 name)
  list(GET compiler 1 package)
  string(TOUPPER ${name} upper)
  set(cxx ${KELVO_${upper}})
  foreach(std IN ITEMS 17 20)
    set(config ${name}.cxx${std})
    set(stamps "")
    if(cxx)
      foreach(header IN LISTS kelvo_headers)
        string(MAKE_C_IDENTIFIER ${header} stem)
        set(stamp ${header_check}/${config}/${stem}.checked)
        add_custom_command(OUTPUT ${stamp}
          COMMAND ${cxx} -std=c++${std} -fsyntax-only ${header_warnings} ${header_includes}
                  -MD -MF ${stamp}.d -MT ${stamp} ${header_check}/sources/${stem}.cpp
          COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
          DEPENDS ${header_check}/sources/${stem}.cpp ${kelvo_header_path_${header}}
          DEPFILE ${stamp}.d
          COMMENT "Checking ${header} alone (${config})"
          VERBATIM)
        list(APPEND stamps ${stamp})
      endforeach()
    endif()
    add_custom_target(kelvo_headers_${name}_cxx${std} ALL DEPENDS ${stamps})
    add_test(NAME headers.${config}
      COMMAND ${CMAKE_COMMAND} -DCXX=${cxx} -DPACKAGE=${package} -DSTD=${std}
              -DHEADERS=${PROJECT_BINARY_DIR}/public-headers.txt "-DHEADER_DIRS=${kelvo_header_dirs}"
              -DSTAMPS=${header_check}/${config} -DTARGET=kelvo_headers_${name}_cxx${std}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_headers.cmake)
    set_tests_properties(headers.${config} PROPERTIES LABELS headers)
  endforeach()
endforeach()
