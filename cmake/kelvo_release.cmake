# Tests of what a release hands its users: one version everywhere, the
# tool's --version and every script's --help.
add_test(NAME release.version COMMAND ${PROJECT_SOURCE_DIR}/scripts/release --check-version)
add_test(NAME release.tool_version COMMAND kelvo_stacktrace_tool --version)
set_tests_properties(release.tool_version PROPERTIES
  PASS_REGULAR_EXPRESSION "^kelvo-stacktrace \\(kelvo\\) ${PROJECT_VERSION}\n$")
add_test(NAME release.scripts_help
  COMMAND ${CMAKE_COMMAND} -DSCRIPTS=${PROJECT_SOURCE_DIR}/scripts -P ${CMAKE_CURRENT_LIST_DIR}/check_scripts_help.cmake)
set_tests_properties(release.version release.tool_version release.scripts_help PROPERTIES LABELS release)
