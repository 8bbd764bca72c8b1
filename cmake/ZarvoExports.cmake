# zarvo_export_only(<module>): the module exports what its folder's export list names and nothing
# else: exports.def on Windows (nothing exported automatically), exports.map elsewhere (a version
# script, which also hides the standard library's template instances, and every linked
# library's symbols). Undefined symbols fail the link, except in sanitized and fuzz builds, whose
# runtimes supply them at load time.
function(zarvo_export_only module)
  if(WIN32)
    target_sources(${module} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/exports.def)
    target_link_options(${module} PRIVATE -Wl,--exclude-all-symbols)
    return()
  endif()
  set_property(TARGET ${module} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  target_link_options(${module} PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map
    -Wl,--exclude-libs,ALL)
  if(NOT ZARVO_SANITIZE AND NOT ZARVO_TSAN AND NOT ZARVO_FUZZ)
    target_link_options(${module} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# zarvo_split_debug_info(<module> [DEBUG_FILE <path>]): the module ships without its debug
# information, which goes into a file of its own (by default beside it, <module file>.debug) that
# the module names in a .gnu_debuglink section, where debuggers and symbolizers find it. Windows
# modules also lose their COFF symbol table, which only debuggers read. Sanitized and fuzz builds
# keep everything in place: their runtimes symbolize reports as they happen.
function(zarvo_split_debug_info module)
  cmake_parse_arguments(ARG "" "DEBUG_FILE" "" ${ARGN})
  if(ZARVO_SANITIZE OR ZARVO_TSAN OR ZARVO_FUZZ OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  set(debug_file "${ARG_DEBUG_FILE}")
  if(NOT debug_file)
    set(debug_file "$<TARGET_FILE:${module}>.debug")
  endif()
  if(WIN32)
    set(strip --strip-all)
  else()
    set(strip --strip-debug)
  endif()
  add_custom_command(TARGET ${module} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${module}> ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} ${strip} --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${module}>
    COMMENT "Moving the debug information of ${module} into a file of its own"
    VERBATIM)
  set_property(TARGET ${module} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${debug_file})
  if(ZARVO_TESTS)
    add_test(NAME ${module}_debug_info_apart
      COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${module}> -DDEBUG_FILE=${debug_file}
              -DOBJDUMP=${CMAKE_OBJDUMP} -P ${PROJECT_SOURCE_DIR}/cmake/CheckDebugInfoApart.cmake)
    set_tests_properties(${module}_debug_info_apart PROPERTIES LABELS "tools")
  endif()
endfunction()
