# veltaro_layer(<target> <folder> <layers...> [PRIVATE <libraries...>]): a shared library made of
# every .cpp under <folder> (the program entry main.cpp excepted), so adding a class never touches a
# build file. The layers below it are public; third-party libraries are private to the one layer that
# wraps them, so no other layer sees their headers.
#
# Shared, so that the many test, benchmark and fuzz programs each hold only their own code: their
# links stay short and their files small. Script modules register themselves from static objects
# that nothing references; a shared library keeps them all, and the programs keep every layer they
# name even where the linker would drop unreferenced ones (--no-as-needed).
function(veltaro_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "PRIVATE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} SHARED ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${layer_UNPARSED_ARGUMENTS} PRIVATE ${layer_PRIVATE})
  target_link_options(${target} INTERFACE "LINKER:--no-as-needed")
  # Several files to a compilation unit (see VELTARO_UNITY_BATCH_SIZE). The names a file declares at
  # file level must therefore differ from those of its layer's other files.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${VELTARO_UNITY_BUILD}
                                             UNITY_BUILD_BATCH_SIZE ${VELTARO_UNITY_BATCH_SIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Within a unit, a file's types in its unnamed namespace would read as types of a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# veltaro_embed_text(<target> <file> <symbol> <header>): compiles <file> into <target> as the
# zero-terminated `const char <symbol>[]` with its length `<symbol>Size`, declared in <header>.
function(veltaro_embed_text target file symbol header)
  get_filename_component(name ${file} NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${file} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -DHEADER=${header} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${file} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${output})
endfunction()
