# kelvo/version.hpp from the project's version, the one place it is set.
# Every library's headers reach it, in the build tree and when installed.
set(KELVO_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in ${KELVO_GENERATED_INCLUDE_DIR}/kelvo/version.hpp @ONLY)
if(KELVO_INSTALL)
  install(FILES ${KELVO_GENERATED_INCLUDE_DIR}/kelvo/version.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvo)
endif()
