# The tag of a module's interface, which the module's entry carries and the binary compares as it
# opens the module (opener.h), so that a module built from other headers is refused: the SHA-256 of
# the interface header and of every header it includes in quotes, each with its name as included,
# found under the roots in their order (or beside its includer), and of the compiler, whose library
# lays out the C++ types the interface passes. Worked out as CMake runs; a change to one of the
# headers runs CMake again.
include_guard(GLOBAL)

# out: the tag. header: the interface's header as it is included. The rest: the include roots.
function(tonaril_module_tag out header)
  set(roots ${ARGN})
  set(todo ${header})
  set(seen)
  set(text "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")
  while(todo)
    list(POP_FRONT todo name)
    if(name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${name})
    set(file)
    foreach(root IN LISTS roots)
      if(EXISTS ${root}/${name})
        set(file ${root}/${name})
        break()
      endif()
    endforeach()
    if(NOT file)
      message(FATAL_ERROR "${name}, of the interface of ${header}, is under none of ${roots}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} bytes)
    string(APPEND text "${name}\n${bytes}")
    get_filename_component(folder ${name} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "/" AND folder)
        set(included ${folder}/${included})  # a header beside its includer
      endif()
      list(APPEND todo ${included})
    endforeach()
  endwhile()
  string(SHA256 tag "${text}")
  set(${out} ${tag} PARENT_SCOPE)
endfunction()
