# veltaro_layer(<target> <folder> <layers...> [PRIVATE <libraries...>]): a library made of every .cpp
# under <folder> (the program entry main.cpp excepted), so adding a class never touches a build file.
# The layers below it are public; third-party libraries are private to the one layer that wraps them,
# so no other layer sees their headers.
#
# The objects live in the static archive <target>_archive; <target> itself is an interface that links
# the archive whole. Script modules register themselves from static objects that nothing references,
# and a plain archive link would drop them.
function(veltaro_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "PRIVATE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
  if(sources)
    add_library(${target}_archive STATIC ${sources})
    target_include_directories(${target}_archive PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target}_archive PUBLIC ${layer_UNPARSED_ARGUMENTS} PRIVATE ${layer_PRIVATE})
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
  else()
    target_link_libraries(${target} INTERFACE ${layer_UNPARSED_ARGUMENTS} ${layer_PRIVATE})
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
