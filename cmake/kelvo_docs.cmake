# The optional docs target: an API reference of the public headers, built by
# Doxygen from the header comments (which are plain // comments, read as
# documentation through a filter). Warnings fail the build.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  if(KELVO_BUILD_TESTS)
    add_test(NAME docs.reference COMMAND sh -c "echo 'doxygen not found: install the Debian package doxygen' >&2; exit 1")
    set_tests_properties(docs.reference PROPERTIES LABELS docs)
  endif()
  return()
endif()
set(DOXYGEN_PROJECT_NAME kelvo)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
set(DOXYGEN_GENERATE_HTML YES)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_RECURSIVE YES)
set(DOXYGEN_FILE_PATTERNS *.hpp)
set(DOXYGEN_EXCLUDE_PATTERNS */detail/*)
set(DOXYGEN_EXCLUDE_SYMBOLS detail impl "*::detail::*" "*::impl::*")
# Gives the specialisations of std::hash and std::common_type their scope.
set(DOXYGEN_BUILTIN_STL_SUPPORT YES)
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_STRIP_FROM_INC_PATH "")
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/README.md)
# Leading // comment lines become /// so the comments above declarations
# document them; the headers keep their ordinary comment style.
set(DOXYGEN_INPUT_FILTER "sed -f ${PROJECT_SOURCE_DIR}/cmake/doxygen-comments.sed")
# The README links the changelog and the pages under docs/, which become
# pages of the reference.
file(GLOB kelvo_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
set(kelvo_doc_inputs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${kelvo_doc_pages} ${PROJECT_SOURCE_DIR}/cmake/doxygen-std.hpp)
foreach(room IN LISTS kelvo_rooms)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${room}/include)
    list(APPEND kelvo_doc_inputs ${PROJECT_SOURCE_DIR}/${room}/include)
    list(APPEND DOXYGEN_STRIP_FROM_INC_PATH ${PROJECT_SOURCE_DIR}/${room}/include)
  endif()
endforeach()
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR})
doxygen_add_docs(docs ${kelvo_doc_inputs} COMMENT "API reference in docs/html of the build tree")
if(KELVO_BUILD_TESTS)
  # The reference builds without a warning, so header comments stay readable to it.
  add_test(NAME docs.reference COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile.docs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(docs.reference PROPERTIES LABELS docs TIMEOUT 120)
endif()
