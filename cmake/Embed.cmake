# quorvane_embed(<target> <file>...): an OBJECT library whose objects register
# each file as a resource under its file name. Link it straight into every
# executable that needs the resources (an object library's registrations are
# never dropped by the linker).
set(_QUORVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)

function(quorvane_embed target)
  set(sources)
  foreach(file IN LISTS ARGN)
    get_filename_component(name ${file} NAME)
    string(MAKE_C_IDENTIFIER ${name} id)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${id}.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DNAME=${name} -DID=${id}
              -P ${_QUORVANE_EMBED_SCRIPT}
      DEPENDS ${file} ${_QUORVANE_EMBED_SCRIPT}
      COMMENT "Embedding ${name}"
      VERBATIM)
    list(APPEND sources ${out})
  endforeach()
  add_library(${target} OBJECT ${sources})
  # Each file names its data the same; they are quick to compile alone.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${target} PUBLIC platform_forms)
endfunction()
