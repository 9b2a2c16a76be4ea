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
# Only what is documented is shown, and anything public left undocumented is
# a warning, so a failure of the test. One comment may serve a group of
# members, such as a set of operators, between "// @{" and "// @}".
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_DISTRIBUTE_GROUP_DOC YES)
set(DOXYGEN_RECURSIVE YES)
set(DOXYGEN_FILE_PATTERNS *.hpp)
# The interface only: no detail, impl or export-marker headers, and of the
# math headers only the two that declare the exported functions and the
# classification templates; the others hold the algorithms behind them.
set(DOXYGEN_EXCLUDE_PATTERNS */detail/* */config.hpp */math/policies/* */math/tools/*)
file(GLOB kelvo_math_headers ${PROJECT_SOURCE_DIR}/math/include/kelvo/math/*.hpp)
list(FILTER kelvo_math_headers EXCLUDE REGEX "/(c99|fpclassify)\\.hpp$")
set(DOXYGEN_EXCLUDE ${kelvo_math_headers})
set(DOXYGEN_EXCLUDE_SYMBOLS detail impl exception_detail "*::detail::*" "*::impl::*" "*::exception_detail::*")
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
set(kelvo_doc_inputs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${kelvo_doc_pages}
  ${PROJECT_SOURCE_DIR}/cmake/doxygen-std.hpp ${PROJECT_SOURCE_DIR}/docs/libraries.dox
  ${KELVO_GENERATED_INCLUDE_DIR}/kelvo/version.hpp)
# The library pages show the tour's sections.
set(DOXYGEN_EXAMPLE_PATH ${PROJECT_SOURCE_DIR}/examples)
foreach(folder IN LISTS kelvo_library_folders)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/include)
    list(APPEND kelvo_doc_inputs ${PROJECT_SOURCE_DIR}/${folder}/include)
    list(APPEND DOXYGEN_STRIP_FROM_INC_PATH ${PROJECT_SOURCE_DIR}/${folder}/include)
  endif()
endforeach()
list(APPEND DOXYGEN_STRIP_FROM_INC_PATH ${KELVO_GENERATED_INCLUDE_DIR})
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR})
doxygen_add_docs(docs ${kelvo_doc_inputs} COMMENT "API reference in docs/html of the build tree")
if(KELVO_BUILD_TESTS)
  # The reference builds without a warning, so header comments stay readable to it.
  add_test(NAME docs.reference COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile.docs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(docs.reference PROPERTIES LABELS docs TIMEOUT 120 FIXTURES_SETUP kelvo_reference)
  # Pages of an earlier reference would keep links to anchors that are gone.
  add_test(NAME docs.clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${DOXYGEN_OUTPUT_DIRECTORY}/html)
  set_tests_properties(docs.clean PROPERTIES LABELS docs FIXTURES_SETUP kelvo_reference_clean)
  set_tests_properties(docs.reference PROPERTIES FIXTURES_REQUIRED kelvo_reference_clean)
  # Every link between its pages leads somewhere.
  find_package(Python3 COMPONENTS Interpreter)
  add_test(NAME docs.links
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/check_html_links.py ${DOXYGEN_OUTPUT_DIRECTORY}/html)
  set_tests_properties(docs.links PROPERTIES LABELS docs FIXTURES_REQUIRED kelvo_reference)
endif()
