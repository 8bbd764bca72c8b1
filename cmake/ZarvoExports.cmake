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
