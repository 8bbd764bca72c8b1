# zarvo_embed_resources(<target> [DIR <folder>...] [ENTRY <type> <name> <file>...] [DEPENDS <target>...])
#
# Embeds files into <target> as resources that framework/system/Resources.h finds by type and by name
# or number (ASCII case ignored). Every <folder>/<TYPE>/<file> becomes the resource (TYPE, FILE);
# a file name of digits only becomes a numbered resource. ENTRY adds files from anywhere, for
# example generated ones (DEPENDS names the targets that make them). Call it on the module that
# ships (shared library or executable): in a static library nothing would pull the table in.
# One list of the resources is written at configure time. On POSIX it becomes a table generated
# as C++ at build time (the bytes assembled in with .incbin); on Windows a resource script that
# windres turns into the module's own resources.
function(zarvo_embed_resources target)
  cmake_parse_arguments(ARG "" "" "DIR;ENTRY;DEPENDS" ${ARGN})
  set(manifest "")
  set(inputs "")
  foreach(dir ${ARG_DIR})
    file(GLOB type_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/*")
    foreach(type_dir ${type_dirs})
      if(IS_DIRECTORY "${type_dir}")
        get_filename_component(type "${type_dir}" NAME)
        file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${type_dir}/*")
        list(SORT files)
        foreach(file ${files})
          get_filename_component(name "${file}" NAME)
          string(APPEND manifest "${type}|${name}|${file}\n")
          list(APPEND inputs "${file}")
        endforeach()
      endif()
    endforeach()
  endforeach()
  list(LENGTH ARG_ENTRY entry_words)
  math(EXPR entry_rest "${entry_words} % 3")
  if(NOT entry_rest EQUAL 0)
    message(FATAL_ERROR "zarvo_embed_resources: ENTRY takes <type> <name> <file> triples")
  endif()
  while(ARG_ENTRY)
    list(POP_FRONT ARG_ENTRY type name file)
    get_filename_component(file "${file}" ABSOLUTE)
    string(APPEND manifest "${type}|${name}|${file}\n")
    list(APPEND inputs "${file}")
  endwhile()

  string(MAKE_C_IDENTIFIER "${target}" symbol)
  set(manifest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.txt")
  if(WIN32)
    enable_language(RC)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
  else()
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  endif()
  file(GENERATE OUTPUT "${manifest_file}" CONTENT "${manifest}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResources.cmake"
    DEPENDS "${manifest_file}" ${inputs} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResources.cmake"
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  # The bytes come in through .incbin or the script: a changed file must rebuild its object.
  set_source_files_properties("${output}" PROPERTIES OBJECT_DEPENDS "${inputs}")
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()

# zarvo_module_version(<target> DESCRIPTION <text> FILE_NAME <name>)
#
# Windows: gives the module a version block of the project's version and a library manifest
# (resource 2) named Vardeko.<target>, both made by windres, and gives the C++ runtime's
# exception reserve back as the module unloads (framework/win32/RuntimeReserve.cpp). Nothing
# elsewhere.
function(zarvo_module_version target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION;FILE_NAME" "" ${ARGN})
  set(module_name ${target})
  set(module_description "${ARG_DESCRIPTION}")
  set(module_file_name "${ARG_FILE_NAME}")
  set(module_manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ModuleManifest.manifest.in ${module_manifest} @ONLY)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ModuleVersion.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  enable_language(RC)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc
    ${PROJECT_SOURCE_DIR}/framework/win32/RuntimeReserve.cpp)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc APPEND PROPERTY OBJECT_DEPENDS ${module_manifest})
endfunction()
