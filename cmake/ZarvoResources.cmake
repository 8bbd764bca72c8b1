# zarvo_embed_resources(<target> [DIR <folder>...] [ENTRY <type> <name> <file>...] [DEPENDS <target>...])
#
# Embeds files into <target> as resources that framework/Resources.h finds by type and by name
# or number (ASCII case ignored). Every <folder>/<TYPE>/<file> becomes the resource (TYPE, FILE);
# a file name of digits only becomes a numbered resource. ENTRY adds files from anywhere, for
# example generated ones (DEPENDS names the targets that make them). Call it on the module that
# ships (shared library or executable): in a static library nothing would pull the table in.
# The table is generated as C++ at build time; the bytes are assembled in with .incbin.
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
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  file(GENERATE OUTPUT "${manifest_file}" CONTENT "${manifest}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResources.cmake"
    DEPENDS "${manifest_file}" ${inputs} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResources.cmake"
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  # The bytes come in through .incbin: a changed file must rebuild the table's object.
  set_source_files_properties("${output}" PROPERTIES OBJECT_DEPENDS "${inputs}")
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()
