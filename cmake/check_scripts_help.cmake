# Every script under SCRIPTS answers --help with its usage and exits 0 at
# once, and refuses an option it does not know, so that neither starts work.
file(GLOB scripts LIST_DIRECTORIES false ${SCRIPTS}/*)
set(failures "")
foreach(script IN LISTS scripts)
  file(READ ${script} interpreter LIMIT 2)
  if(NOT interpreter STREQUAL "#!")
    continue()  # sourced by the others, or a module
  endif()
  get_filename_component(name ${script} NAME)
  execute_process(COMMAND ${script} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    TIMEOUT 20)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: ")
    string(APPEND failures "${name} --help: status ${rc}, output '${out}${err}'\n")
  endif()
  execute_process(COMMAND ${script} --no-such-option RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    TIMEOUT 20)
  if(rc EQUAL 0)
    string(APPEND failures "${name} --no-such-option: accepted, output '${out}${err}'\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
