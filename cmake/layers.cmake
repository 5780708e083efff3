# dosfm_layer(name folder [dependencies...])
#
# Makes the library dosfm_<name> of the sources in src/<folder>. Its include
# root is a directory of its own in the build tree that holds one link,
# <folder> -> src/<folder>, so "folder/header.h" is found only by the library
# itself and by what links it: the include paths follow the link graph.
# Dependencies are layer names (common, dos, ...) or other targets. They are
# linked PRIVATE: a library's include path holds the roots of what it links
# itself, never of what those link, so a header private to one library cannot
# be included from above it (commands/ links dos/, not fat/ below it). Each
# library names every layer whose headers it includes.
function(dosfm_layer name folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()

  set(deps)
  foreach(dep IN LISTS ARGN)
    if(TARGET dosfm_${dep})
      list(APPEND deps dosfm_${dep})
    else()
      list(APPEND deps ${dep})
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(sources)
    add_library(dosfm_${name} STATIC ${sources})
    target_include_directories(dosfm_${name} PUBLIC ${root})
    target_link_libraries(dosfm_${name} PRIVATE ${deps})
  else()
    add_library(dosfm_${name} INTERFACE)
    target_include_directories(dosfm_${name} INTERFACE ${root})
    target_link_libraries(dosfm_${name} INTERFACE ${deps})
  endif()
endfunction()
