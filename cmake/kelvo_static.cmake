# Static libraries beside the shared ones: libkelvo_<name>.a holds the very
# objects of libkelvo_<name>.so (both string interfaces where it has two), so
# the two kinds export the same names and are compiled once. They are the
# targets and package components kelvo::<name>_static.

option(KELVO_BUILD_STATIC "Build a static library beside each shared one" ON)

# kelvo_add_static_library(<name> <links>): the static twin of kelvo_<name>,
# linking what its objects need: <links> as given to the shared library, with
# kelvo::<x>_static in place of each kelvo library that has one.
function(kelvo_add_static_library name links)
  set(shared kelvo_${name})
  set(target kelvo_${name}_static)
  add_library(${target} STATIC $<TARGET_OBJECTS:${shared}>)
  if(TARGET ${shared}_cxx11)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${shared}_cxx11>)
  endif()
  add_library(kelvo::${name}_static ALIAS ${target})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${shared} EXPORT_NAME ${name}_static)
  foreach(property IN ITEMS INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_FEATURES)
    get_target_property(value ${shared} ${property})
    if(value)
      set_property(TARGET ${target} PROPERTY ${property} ${value})
    endif()
  endforeach()
  while(links)
    list(POP_FRONT links link)
    if(link MATCHES "^kelvo::(.+)$")
      if(TARGET kelvo_${CMAKE_MATCH_1}_static)
        target_link_libraries(${target} PUBLIC kelvo::${CMAKE_MATCH_1}_static)
      else()
        target_link_libraries(${target} PUBLIC ${link})
      endif()
    elseif(link MATCHES "^kelvo_" AND TARGET ${link})
      # An interface target of ours lends its sources to the shared library,
      # whose objects these are: only what it links is needed here.
      get_target_property(inner ${link} INTERFACE_LINK_LIBRARIES)
      list(PREPEND links ${inner})
    else()
      target_link_libraries(${target} PRIVATE ${link})
    endif()
  endwhile()
  if(KELVO_INSTALL)
    install(TARGETS ${target} EXPORT kelvoTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVO_COMPONENTS ${name}_static)
endfunction()
