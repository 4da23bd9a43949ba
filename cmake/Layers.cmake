# veltaro_layer(<target> <folder> <deps...>): a library made of every .cpp under <folder>
# (the program entry main.cpp excepted), so adding a class never touches a build file.
#
# The objects live in the static archive <target>_archive; <target> itself is an interface that links
# the archive whole. Script modules register themselves from static objects that nothing references,
# and a plain archive link would drop them.
function(veltaro_layer target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
  if(sources)
    add_library(${target}_archive STATIC ${sources})
    target_include_directories(${target}_archive PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target}_archive PUBLIC ${ARGN})
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
  else()
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
endfunction()
